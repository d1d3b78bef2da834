// Trimming the log in whole runs of the built program, under faketime on
// 5 July 1991 (with keep_days 7 the kept days begin on 06-29-91), and the
// POSIX command interpreter on real files: what the trimmed log, the old
// log and the scratch log hold after a rotation, after each kind of failed
// command, after a refused rotation and after runs killed between the
// commands (the kills at chosen system calls are in rotation_kill_test).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "board_builder.h"
#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::Blanks;
using testing::Board;
using testing::CrLf;
using testing::Dated;
using testing::FileExists;
using testing::Msgs;
using testing::ReadFile;
using testing::Records;
using testing::RecordsOf;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

// One line of a log of the usual form, and the line the trimmed log holds
// for it when it is kept: the record with the indentation of its kind.
struct Line {
  std::string log;
  std::string kept;
};

std::string LogOf(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) out += l.log + "\r\n";
  return out;
}

std::string KeptFrom(const std::vector<Line>& lines, std::size_t first) {
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) out += lines[i].kept + "\r\n";
  return out;
}

// A shell script standing in for the command interpreter: it notes each
// call's arguments in ARGS, counts its calls in $n, and carries out the
// three commands as DOS does (a rename never replaces). `before` and
// `after` are shell lines run around the command.
std::string Interpreter(const Board& board, const std::string& before = "",
                        const std::string& after = "") {
  const std::string script = board.dir / "interpreter.sh";
  WriteFile(script,
            "#!/bin/sh\n"
            "cd '" + board.dir.path() + "' || exit 9\n"
            "{ printf 'argc=%s\\n' \"$#\"; for a in \"$0\" \"$@\"; do printf '[%s]\\n' \"$a\"; done; } >> ARGS\n"
            "n=$(( $(cat CALLS 2>/dev/null || echo 0) + 1 )); echo $n > CALLS\n" +
                before +
                "\n"
                "cmd=$(printf '%s' \"$2\" | tr '\\\\' '/')\n"
                "cmd=${cmd%'>NUL'}\n"
                "case $cmd in\n"
                "  'IF EXIST '*) set -- ${cmd#'IF EXIST '}\n"
                "    if [ -e \"$1\" ]; then rm -- \"$3\" || exit 1; fi ;;\n"
                "  'REN '*) set -- ${cmd#'REN '}\n"
                "    to=$(dirname -- \"$1\")/$2\n"
                "    if [ -e \"$to\" ]; then exit 1; fi\n"
                "    mv -- \"$1\" \"$to\" || exit 1 ;;\n"
                "  *) exit 2 ;;\n"
                "esac\n" +
                after + "\nexit 0\n");
  chmod(script.c_str(), 0755);
  return "COMSPEC='" + script + "' ";
}

const std::vector<std::string> kTwoWeeks = {
    "06-22-91", "06-23-91", "06-24-91", "06-25-91", "06-26-91", "06-27-91", "06-28-91",
    "06-29-91", "06-30-91", "07-01-91", "07-02-91", "07-03-91", "07-04-91", "07-05-91"};

// Two exchanges a day for two weeks, some lines indented otherwise than
// the table says. The first kept day begins with empty lines before its
// first block; 07-04-91 ends with a polling exchange (not counted) whose
// Messages line repeats the day's last counted one.
std::vector<Line> TwoWeekLog(std::size_t* first_kept) {
  std::vector<Line> lines = {{"Transfer log of 1:234/5", "Transfer log of 1:234/5"}};
  for (const std::string& day : kTwoWeeks) {
    if (day == "06-29-91") *first_kept = lines.size();
    const std::string exported = Dated(day, "Export", "10:00:00");
    const std::string imported = Dated(day, "Import", "10:05:00");
    lines.push_back({exported, exported});
    if (day == "06-29-91") {
      lines.push_back({"", ""});
      lines.push_back({"   ", ""});
    }
    lines.push_back({testing::MailerMsgs(" 12", "MAILNEWS"), testing::MailerMsgs(" 12", "MAILNEWS")});
    lines.push_back({Blanks(3) + Msgs("  3", "SYSOPSNT"), testing::MailerMsgs("  3", "SYSOPSNT")});
    lines.push_back({"       Bundle sent to 1:234/5", "       Bundle sent to 1:234/5"});
    lines.push_back({imported, imported});
    lines.push_back({"\t" + Msgs("  4", "MAILNEWS"), testing::MailerMsgs("  4", "MAILNEWS")});
    lines.push_back({"  File Received 0000FFFF.MO1", "      File Received 0000FFFF.MO1"});
    lines.push_back({"      File requested from 1:234/5", "       File requested from 1:234/5"});
    lines.push_back({"ERROR : carrier lost  ", "      ERROR : carrier lost"});
    lines.push_back({"Session ended", "Session ended"});
    if (day == "07-04-91") {
      const std::string poll = Dated(day, "Poll", "11:00:00");
      lines.push_back({poll, poll});
      lines.push_back({testing::MailerMsgs("  4", "MAILNEWS"), testing::MailerMsgs("  4", "MAILNEWS")});
      lines.push_back({"Session ended", "Session ended"});
    }
  }
  return lines;
}

std::vector<Line> TwoWeekLog() {
  std::size_t first_kept = 0;
  return TwoWeekLog(&first_kept);
}

// What the two weeks count in the window 07-02-91 to 07-05-91: each day an
// export of 12 + 3 and an import of 4 (the poll of 07-04-91 counts
// nothing).
constexpr std::int64_t kTwoWeeksOut = 4 * 15;
constexpr std::int64_t kTwoWeeksIn = 4 * 4;

TEST(TrimmingRun, TwoWeekLogKeepsTheLastSevenDays) {
  Board board;
  std::size_t first_kept = 0;
  const std::vector<Line> lines = TwoWeekLog(&first_kept);
  const std::string log = LogOf(lines);
  board.Lay(log);
  WriteFile(board.OldLog(), "the log before the last run\r\n");

  const RunResult run = board.Run();
  EXPECT_EQ(ReadFile(board.Log()), KeptFrom(lines, first_kept));
  EXPECT_EQ(ReadFile(board.OldLog()), log);
  EXPECT_FALSE(FileExists(board.Scratch()));
  EXPECT_EQ(run.console, board.Console(kTwoWeeksOut, kTwoWeeksIn, board.TrimmedLine()));
}

// A log of a few megabytes, read by the threads that count its blocks
// ahead and copied through the thread that writes behind the scan: the two
// weeks, then exchanges in the mailer's own form (copied as they stand, a
// block at a time) with, now and then, the lines of a day that the copy
// lays out anew.
TEST(TrimmingRun, ALongLogKeepsEveryLineOfItsKeptDays) {
  Board board;
  std::size_t first_kept = 0;
  std::vector<Line> lines = TwoWeekLog(&first_kept);
  // The last ten lines are the day 07-05-91 (15 out, 4 in).
  const std::vector<Line> mixed_day(lines.end() - 11, lines.end());
  const std::string exported = Dated("07-05-91", "Export", "12:00:00");
  std::int64_t out = kTwoWeeksOut;
  std::int64_t in = kTwoWeeksIn;
  for (int exchange = 0; exchange < 6000; ++exchange) {
    lines.push_back({exported, exported});
    for (int k = 0; k < 12; ++k) {
      const std::string record = testing::MailerMsgs("  7", k % 2 == 0 ? "MAILNEWS" : "SYSOPSNT");
      lines.push_back({record, record});
    }
    lines.push_back({"Session ended", "Session ended"});
    out += 12 * 7;
    if (exchange % 500 == 0) {
      lines.insert(lines.end(), mixed_day.begin(), mixed_day.end());
      out += 15;
      in += 4;
    }
  }
  const std::string log = LogOf(lines);
  ASSERT_GT(log.size(), std::size_t{3} << 20);
  board.Lay(log);

  const RunResult run = board.Run();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(testing::Difference(ReadFile(board.Log()), KeptFrom(lines, first_kept)), "");
  EXPECT_EQ(testing::Difference(ReadFile(board.OldLog()), log), "");
  EXPECT_EQ(run.console, board.Console(out, in, board.TrimmedLine()));
}

TEST(TrimmingRun, KeptPartsAndNames) {
  struct Case {
    const char* name;
    std::string log_file;
    int keep_days;
    std::string log;
    std::string trimmed;  // the log after the run
    bool rotated;         // the old log holds the log before the run
    std::int64_t out = 0;  // what the window counts
  };
  const std::string before = CrLf({"Transfer log", Dated("06-28-91", "Export", "10:00:00"),
                                   "      " + Msgs("  5", "MAILNEWS")});
  const std::string kept_start = Dated("06-29-91", "Export", "10:00:00") + "\r\n";
  // Lines of other forms, kept byte for byte; the usual lines among them
  // are written as the table indents them.
  const std::string odd_forms =
      kept_start + "      " + Msgs("  1", "MAILNEWS") + ", and more,  \r\n" +
      "\"quoted, as a whole\"  \r\n" + "  \t\"quoted after a tab\r\n" + "first\nsecond\nthird\r\n" +
      "       Messages  sent to 1:234/5\r\n" + std::string("nul\0byte\r\n", 10) + "last line\r\n" +
      "\x1A" + "after the end of the data\r\n\x1A" + "more\r\n";
  const Case cases[] = {
      {"no dated record in the kept days leaves an empty log", "NET\\TRANSFER.LOG", 7, before, "",
       true},
      {"a log name without a directory", "TRANSFER.LOG", 7, before + kept_start,
       kept_start, true},
      {"commas, quotes, LF-only lines, a NUL and a byte 26 keep every byte", "NET\\TRANSFER.LOG", 7,
       before + odd_forms, odd_forms, true},
      {"keep_days 2: the copy starts at the dated record right after a counted block",
       "NET\\TRANSFER.LOG", 2,
       CrLf({Dated("07-03-91", "Export", "10:00:00"), "      " + Msgs("  2", "MAILNEWS"),
             Dated("07-04-91", "Export", "10:00:00"), "      " + Msgs("  3", "MAILNEWS")}),
       CrLf({Dated("07-04-91", "Export", "10:00:00"), "      " + Msgs("  3", "MAILNEWS")}), true, 5},
      {"keep_days 0 leaves the log alone", "NET\\TRANSFER.LOG", 0, before + kept_start,
       before + kept_start, false},
  };
  for (const Case& c : cases) {
    Board board;
    board.log_file = c.log_file;
    board.keep_days = c.keep_days;
    board.Lay(c.log);
    const RunResult run = board.Run();
    EXPECT_EQ(ReadFile(board.Log()), c.trimmed) << "case: " << c.name;
    EXPECT_FALSE(FileExists(board.Scratch())) << "case: " << c.name;
    EXPECT_EQ(run.console, board.Console(c.out, 0, c.rotated ? board.TrimmedLine() : ""))
        << "case: " << c.name;
    if (c.rotated) {
      EXPECT_EQ(ReadFile(board.OldLog()), c.log) << "case: " << c.name;
    } else {
      EXPECT_FALSE(FileExists(board.OldLog())) << "case: " << c.name;
    }
  }
}

TEST(TrimmingRun, OutsideInterpreterGetsSlashCAndEachCommandAsBuilt) {
  Board board;
  board.log_file = "C:\\NET\\TRANSFER.LOG";  // the directory C: of the board
  std::size_t first_kept = 0;
  const std::vector<Line> lines = TwoWeekLog(&first_kept);
  board.Lay(LogOf(lines));
  const std::string comspec = board.dir / "interpreter.sh";
  const RunResult run = board.Run(Interpreter(board));

  std::string expected;
  for (const char* command : {"IF EXIST C:\\NET\\TRANSFER.OLD  DEL C:\\NET\\TRANSFER.OLD>NUL",
                              "REN C:\\NET\\TRANSFER.LOG TRANSFER.OLD>NUL",
                              "REN C:\\NET\\SCRATCH.LOG TRANSFER.LOG>NUL"}) {
    expected += "argc=2\n[" + comspec + "]\n[/C]\n[" + command + "]\n";
  }
  EXPECT_EQ(ReadFile(board.dir / "ARGS"), expected);
  EXPECT_EQ(ReadFile(board.Log()), KeptFrom(lines, first_kept));
  EXPECT_EQ(ReadFile(board.OldLog()), LogOf(lines));
  EXPECT_EQ(run.console, board.Console(kTwoWeeksOut, kTwoWeeksIn, board.TrimmedLine()));
}

TEST(TrimmingRun, FailedCommandStopsTheRotationAndLosesNoRecord) {
  // Whatever failed, the log's name holds the previous log afterwards, a
  // new log that appeared meanwhile appended to it, and the scratch log is
  // gone.
  struct Case {
    const char* name;
    std::string old_log_name;
    bool old_log_is_a_directory;
    int interpreter;  // 0 built-in; 1 exits 1 at once; 2 a new log appears before command 3
    std::string line;
    std::string appended;  // what the log holds behind the previous log
  };
  const Case cases[] = {
      {"the old log cannot be deleted", "TRANSFER.OLD", true, 0,
       "Log not trimmed: IF EXIST NET\\TRANSFER.OLD  DEL NET\\TRANSFER.OLD>NUL -- Is a directory", ""},
      {"the log cannot be given the old name", "NOSUCH\\TRANSFER.OLD", false, 0,
       "Log not trimmed: REN NET\\TRANSFER.LOG NOSUCH\\TRANSFER.OLD>NUL -- No such file or "
       "directory",
       ""},
      {"a file stands under the log's name when the scratch log is renamed", "TRANSFER.OLD", false,
       2, "Log not trimmed: REN NET\\SCRATCH.LOG TRANSFER.LOG>NUL -- exit status 1", "a new log\r\n"},
      {"the outside interpreter exits with status 1", "TRANSFER.OLD", false, 1,
       "Log not trimmed: IF EXIST NET\\TRANSFER.OLD  DEL NET\\TRANSFER.OLD>NUL -- exit status 1", ""},
  };
  for (const Case& c : cases) {
    Board board;
    board.old_log_name = c.old_log_name;
    const std::string log = LogOf(TwoWeekLog());
    board.Lay(log);
    if (c.old_log_is_a_directory) {
      std::filesystem::create_directories(board.OldLog());
      WriteFile(board.OldLog() + "/KEEP.ME", "x");
    }
    std::string environment = testing::kBuiltInInterpreter;
    if (c.interpreter == 1) environment = Interpreter(board, "exit 1");
    if (c.interpreter == 2) {
      environment = Interpreter(board, "[ $n = 3 ] && printf 'a new log\\r\\n' > NET/TRANSFER.LOG");
    }
    const RunResult run = board.Run(environment);

    EXPECT_EQ(run.console, board.Console(kTwoWeeksOut, kTwoWeeksIn, "\r\n" + c.line + "\r\n"))
        << "case: " << c.name;
    EXPECT_FALSE(FileExists(board.Scratch())) << "case: " << c.name;
    EXPECT_EQ(ReadFile(board.Log()), log + c.appended) << "case: " << c.name;
    if (!c.old_log_is_a_directory) {
      EXPECT_FALSE(FileExists(board.OldLog())) << "case: " << c.name;
    }
  }
}

TEST(TrimmingRun, UnstartableInterpreterIsError5AndTheLogStays) {
  Board board;
  const std::string log = LogOf(TwoWeekLog());
  board.Lay(log);
  const RunResult run = board.Run("COMSPEC='" + board.dir / "no-such-interpreter" + "' ");
  // The default colours were chosen by the setting, so the error trap is
  // not armed: the stop report names error 5, right after the totals.
  const Settings s = board.Values();
  EXPECT_TRUE(std::regex_match(
      run.console,
      std::regex(testing::Escaped(testing::Banner(s) + testing::kDefaultColours + testing::ConferenceLines(s, 2) +
                                  testing::ScanLines(s, kTwoWeeksOut, kTwoWeeksIn)) +
                 "\r\n" + testing::StopLine("Illegal function call"))))
      << run.console;
  EXPECT_EQ(ReadFile(board.Log()), log);
  EXPECT_FALSE(FileExists(board.OldLog()));
}

TEST(TrimmingRun, RefusedWhenTheOldLogWouldBeTheLogOrTheScratchLog) {
  struct Case {
    const char* old_log_name;
    const char* reason;
  };
  const Case cases[] = {
      {"TRANSFER.LOG", "the old log would be the log itself"},
      {"SCRATCH.LOG", "the old log would be the scratch file"},
  };
  for (const Case& c : cases) {
    Board board;
    board.old_log_name = c.old_log_name;
    const std::string log = LogOf(TwoWeekLog());
    board.Lay(log);
    const RunResult run = board.Run();
    EXPECT_EQ(run.console, board.Console(kTwoWeeksOut, kTwoWeeksIn,
                                         "\r\nLog not trimmed: NET\\TRANSFER.LOG -- " + std::string(c.reason) + "\r\n"))
        << "case: " << c.old_log_name;
    EXPECT_EQ(ReadFile(board.Log()), log) << "case: " << c.old_log_name;
    EXPECT_FALSE(FileExists(board.Scratch())) << "case: " << c.old_log_name;
  }
}

// --- Killed runs ------------------------------------------------------------

// Every record of the original log is in the log, the old log or the
// scratch log, as often as the original holds it.
void ExpectNoRecordLost(const Board& board, const std::string& original, const std::string& when) {
  std::map<std::string, int> found;
  for (const std::string& path : {board.Log(), board.OldLog(), board.Scratch()}) {
    for (const auto& [record, count] : RecordsOf(path)) found[record] += count;
  }
  for (const auto& [record, count] : Records(original)) {
    EXPECT_GE(found[record], count) << "when: " << when << ", record lost: [" << record << "]";
  }
}

TEST(TrimmingCrash, KilledBetweenTheCommands) {
  // The interpreter kills the program after carrying out command k (k = 0:
  // before the first command is carried out).
  for (int k = 0; k <= 3; ++k) {
    Board board;
    const std::string log = LogOf(TwoWeekLog());
    board.Lay(log);
    WriteFile(board.OldLog(), "the log before the last run\r\n");
    const std::string kill = "kill -9 $PPID; exit 0";
    const std::string environment = k == 0 ? Interpreter(board, kill)
                                           : Interpreter(board, "", "[ $n = " + std::to_string(k) +
                                                                       " ] && { " + kill + "; }");
    const RunResult run = board.Run(environment);
    EXPECT_EQ(run.console.find(testing::kDone), std::string::npos) << "k = " << k << " not killed";
    ExpectNoRecordLost(board, log, "killed after command " + std::to_string(k));
  }
}

}  // namespace
}  // namespace xfersum
