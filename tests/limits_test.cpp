// The limits of the input in whole runs of the built program, under
// faketime on 5 July 1991: a log line of 100 000 bytes, a log of a million
// records with no line end, conference lists of 3639 and 3640 conferences,
// text fields at the longest length and one beyond it. Each run ends as
// its rule says, and in bounded memory: the peak resident size of the
// program stays under a bound that does not grow with the input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::CrLf;
using testing::Dated;
using testing::Difference;
using testing::FileExists;
using testing::FixedDateVariables;
using testing::Msgs;
using testing::ReadFile;
using testing::StopLine;
using testing::TempDir;
using testing::WriteFile;

// The program needs a few MB whatever the input (a read block, a write
// buffer, fields of at most 32 KB, tables for at most 3639 conferences); a
// log of 36 MB held in memory would not fit under the bound.
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime takes some 30 MB of its own.
constexpr long PeakLimitKb = 64 * 1024;
#else
constexpr long PeakLimitKb = 32 * 1024;
#endif

// The settings of the board: the log trimmed to today, the bulletins as
// given (NUL leaves a version out).
Settings LimitBoard(const std::string& summary_ascii = "NUL") {
  Settings s = testing::BoardSettings("Limit Test", "Limit Board", "LimitNet");
  s.summary_ascii_file = summary_ascii;
  s.keep_days = 1;
  return s;
}

// Conferences C0000001 and on, numbered from 1.
std::string ConferenceList(int conferences) {
  std::vector<std::string> lines;
  char name[16];
  for (int i = 1; i <= conferences; ++i) {
    std::snprintf(name, sizeof name, "C%07d", i);
    lines.push_back(testing::ConferenceLine(i % 10000, name));
  }
  return testing::ConferenceList(lines);
}

void LayOutBoard(const TempDir& dir, const std::string& log, int conferences = 2,
                 const std::string& summary_ascii = "NUL") {
  WriteFile(dir / "xfersum.cfg", testing::SettingsFile(LimitBoard(summary_ascii)));
  WriteFile(dir / "confs.lst", ConferenceList(conferences));
  WriteFile(dir / "transfer.log", log);
  WriteFile(dir / "status.dat", CrLf({"LimitNet", "07-05-91 09:00:00 Polled the hub with success"}));
}

// The console up to the scan's label.
std::string ThroughScanLabel(int conferences) {
  const Settings s = LimitBoard();
  return testing::Banner(s) + testing::kDefaultColours + testing::ConferenceLines(s, conferences) +
         testing::ScanLabel(s);
}

// The console of a run that counts `out` messages and trims the log.
std::string TrimmedRun(int conferences, std::int64_t out, const std::string& summary_ascii = "NUL") {
  const Settings s = LimitBoard(summary_ascii);
  return testing::CompleteRun(s, conferences, out, 0, testing::TrimmedLine(s));
}

struct MeasuredRun {
  std::string console;
  int exit_status = -1;
  long peak_kb = 0;  // the largest resident size of the program
};

// A child's peak resident size (what wait4 reports) starts from the size
// its parent had when it forked, and a test process holding a large log
// is not small. So the program is started by a process that began small:
// this test binary run again with XFERSUM_PEAK_RUN set to the run's
// directory, which does nothing but fork, run the program there at the
// fixed date, and write the exit status and the peak (in KB) to .peak,
// before the tests are ever reached.
void RunProgramAndReportPeak(const std::string& dir) {
  const std::string console_path = dir + "/.console";
  for (const auto& [name, value] : FixedDateVariables("1991-07-05")) setenv(name.c_str(), value.c_str(), 1);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(out, 1);
    dup2(out, 2);
    dup2(in, 0);
    execl(XFERSUM_BINARY, XFERSUM_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  const bool waited = child > 0 && wait4(child, &status, 0, &usage) == child;
  WriteFile(dir + "/.peak", std::to_string(waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                                " " + std::to_string(usage.ru_maxrss));
  _exit(0);
}

const bool kIsPeakRunner = [] {
  if (const char* dir = std::getenv("XFERSUM_PEAK_RUN")) RunProgramAndReportPeak(dir);
  return false;
}();

MeasuredRun RunMeasured(const TempDir& dir) {
  const pid_t runner = fork();
  if (runner == 0) {
    setenv("XFERSUM_PEAK_RUN", dir.path().c_str(), 1);
    unsetenv("COMSPEC");
#if defined(__SANITIZE_ADDRESS__)
    // Freed memory is kept back for a while to catch late uses; a small
    // quarantine keeps the measure about the program's own memory. (The
    // faketime library is preloaded ahead of the sanitizer's runtime.)
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string asan = std::string(options != nullptr ? options : "") +
                             ":verify_asan_link_order=0:quarantine_size_mb=16";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
#endif
    execl("/proc/self/exe", "limits-peak-runner", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (runner > 0) waitpid(runner, &status, 0);
  MeasuredRun run;
  std::istringstream peak(ReadFile(dir / ".peak"));
  peak >> run.exit_status >> run.peak_kb;
  run.console = ReadFile(dir / ".console");
  unlink((dir / ".console").c_str());
  unlink((dir / ".peak").c_str());
  return run;
}

TEST(Limits, LogLineOf100000Bytes) {
  // A text field holds at most 32766 bytes: the read of the line fails with
  // 5, before the rotation, so the log stays as it was. A line larger than
  // the memory bound shows that the line is never held whole.
  for (std::size_t length : {std::size_t{100000}, std::size_t{40000000}}) {
    TempDir dir;
    const std::string log = CrLf({Dated("07-05-91", "Export of mail"), std::string(length, 'x'),
                                  Msgs("  1", "C0000001")});
    LayOutBoard(dir, log);
    const MeasuredRun run = RunMeasured(dir);
    EXPECT_EQ(run.exit_status, 0) << length;
    EXPECT_TRUE(std::regex_match(
        run.console, std::regex(ThroughScanLabel(2) + "\r\n" + StopLine("Illegal function call"))))
        << run.console;
    EXPECT_EQ(ReadFile(dir / "transfer.log"), log) << length;
    EXPECT_FALSE(FileExists(dir / "transfer.old")) << length;
    EXPECT_LT(run.peak_kb, PeakLimitKb) << length;
  }
}

TEST(Limits, MillionRecordsWithoutALineEnd) {
  struct Case {
    const char* name;
    char separator;
  };
  // Line feeds alone end no field: the million records run together into
  // one field, whose read fails with 5 once it passes 32766 bytes; the log
  // stays. Commas end fields: a million records, each counted; copied from
  // the first (a record of today) as the bytes they were read from, so the
  // trimmed log is the log itself; the count of 1 000 000 is shown whole.
  const Case cases[] = {{"line feeds only", '\n'}, {"commas", ','}};
  for (const Case& c : cases) {
    TempDir dir;
    std::string log = Dated("07-05-91", "Export of mail") + c.separator;
    const std::string record = Msgs("  1", "C0000001") + c.separator;
    log.reserve(log.size() + 1000000 * record.size());
    for (int i = 0; i < 1000000; ++i) log += record;
    log.pop_back();  // no separator behind the last record either
    LayOutBoard(dir, log, 2, "summary.asc");
    const MeasuredRun run = RunMeasured(dir);
    EXPECT_EQ(run.exit_status, 0) << "case: " << c.name;
    EXPECT_LT(run.peak_kb, PeakLimitKb) << "case: " << c.name;
    if (c.separator == '\n') {
      EXPECT_TRUE(std::regex_match(run.console,
                                   std::regex(ThroughScanLabel(2) + "\r\n" + StopLine("Illegal function call"))))
          << "case: " << c.name << "\n" << run.console;
      EXPECT_EQ(ReadFile(dir / "transfer.log"), log) << "case: " << c.name;
      EXPECT_FALSE(FileExists(dir / "transfer.old")) << "case: " << c.name;
      continue;
    }
    EXPECT_EQ(run.console, TrimmedRun(2, 1000000, "summary.asc")) << "case: " << c.name;
    EXPECT_EQ(Difference(ReadFile(dir / "transfer.log"), log), "") << "case: " << c.name;
    EXPECT_EQ(Difference(ReadFile(dir / "transfer.old"), log), "") << "case: " << c.name;
    // The plain summary row of C0000001: the name in 12 columns, then the
    // day template "|  #### ####  | #### ####  | #### ####  | #### ####  |"
    // and the totals template "| ####  #### ". Today's OUT and the
    // four-day OUT total are seven digits in four-wide fields: "%" and
    // the true value, the line growing by four columns each.
    const std::string zeros = "   0    0";
    const std::string row = "C0000001    |  " + zeros + "  | " + zeros + "  | " + zeros +
                            "  | %1000000    0  || %1000000     0 \r\n";
    const std::string summary = ReadFile(dir / "summary.asc");
    EXPECT_NE(summary.find(row), std::string::npos) << "case: " << c.name << "\n" << summary.substr(0, 2000);
  }
}

TEST(Limits, ConferenceListOf3639And3640) {
  // 3639 conferences are the most the tables take; one more makes creating
  // them fail with 9, after the count's console line, before the log.
  struct Case {
    int conferences;
    bool fits;
  };
  for (const Case& c : {Case{3639, true}, Case{3640, false}}) {
    TempDir dir;
    const std::string log = CrLf({Dated("07-05-91", "Export of mail"), Msgs("  2", "C0003639")});
    LayOutBoard(dir, log, c.conferences);
    const MeasuredRun run = RunMeasured(dir);
    EXPECT_EQ(run.exit_status, 0) << "case: " << c.conferences;
    EXPECT_LT(run.peak_kb, PeakLimitKb) << "case: " << c.conferences;
    if (c.fits) {
      EXPECT_EQ(run.console, TrimmedRun(c.conferences, 2)) << "case: " << c.conferences;
    } else {
      const Settings s = LimitBoard();
      EXPECT_TRUE(std::regex_match(
          run.console, std::regex(testing::Banner(s) + testing::kDefaultColours +
                                  "\r\nCounting conferences     " + testing::NumberItem(c.conferences) +
                                  " Found\r\n\r\n" + StopLine("Subscript out of range"))))
          << "case: " << c.conferences << "\n" << run.console;
      EXPECT_EQ(ReadFile(dir / "transfer.log"), log) << "case: " << c.conferences;
    }
  }
}

TEST(Limits, TextFieldsOf32766And32767Bytes) {
  // A field of 32766 collected bytes is read (the opening quote of a quoted
  // field counts among them); one more byte is error 5. The Messages record
  // at the limit is counted, and copied as a line of 32772 bytes with its
  // six blanks; the quoted record is copied as the bytes it was read from.
  struct Case {
    const char* name;
    std::string record;  // the long record, as it stands in the log
    bool fits;
    std::string copied;  // its line in the trimmed log
  };
  std::string messages = Msgs("  1", "C0000001") + " ";
  const std::string at_limit = messages + std::string(32766 - messages.size(), 'm');
  const std::string quoted = "\"" + std::string(32765, 'q') + "\"";
  const Case cases[] = {
      {"unquoted, 32766 bytes", at_limit, true, "      " + at_limit},
      {"unquoted, 32767 bytes", at_limit + "m", false, ""},
      {"quoted, 32765 bytes and the quote", quoted, true, quoted},
      {"quoted, 32766 bytes and the quote", "\"q" + quoted.substr(1), false, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string log = CrLf({Dated("07-05-91", "Export of mail"), c.record, "Session ended"});
    LayOutBoard(dir, log);
    const MeasuredRun run = RunMeasured(dir);
    EXPECT_EQ(run.exit_status, 0) << "case: " << c.name;
    EXPECT_LT(run.peak_kb, PeakLimitKb) << "case: " << c.name;
    if (!c.fits) {
      EXPECT_TRUE(std::regex_match(run.console,
                                   std::regex(ThroughScanLabel(2) + "\r\n" + StopLine("Illegal function call"))))
          << "case: " << c.name << "\n" << run.console.substr(0, 2000);
      EXPECT_EQ(ReadFile(dir / "transfer.log"), log) << "case: " << c.name;
      continue;
    }
    EXPECT_EQ(run.console, TrimmedRun(2, c.record[0] == '"' ? 0 : 1)) << "case: " << c.name;
    EXPECT_EQ(Difference(ReadFile(dir / "transfer.log"),
                         CrLf({Dated("07-05-91", "Export of mail"), c.copied, "Session ended"})),
              "")
        << "case: " << c.name;
  }
}

}  // namespace
}  // namespace xfersum
