// Faults of the host in whole runs of the built program, under faketime on
// 5 July 1991 with the built-in command interpreter: the disk full while
// the scratch log or a bulletin is written, files that cannot be created,
// read-only directories, a status file that is a directory; and, in memory,
// a conference list that is gone by its second pass. Each run ends with
// the stop report of its error and exit status 0; the transfer log is as it
// was when the failure comes before the rotation, and trimmed exactly as in
// a normal run when it comes after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "fakes.h"
#include "program_run.h"
#include "test_support.h"
#include "traced_run.h"

namespace xfersum {
namespace {

using testing::CrLf;
using testing::Dated;
using testing::Escaped;
using testing::FileExists;
using testing::FixedDateArguments;
using testing::Msgs;
using testing::ReadFile;
using testing::StopLine;
using testing::TempDir;
using testing::WriteFile;

// A name of the settings as the host spells it.
std::string HostName(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

constexpr int Conferences = 40;  // a summary bulletin of several KB

// The board: 40 conferences CONF0001 to CONF0040, a log whose kept part
// (keep_days 1: today only) is a few hundred bytes, and `extra_today`
// further records of one message each for CONF0001 in today's export.
struct Board {
  std::array<std::string, 6> bulletins = {"sum.ans", "sum.asc", "last.ans", "last.asc", "graph.ans", "graph.asc"};
  std::string status_file = "status.dat";
  std::string log_file = "transfer.log";
  std::string use_colour_file = "N";
  int extra_today = 0;
  std::string import_count = "  5";  // CONF0003's count in today's import

  xfersum::Settings Values() const {
    xfersum::Settings s = testing::BoardSettings("Fault Test", "Fault Board", "FaultNet");
    testing::NameBulletins(s, bulletins);
    s.status_file = status_file;
    s.log_file = log_file;
    s.keep_days = 1;
    s.use_colour_file = use_colour_file;
    return s;
  }
  std::string SettingsFile() const { return testing::SettingsFile(Values()); }
  static std::string ConferenceList() {
    std::vector<std::string> lines;
    for (int i = 1; i <= Conferences; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "CONF%04d", i);
      lines.push_back(testing::ConferenceLine(i, name));
    }
    return testing::ConferenceList(lines);
  }
  std::vector<std::string> TodaysExport() const {
    std::vector<std::string> lines = {Dated("07-05-91", "Export of mail", "09:00:00"),
                                      "   " + Msgs(" 12", "CONF0001"), "   " + Msgs("  3", "CONF0002")};
    for (int i = 0; i < extra_today; ++i) lines.push_back("   " + Msgs("  1", "CONF0001"));
    return lines;
  }
  std::string Log() const {
    std::vector<std::string> lines = {"Transfer log of Fault Board",
                                      Dated("07-01-91", "Export of mail", "08:00:00"),
                                      "   " + Msgs("  4", "CONF0001")};
    for (const std::string& line : TodaysExport()) lines.push_back(line);
    for (const std::string& line : {std::string("    File Received: NODELIST.A12"),
                                    Dated("07-05-91", "Import from hub", "10:00:00"),
                                    "   " + Msgs(import_count, "CONF0003"), std::string("     Mail sent to 1:2/3")}) {
      lines.push_back(line);
    }
    return CrLf(lines);
  }
  // The log after a normal run: from the first record of today on, the
  // Messages and File Received records indented by six blanks, the "sent
  // to" record by seven, dated records by none.
  std::string TrimmedLog() const {
    std::vector<std::string> lines;
    for (std::string line : TodaysExport()) {
      if (line.rfind("   Messages", 0) == 0) line = "      " + line.substr(3);
      lines.push_back(line);
    }
    lines.push_back("      File Received: NODELIST.A12");
    lines.push_back(Dated("07-05-91", "Import from hub", "10:00:00"));
    lines.push_back("      " + Msgs(import_count, "CONF0003"));
    lines.push_back("       Mail sent to 1:2/3");
    return CrLf(lines);
  }
  std::string Colours() const {
    return use_colour_file == "Y" ? testing::ColourFileLines("colors.dat") : testing::kDefaultColours;
  }
  // The console up to the conference count's label.
  std::string ConsoleThroughCountLabel() const {
    return testing::Banner(Values()) + Colours() + "\r\nCounting conferences     ";
  }
  // The console up to the scan's label.
  std::string ConsoleThroughScanLabel() const {
    return testing::Banner(Values()) + Colours() + testing::ConferenceLines(Values(), Conferences) +
           testing::ScanLabel(Values());
  }
  // The console up to and including the trimming report.
  std::string ConsoleThroughTrimming() const {
    return testing::Banner(Values()) + Colours() + testing::ConferenceLines(Values(), Conferences) +
           testing::ScanLines(Values(), 15 + extra_today, 5) + testing::TrimmedLine(Values());
  }
  // The console of a normal run.
  std::string CompleteRun() const {
    return testing::CompleteRun(Values(), Conferences, 15 + extra_today, 5, testing::TrimmedLine(Values()),
                                Colours());
  }

  void LayOut(const TempDir& dir) const {
    WriteFile(dir / "xfersum.cfg", SettingsFile());
    WriteFile(dir / "confs.lst", ConferenceList());
    WriteFile(dir / HostName(log_file), Log());
    WriteFile(dir / status_file, CrLf({"FaultNet", "07-05-91 10:00:00 Polled the hub with success"}));
    std::string colours;
    for (int i = 0; i < 32; ++i) colours += "hred,blue\r\n";
    WriteFile(dir / "colors.dat", colours);
  }
};

struct FaultRun {
  std::string console;
  int exit_status = -1;
};

// Runs the program in `dir` from a shell script: `prelude` first (in the
// subshell the program runs in, so a `ulimit` binds the program), then the
// program, with `wrap` in front of its command. Standard output goes
// through a pipe, so that a file-size limit does not cut the console.
FaultRun RunWithFault(const TempDir& dir, const std::string& prelude, const std::string& wrap = "") {
  WriteFile(dir / ".run.sh",
            "cd '" + dir.path() + "' || exit 1\n"
            "(\n" + prelude + "\n" + wrap + " env -u COMSPEC " + FixedDateArguments("1991-07-05") + "'" +
                XFERSUM_BINARY + "' </dev/null 2>&1\n"
            "echo $? >.status\n"
            ") | cat >.console\n");
  FaultRun run;
  EXPECT_EQ(std::system(("sh '" + (dir / ".run.sh") + "'").c_str()), 0);
  run.console = ReadFile(dir / ".console");
  run.exit_status = std::atoi(ReadFile(dir / ".status").c_str());
  for (const char* name : {".run.sh", ".console", ".status"}) unlink((dir / name).c_str());
  return run;
}

// `wrap` for a run in which the directory `ro` of the run's directory is
// read-only for everyone, root included: a read-only bind mount in a new
// user and mount namespace. Empty when the host allows no such namespace.
std::string ReadOnlyMountWrap(const TempDir& dir) {
  const std::string wrap =
      "unshare -rm sh -c 'mount --bind ro ro && mount -o remount,bind,ro ro && exec \"$@\"' sh";
  mkdir((dir / "ro").c_str(), 0777);
  const std::string probe = "cd '" + dir.path() + "' && " + wrap +
                            " sh -c '! touch ro/probe' >/dev/null 2>&1 && test ! -e ro/probe";
  return std::system(probe.c_str()) == 0 ? wrap : "";
}

TEST(FaultInjection, NormalRunOfTheBoard) {
  // The baseline the faults after the rotation are held against.
  TempDir dir;
  Board board;
  board.LayOut(dir);
  const FaultRun run = RunWithFault(dir, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.console, board.CompleteRun());
  EXPECT_EQ(ReadFile(dir / "transfer.log"), board.TrimmedLog());
  EXPECT_EQ(ReadFile(dir / "transfer.old"), board.Log());
  EXPECT_FALSE(FileExists(dir / "SCRATCH.LOG"));
  // What the disk-full cases rely on: "ulimit -f 4" allows 2048 bytes (4096
  // where the shell counts blocks of 1024), which the trimmed log stays
  // below and the summary bulletin goes beyond.
  EXPECT_LT(board.TrimmedLog().size(), 2048u);
  EXPECT_GT(ReadFile(dir / "sum.ans").size(), 4096u);
}

// Faults that strike after the rotation: the log is trimmed as in a normal
// run, the old log is the log as it was, and the run stops in a later phase.
TEST(FaultInjection, AfterTheRotationTheLogIsTrimmed) {
  struct Case {
    const char* name;
    std::string prelude;                   // shell lines before the program
    void (*prepare)(const TempDir&, Board&);
    std::string after_trimming;            // console after the trimming report, a regex
    bool traced = false;  // run under strace, whose injection fails the ANSI summary bulletin's cut
  };
  const std::string bulletins = "\r\nPrinting Bulletins             ";
  const Case cases[] = {
      {"disk full while the summary bulletin is written (ulimit -f)", "ulimit -f 4",
       [](const TempDir&, Board&) {}, bulletins + "\r\n" + StopLine("Disk full")},
      // A longer bulletin that is replaced is cut to its first byte at
      // the open: a failed cut is a failed open, and a full disk there is
      // "Path/File access error".
      {"disk full at the cut of a longer summary bulletin at its open", "",
       [](const TempDir& dir, Board&) { WriteFile(dir / "sum.ans", std::string(5000, 'o')); },
       bulletins + "\r\n" + StopLine("Path/File access error"), true},
      {"the plain summary bulletin's name is a directory", "",
       [](const TempDir& dir, Board&) { mkdir((dir / "sum.asc").c_str(), 0777); },
       bulletins + "  ANSI Done \r\n" + StopLine("Path/File access error")},
      {"a directory in the bulletin's name is a regular file", "",
       [](const TempDir& dir, Board& b) {
         WriteFile(dir / "plain", "a file, not a directory\r\n");
         b.bulletins[1] = "plain\\sum.asc";
       },
       bulletins + "  ANSI Done \r\n" + StopLine("Path not found")},
      {"the status file is a directory", "",
       [](const TempDir& dir, Board& b) {
         b.status_file = "status.dir";
         mkdir((dir / "status.dir").c_str(), 0777);
       },
       "\r\n" + StopLine("Path/File access error")},
  };
  for (const Case& c : cases) {
    if (c.traced && !testing::StraceAvailable()) continue;
    TempDir dir;
    Board board;
    board.LayOut(dir);
    c.prepare(dir, board);
    WriteFile(dir / "xfersum.cfg", board.SettingsFile());
    // The leak check of a sanitizer build cannot work under a tracer.
    const std::string wrap = c.traced ? "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -o /dev/null -P '" +
                                            (dir / "sum.ans") + "' -e trace=ftruncate -e inject=ftruncate:error=ENOSPC"
                                      : "";
    const FaultRun run = RunWithFault(dir, c.prelude, wrap);
    EXPECT_EQ(run.exit_status, 0) << "case: " << c.name;
    EXPECT_TRUE(std::regex_match(
        run.console, std::regex(Escaped(board.ConsoleThroughTrimming()) + c.after_trimming)))
        << "case: " << c.name << "\n" << run.console;
    EXPECT_EQ(ReadFile(dir / "transfer.log"), board.TrimmedLog()) << "case: " << c.name;
    EXPECT_EQ(ReadFile(dir / "transfer.old"), board.Log()) << "case: " << c.name;
    EXPECT_FALSE(FileExists(dir / "SCRATCH.LOG")) << "case: " << c.name;
  }
}

// Faults that strike before the rotation: the log is as it was, there is no
// old log, no bulletin is written; the scratch log holds what was copied.
TEST(FaultInjection, BeforeTheRotationTheLogStays) {
  struct Case {
    const char* name;
    int extra_today;          // records of today beyond the usual few
    std::string console_end;  // the console after the scan's label, a regex
    std::string import_count = "  5";
  };
  const Case cases[] = {
      // The copy outgrows the channel's buffer, so the write fails during
      // the scan, before its totals.
      {"disk full while the scratch log is written during the scan", 3000, "\r\n" + StopLine("Disk full")},
      // The write fails at the first write-out, in today's export; a count
      // beyond the 32-bit range comes later, in the import. The failure
      // met first is the one the run stops with.
      {"disk full during the scan, before a count beyond range", 3000, "\r\n" + StopLine("Disk full"), "9E9"},
      // The copy fits in the buffer and fails when it is forced to the
      // disk, after the totals and before the first command.
      {"disk full when the scratch log is forced to the disk", 200,
       "\r\n  Messages Out:  215   Messages In:  5 \r\n\r\n" + StopLine("Disk full")},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Board board;
    board.extra_today = c.extra_today;
    board.import_count = c.import_count;
    board.LayOut(dir);
    const FaultRun run = RunWithFault(dir, "ulimit -f 4");
    EXPECT_EQ(run.exit_status, 0) << "case: " << c.name;
    EXPECT_TRUE(std::regex_match(run.console, std::regex(Escaped(board.ConsoleThroughScanLabel()) + c.console_end)))
        << "case: " << c.name << "\n" << run.console;
    EXPECT_EQ(ReadFile(dir / "transfer.log"), board.Log()) << "case: " << c.name;
    EXPECT_FALSE(FileExists(dir / "transfer.old")) << "case: " << c.name;
    EXPECT_FALSE(FileExists(dir / "sum.ans")) << "case: " << c.name;
    // The partial scratch log is gone, and with it the room it took.
    EXPECT_FALSE(FileExists(dir / "SCRATCH.LOG")) << "case: " << c.name;
  }
}

// A read-only directory, for root as well: a read-only mount. With the log
// there the scratch log cannot be created, before any record is read; with
// the bulletins there the first bulletin cannot be, after the rotation.
TEST(FaultInjection, ReadOnlyDirectory) {
  struct Case {
    const char* name;
    bool log_there;
  };
  const Case cases[] = {{"the log's directory", true}, {"the bulletins' directory", false}};
  for (const Case& c : cases) {
    TempDir dir;
    std::string wrap = ReadOnlyMountWrap(dir);
    if (wrap.empty() && geteuid() == 0) {
      GTEST_SKIP() << "no user and mount namespace for a read-only mount, and root ignores "
                      "permission bits";
    }
    Board board;
    if (c.log_there) {
      board.log_file = "ro\\transfer.log";
    } else {
      for (std::string& name : board.bulletins) name = "ro\\" + name;
    }
    board.LayOut(dir);
    if (wrap.empty()) chmod((dir / "ro").c_str(), 0555);  // a user: permission bits will do
    const FaultRun run = RunWithFault(dir, "", wrap);
    EXPECT_EQ(run.exit_status, 0) << "case: " << c.name;
    const std::string through = board.ConsoleThroughTrimming();
    if (c.log_there) {
      EXPECT_TRUE(std::regex_match(run.console, std::regex(Escaped(board.ConsoleThroughScanLabel()) + "\r\n" +
                                                           StopLine("Path/File access error"))))
          << "case: " << c.name << "\n" << run.console;
      EXPECT_EQ(ReadFile(dir / "ro/transfer.log"), board.Log()) << "case: " << c.name;
      EXPECT_FALSE(FileExists(dir / "ro/SCRATCH.LOG")) << "case: " << c.name;
      EXPECT_FALSE(FileExists(dir / "ro/transfer.old")) << "case: " << c.name;
    } else {
      EXPECT_TRUE(std::regex_match(
          run.console, std::regex(Escaped(through) + "\r\nPrinting Bulletins             \r\n" +
                                  StopLine("Path/File access error"))))
          << "case: " << c.name << "\n" << run.console;
      EXPECT_EQ(ReadFile(dir / "transfer.log"), board.TrimmedLog()) << "case: " << c.name;
      EXPECT_EQ(ReadFile(dir / "transfer.old"), board.Log()) << "case: " << c.name;
    }
    chmod((dir / "ro").c_str(), 0777);
  }
}

TEST(FaultInjection, WithTheColourFileTheReportIsFatal) {
  TempDir dir;
  Board board;
  board.use_colour_file = "Y";
  board.LayOut(dir);
  const FaultRun run = RunWithFault(dir, "ulimit -f 4");
  EXPECT_EQ(run.exit_status, 0);
  // The first item after the label fits on its line, so it follows it.
  EXPECT_TRUE(std::regex_match(
      run.console,
      std::regex(Escaped(board.ConsoleThroughTrimming()) +
                 "\r\nPrinting Bulletins             " + testing::FatalReport(61))))
      << run.console;
  EXPECT_EQ(ReadFile(dir / "transfer.log"), board.TrimmedLog());
  EXPECT_EQ(ReadFile(dir / "transfer.old"), board.Log());
}

// The conference list is read twice; one that is gone by the second pass
// stops the run with 53 at the second opening, before the log is touched.
class VanishingList : public testing::MemoryFileSystem {
 public:
  std::unique_ptr<InputFile> OpenForReading(const std::string& name) override {
    auto file = MemoryFileSystem::OpenForReading(name);
    if (name == "confs.lst") files.erase(name);  // the open file keeps its bytes
    return file;
  }
};

TEST(FaultInjection, ConferenceListGoneBeforeTheSecondPass) {
  testing::FakeConsole console;
  VanishingList files;
  testing::FixedClock clock;
  testing::RecordingCommands commands;
  testing::RecordingRunLock run_lock;
  Host host{console, files, clock, commands, run_lock};
  Board board;
  files.files["xfersum.cfg"] = board.SettingsFile();
  files.files["confs.lst"] = Board::ConferenceList();
  files.files["transfer.log"] = board.Log();
  files.files["status.dat"] = CrLf({"FaultNet", "07-05-91 10:00:00 Polled the hub with success"});

  RunProgram(host);

  EXPECT_TRUE(std::regex_match(
      console.out, std::regex(Escaped(board.ConsoleThroughCountLabel() + testing::NumberItem(Conferences) +
                                      " Found\r\n\r\nGetting conference names from CONFS.LST    \r\n") +
                              StopLine("File not found"))))
      << console.out;
  EXPECT_EQ(files.files["transfer.log"], board.Log());
  EXPECT_EQ(files.files.count("SCRATCH.LOG"), 0u);
  EXPECT_EQ(files.files.count("transfer.old"), 0u);
  EXPECT_TRUE(commands.asked.empty());
}

}  // namespace
}  // namespace xfersum
