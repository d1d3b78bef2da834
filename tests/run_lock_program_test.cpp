// One run at a time, in whole runs of the built program with the date fixed on
// 5 July 1991 (keep_days 7: the kept days begin on 06-29-91): the test holds
// a directory's lock in another run's place, starts runs in the background,
// waits until each has said it waits, and lets go.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "directory_hold.h"
#include "program_run.h"
#include "test_support.h"

extern char** environ;

namespace xfersum {
namespace {

using namespace std::chrono_literals;
using testing::CrLf;
using testing::Dated;
using testing::DirectoryHold;
using testing::FileExists;
using testing::MailerMsgs;
using testing::ReadFile;
using testing::RunProgramIn;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

const char* const kRunDate = "1991-07-05";

// A log with a day before the kept days and one of them, every line as the
// trimmed log holds it: trimmed, it is its last three lines, and trimmed
// again the same. The window counts the 3 of 07-04-91.
const std::string kKept =
    CrLf({Dated("07-04-91", "Export"), MailerMsgs("  3", "SYSOPSNT"), "Session ended"});
const std::string kLog =
    CrLf({"Transfer log of 1:234/5", Dated("06-28-91", "Export"), MailerMsgs(" 12", "MAILNEWS"),
          "Session ended"}) +
    kKept;
constexpr std::int64_t kKeptOut = 3;

// The board's settings: its log as named, its bulletins as given.
Settings BoardNaming(const std::string& log_file,
                     const std::array<std::string, 6>& bulletins = {"NUL", "NUL", "NUL", "NUL", "NUL", "NUL"}) {
  Settings s = testing::BoardSettings("Mail Traffic");
  s.status_file = "STATUS.DAT";
  s.conference_file = "CONF.LST";
  s.log_file = log_file;
  testing::NameBulletins(s, bulletins);
  s.keep_days = 7;
  s.old_log_name = "TRANSFER.OLD";
  s.colour_file = "COLOURS.CFG";
  return s;
}

const std::string kBanner = testing::Banner(BoardNaming(""));
const std::string kWaiting = "Waiting for another XFERSUM run\r\n";

// The console of a run of the board that trims the log, having waited for
// another run or not.
std::string TrimmingRun(const std::string& log_file, const std::string& waiting) {
  const Settings s = BoardNaming(log_file);
  return kBanner + waiting +
         testing::CompleteRun(s, 2, kKeptOut, 0, testing::TrimmedLine(s)).substr(kBanner.size());
}

std::string HostPath(const std::string& name) {
  std::string host = name;
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return host;
}

// A board in `dir`: sixteen settings naming `log_file` and, unless
// `bulletins` names them, no bulletin (NUL); a conference list of nine
// header lines and two conferences; a status file.
void LayBoard(const std::string& dir, const std::string& log_file,
              const std::array<std::string, 6>& bulletins = {"NUL", "NUL", "NUL", "NUL", "NUL", "NUL"}) {
  std::filesystem::create_directories(dir);
  WriteFile(dir + "/xfersum.cfg", testing::SettingsFile(BoardNaming(log_file, bulletins)));
  WriteFile(dir + "/CONF.LST", testing::ConferenceList({"001 MAILNEWS Mail news", "002 SYSOPSNT Sysops"}));
  WriteFile(dir + "/STATUS.DAT",
            CrLf({"1:234/5", "Last session was at ... 07-05-91 10:15 with 1:234/5"}));
}

// The program started in `dir` and left to run, its console going to
// `console_file`, as cron would start it.
class BackgroundRun {
 public:
  BackgroundRun(const std::string& dir, const std::string& console_file)
      : console_file_(console_file) {
    // The date fixed by the preloaded library, not the faketime wrapper,
    // whose semaphore a killed run would leave behind.
    std::string command = "cd '" + dir + "' && exec env -u COMSPEC " + testing::FixedDateArguments(kRunDate) +
                          "'" + XFERSUM_BINARY + "' >'" + console_file + "' 2>&1 </dev/null";
    std::string shell = "/bin/sh";
    std::string option = "-c";
    char* argv[] = {shell.data(), option.data(), command.data(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~BackgroundRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      testing::ForgetClockOf(pid_);
    }
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Waits until the console holds `text`: false when it does not within
  // half a minute, or the program has ended without it.
  bool Shows(const std::string& text) {
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < give_up) {
      if (ReadFile(console_file_).find(text) != std::string::npos) return true;
      if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) != 0) {
        pid_ = -1;
        return ReadFile(console_file_).find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Waits for the program to end.
  RunResult Finish() {
    RunResult result;
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
      result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.console = ReadFile(console_file_);
    return result;
  }

 private:
  std::string console_file_;
  pid_t pid_ = -1;
};

// Two runs at once, on one board or on two boards that share a log, while
// the test holds the board's or the log's directory: both say once that
// they wait, and when the test lets go they run one after the other. The
// second trims the log the first left: the old log is the trimmed log,
// not the log both began with.
TEST(RunLockRun, RunsAtOnceWaitAndThenRunOneAfterTheOther) {
  struct Case {
    const char* name;
    std::string boards[2];  // the two runs' board directories, under the root
    std::string log_file;   // as both boards' settings name it
    std::string held;       // the directory the test holds, under the root
    std::string log;        // the log, under the root
  };
  const Case cases[] = {
      {"one board, its directory held", {"BBS", "BBS"}, "NET\\TRANSFER.LOG", "BBS",
       "BBS/NET/TRANSFER.LOG"},
      {"one board, the log's directory held", {"BBS", "BBS"}, "NET\\TRANSFER.LOG", "BBS/NET",
       "BBS/NET/TRANSFER.LOG"},
      {"two boards with one log in a third directory, its directory held", {"ONE", "TWO"},
       "..\\NET\\TRANSFER.LOG", "NET", "NET/TRANSFER.LOG"},
      {"one board with its log in its own directory, held", {"BBS", "BBS"}, "TRANSFER.LOG", "BBS",
       "BBS/TRANSFER.LOG"},
  };
  for (const Case& c : cases) {
    TempDir root;
    TempDir consoles;
    for (const std::string& board : c.boards) LayBoard(root / board, c.log_file);
    std::filesystem::create_directories(std::filesystem::path(root / c.log).parent_path());
    WriteFile(root / c.log, kLog);
    const std::string old_log = std::filesystem::path(root / c.log).replace_filename("TRANSFER.OLD");
    const std::string scratch = std::filesystem::path(root / c.log).replace_filename("SCRATCH.LOG");

    DirectoryHold hold(root / c.held);
    ASSERT_TRUE(hold.Take()) << "case: " << c.name;
    std::vector<std::unique_ptr<BackgroundRun>> runs;
    for (int k = 0; k < 2; ++k) {
      runs.push_back(std::make_unique<BackgroundRun>(root / c.boards[k],
                                                     consoles / ("console" + std::to_string(k))));
    }
    for (auto& run : runs) ASSERT_TRUE(run->Shows(kWaiting)) << "case: " << c.name;
    EXPECT_EQ(ReadFile(root / c.log), kLog) << "case: " << c.name << ": a run did not wait";
    hold.LetGo();

    for (auto& run : runs) {
      const RunResult result = run->Finish();
      EXPECT_EQ(result.exit_status, 0) << "case: " << c.name;
      EXPECT_EQ(result.console, TrimmingRun(c.log_file, kWaiting)) << "case: " << c.name;
    }
    EXPECT_EQ(ReadFile(root / c.log), kKept) << "case: " << c.name;
    EXPECT_EQ(ReadFile(old_log), kKept) << "case: " << c.name;
    EXPECT_FALSE(FileExists(scratch)) << "case: " << c.name;
  }
}

// A log in the board's own directory, by any name: the run locks that
// directory once, and so never waits for itself.
TEST(RunLockRun, ALogInTheBoardsDirectoryIsLockedOnce) {
  TempDir root;
  const std::string board = root / "BBS";
  const std::string log_files[] = {"TRANSFER.LOG", ".\\TRANSFER.LOG", "..\\BBS\\TRANSFER.LOG"};
  for (const std::string& log_file : log_files) {
    LayBoard(board, log_file);
    WriteFile(board + "/TRANSFER.LOG", kLog);
    const RunResult run = RunProgramIn(board, kRunDate, "-u COMSPEC ");
    EXPECT_EQ(run.console, TrimmingRun(log_file, "")) << "case: " << log_file;
    EXPECT_EQ(ReadFile(board + "/TRANSFER.LOG"), kKept) << "case: " << log_file;
  }
}

// Every file under `root`, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    files[name] = entry.is_directory() ? "<directory>" : ReadFile(entry.path().string());
  }
  return files;
}

// The board held for longer than a run waits (this test takes a minute):
// the run stops with the stop report of error 70 after 60 seconds, and
// every file is as it was: no bulletin, no scratch log, the log whole.
TEST(RunLockRun, AWaitOfSixtySecondsStopsWithError70AndChangesNothing) {
  TempDir root;
  const std::string board = root / "BBS";
  LayBoard(board, "NET\\TRANSFER.LOG",
           {"SUMMARY.ANS", "SUMMARY.ASC", "LASTTRAN.ANS", "LASTTRAN.ASC", "GRAPH.ANS", "GRAPH.ASC"});
  std::filesystem::create_directories(board + "/NET");
  WriteFile(board + "/" + HostPath("NET\\TRANSFER.LOG"), kLog);
  WriteFile(board + "/NET/TRANSFER.OLD", "the log before the last run\r\n");
  const std::map<std::string, std::string> before = Snapshot(root.path());

  DirectoryHold hold(board);
  ASSERT_TRUE(hold.Take());
  const auto began = std::chrono::steady_clock::now();
  const RunResult run = RunProgramIn(board, kRunDate, "-u COMSPEC ");
  const auto waited = std::chrono::steady_clock::now() - began;

  EXPECT_TRUE(std::regex_match(
      run.console,
      std::regex(testing::Escaped(kBanner + kWaiting) + "\r\n" + testing::StopLine("Permission denied"))))
      << run.console;
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_GE(waited, 60s);
  EXPECT_LT(waited, 90s);
  EXPECT_EQ(Snapshot(root.path()), before);
}

}  // namespace
}  // namespace xfersum
