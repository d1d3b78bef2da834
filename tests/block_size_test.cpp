// The size of the reader's blocks is invisible: a whole run writes the same
// console bytes and the same files, byte for byte, whether the files are
// read a byte at a time, in odd small blocks or in the default blocks. The
// board's files put every field rule of the reader on block boundaries:
// commas, quotes, NUL bytes, lone line feeds, tabs, trailing blanks and a
// byte 26 with bytes behind it.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "fakes.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::CrLf;
using testing::Dated;
using testing::MailerMsgs;
using testing::Msgs;

using namespace std::string_literals;

// A line of `length` bytes before its CR LF, passed over by the scan.
std::string Note(std::size_t length) { return "Note " + std::string(length - 5, 'x'); }

void LayOutBoard(testing::MemoryFileSystem& files, const std::string& keep_days,
                 const std::string& use_colour_file) {
  files.files["xfersum.cfg"] =
      CrLf({"Transfer Statistics", "The Test Board", "TestNet", "status.dat", "confs.lst",
            "transfer.log", "summary.ans", "summary.asc", "lasttran.ans", "lasttran.asc",
            "graph.ans", "graph.asc", keep_days, "transfer.old", use_colour_file, "colors.dat"});
  files.files["confs.lst"] =
      CrLf({"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", "001 GENERAL  chat",
            "002 SYSOPS   sysops only", "003 TECHTALK hardware"});
  std::vector<std::string> colours;
  const char* const words[] = {"hwhite,blue", "cyan,black", " hyellow , blue ", "green,\"red\""};
  for (int i = 0; i < 32; ++i) colours.push_back(words[i % 4]);
  files.files["colors.dat"] = CrLf(colours);
  files.files["status.dat"] =
      CrLf({"TestNet status", "Last transfer completed  07-05-91 at 06:46 with hub 99:100/1"});

  // Today is 07-05-91: the window is 07-02-91 to 07-05-91, the kept days
  // of keep_days 7 begin on 06-29-91.
  std::string log = CrLf({
      "TestNet mailer log, started 06-01-91",
      Dated("06-20-91", "Export"),
      MailerMsgs(" 50", "GENERAL"),
      "       Packet 0620A.PKT sent to hub 99:100/1",
      Dated("07-02-91", "Export"),
      MailerMsgs("  7", "TECHTALK"),
      MailerMsgs(" 9 ", "OLDNEWS"),
      "      ERROR : the modem said\nNO CARRIER   ",
      Dated("07-03-91", "Start") + ", then a retry",
      MailerMsgs(" 30", "GENERAL"),
      "   \"Quoted, with a comma\"  after the quote",
      Dated("07-04-91", "Import"),
      "\t" + Msgs("  4", "GENERAL"),
      "       Packet 0704B.PKT sent\0 to hub 99:100/1"s,
      Dated("07-05-91", "Export"),
      MailerMsgs(" 12", "GENERAL"),
      // Lines whose end lies about 64 and 128 bytes past their start.
      Note(62), Note(63), Note(64), Note(65), Note(127), Note(128), Note(129),
      MailerMsgs("  3", "SYSOPS  "),
      Dated("07-05-91", "Import"),
      MailerMsgs("  5", "TECHTALK"),
      Dated("07-05-91", "Purge "),
      MailerMsgs(" 40", "GENERAL"),
      "      File Received 0705B.PKT 12345 bytes",
      "lines that\nend in\nLF alone",
      // A quote never closed: the field runs on to the end of the data,
      // the Messages line in it with it, uncounted.
      "   \"an unclosed quote, with a comma",
      MailerMsgs(" 99", "GENERAL"),
  });
  log += std::string("\x1a") + "bytes after the end\r\n";
  files.files["transfer.log"] = log;
}

struct RunOutput {
  std::string console;
  std::map<std::string, std::string> files;
};

RunOutput RunWithBlocks(std::size_t block_size, const std::string& keep_days, bool terminal,
                        int counting_threads = 0) {
  testing::FakeHost fake;
  fake.console.terminal = terminal;
  LayOutBoard(fake.files, keep_days, terminal ? "Y" : "N");
  RunProgram(fake.host, RunOptions{block_size, counting_threads});
  return {fake.console.out, fake.files.files};
}

TEST(BlockSize, RunIsTheSameWhateverTheBlockSize) {
  struct Case {
    const char* name;
    const char* keep_days;
    bool terminal;
  };
  const Case cases[] = {
      {"trimming to seven days, console redirected", "7", false},
      {"no trimming, console redirected", "0", false},
      {"no trimming, terminal with spinner and colour file", "0", true},
  };
  // Blocks read in turn by the scan, or by two threads that count them
  // ahead; from 64 bytes on a block holds whole records, so that counts
  // are taken ahead from blocks that begin at every kind of place (inside
  // the quoted field, the unclosed quote, the LF-only lines).
  struct Blocks {
    std::size_t size;
    int threads;
  };
  std::vector<Blocks> blocks = {{1, 0}, {2, 0}, {7, 0}, {64, 0}, {7, 2}, {64, 2}};
  for (std::size_t size = 73; size < 400; size += 23) blocks.push_back({size, size % 2 == 0 ? 2 : 0});
  for (const Case& c : cases) {
    const RunOutput reference = RunWithBlocks(DefaultReadBlockSize, c.keep_days, c.terminal);
    // The run got through the scan with the counts of the log: today's
    // GENERAL 12 and SYSOPS 3 and the 7 of 07-02-91 out, the tab-indented
    // 4 of 07-04-91 and today's TECHTALK 5, right after the export block,
    // in. OLDNEWS is no conference; the 50 is before the window, and the
    // 30 and the 40 follow dated records that are no transfer (the purge
    // right after the import block).
    EXPECT_NE(reference.console.find("  Messages Out:  22   Messages In:  9 \r\n"),
              std::string::npos)
        << "case: " << c.name << "\n" << reference.console;
    for (const auto& [size, threads] : blocks) {
      const RunOutput run = RunWithBlocks(size, c.keep_days, c.terminal, threads);
      EXPECT_EQ(run.console, reference.console) << "case: " << c.name << ", block size " << size;
      EXPECT_EQ(run.files.size(), reference.files.size())
          << "case: " << c.name << ", block size " << size;
      for (const auto& [name, bytes] : reference.files) {
        const auto it = run.files.find(name);
        ASSERT_NE(it, run.files.end()) << "case: " << c.name << ", block size " << size << ", file " << name;
        EXPECT_EQ(it->second, bytes)
            << "case: " << c.name << ", block size " << size << ", file " << name;
      }
    }
  }
}

// The scratch copy takes the raw bytes of the records the reader could not
// copy as lines, and the bytes from the byte 26 on; whatever the blocks, it
// holds them exactly.
TEST(BlockSize, ScratchCopyKeepsRawBytesAndTheTrailer) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{7}, DefaultReadBlockSize}) {
    const RunOutput run = RunWithBlocks(size, "7", false);
    const std::string& copy = run.files.at("SCRATCH.LOG");
    const std::string trailer = std::string("\x1a") + "bytes after the end\r\n";
    ASSERT_GE(copy.size(), trailer.size()) << "block size " << size;
    EXPECT_EQ(copy.substr(copy.size() - trailer.size()), trailer) << "block size " << size;
    // The first record of the copy is the first dated record of the kept
    // days; the line with the NUL is copied as it stood.
    EXPECT_EQ(copy.substr(0, Dated("07-02-91", "Export").size() + 2),
              Dated("07-02-91", "Export") + "\r\n")
        << "block size " << size;
    EXPECT_NE(copy.find("       Packet 0704B.PKT sent\0 to hub 99:100/1\r\n"s),
              std::string::npos)
        << "block size " << size;
  }
}

}  // namespace
}  // namespace xfersum
