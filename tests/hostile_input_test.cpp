// Hostile inputs in whole runs of the built program, under faketime on
// 5 July 1991 (keep_days 7: the kept days begin on 06-29-91; the four days
// counted are 07-02-91 to 07-05-91): logs whose records swallow lines of
// the kept days, an old log named like another file of the run, a scratch
// log or a log that is not a plain file, files that are FIFOs or devices,
// an outside interpreter that does not rotate, and a disk that fills up.
// Each row gives the console it must show, built from the console rules,
// and the board afterwards: every file of the board compared with what it
// held before the run. Every run is guarded by a timeout: a run that
// hangs fails its row instead of the whole suite.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::CrLf;
using testing::Dated;
using testing::Escaped;
using testing::kDone;
using testing::MailerMsgs;
using testing::ReadFile;
using testing::RunProgramIn;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

const char* const kRunDate = "1991-07-05";
const char* const kNoComspec = "-u COMSPEC";

// Ahead of the date's own wrapper: `env` runs whatever follows it, the
// date's wrapper or its variables alike. The program always exits with
// status 0, so the status 124 of `timeout` marks a run that hung.
const char* const kGuard = " timeout -k 5 20 env";
constexpr int kTimedOut = 124;

std::string Lf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Two days before the kept days, outside the four counted days too.
const std::vector<std::string> kBefore = {
    "Transfer log of 1:234/5",      Dated("06-27-91", "Export"), MailerMsgs("  5", "MAILNEWS"),
    "Session ended",                Dated("06-28-91", "Import"), MailerMsgs("  2", "SYSOPSNT"),
    "Session ended"};

// The kept days, every line in the mailer's form (so the trimmed log holds
// them as they stand): 12 messages out today, 3 in yesterday.
const std::vector<std::string> kKept = {
    Dated("06-29-91", "Export"), MailerMsgs("  4", "MAILNEWS"), "       Bundle sent to 1:234/5",
    "Session ended",             Dated("07-04-91", "Import"), MailerMsgs("  3", "SYSOPSNT"),
    "Session ended",             Dated("07-05-91", "Export"), MailerMsgs(" 12", "MAILNEWS"),
    "       Bundle sent to 1:234/5", "Session ended"};
constexpr int kKeptOut = 12;
constexpr int kKeptIn = 3;

const std::string kUsualLog = CrLf(kBefore) + CrLf(kKept);
const std::string kTrimmedLog = CrLf(kKept);

using testing::Upper;

// A whole board: sixteen settings, a conference list of nine header lines
// and two conferences, a status file, a colour file and the log. Every
// bulletin name begins with NUL unless a row names one. Names are as the
// settings hold them; Path() gives the host path in the board's directory.
struct Board {
  TempDir dir;
  TempDir outside;  // beside the board, for links that lead out of it
  std::string status_file = "STATUS.DAT";
  std::string conference_file = "CONF.LST";
  std::string log_file = "NET\\TRANSFER.LOG";
  std::array<std::string, 6> bulletins = {"NUL", "NUL", "NUL", "NUL", "NUL", "NUL"};
  int keep_days = 7;
  std::string old_log_name = "TRANSFER.OLD";
  std::string use_colour_file = "N";
  std::string colour_file = "COLOURS.CFG";
  std::string log = kUsualLog;

  // A name of the settings as a path relative to the board's directory.
  static std::string Relative(const std::string& name) {
    std::string host = name;
    for (char& c : host) {
      if (c == '\\') c = '/';
    }
    return std::filesystem::path(host).lexically_normal().generic_string();
  }
  std::string Path(const std::string& name) const { return dir / Relative(name); }
  std::string LogDir() const {
    const std::size_t last = log_file.find_last_of("\\/");
    return last == std::string::npos ? "" : log_file.substr(0, last + 1);
  }
  std::string OldLog() const { return LogDir() + old_log_name; }
  std::string Scratch() const { return LogDir() + "SCRATCH.LOG"; }

  Settings Values() const {
    Settings s = testing::BoardSettings("Hostile Input");
    testing::NameBulletins(s, bulletins);
    s.status_file = status_file;
    s.conference_file = conference_file;
    s.log_file = log_file;
    s.keep_days = static_cast<std::int16_t>(keep_days);
    s.old_log_name = old_log_name;
    s.use_colour_file = use_colour_file;
    s.colour_file = colour_file;
    return s;
  }

  void Lay() const {
    WriteFile(dir / "xfersum.cfg", testing::SettingsFile(Values()));
    // The conference list last: a row may name it as the status file too.
    WriteFile(Path(status_file),
              CrLf({"1:234/5", "Last session was at ... 07-05-91 10:15 with 1:234/5"}));
    WriteFile(Path(conference_file), testing::ConferenceList({"001 MAILNEWS Mail news", "002 SYSOPSNT Sysops"}));
    std::string colours;
    for (int slot = 0; slot < 32; ++slot) colours += "hred,blue\r\n";
    WriteFile(Path(colour_file), colours);
    std::filesystem::create_directories(std::filesystem::path(Path(log_file)).parent_path());
    WriteFile(Path(log_file), log);
  }

  // The console up to the label of the log scan, and on.
  std::string Opening() const {
    return testing::Banner(Values()) +
           (use_colour_file == "Y" ? testing::ColourFileLines(colour_file) : testing::kDefaultColours);
  }
  std::string ThroughLabel() const {
    return Opening() + testing::ConferenceLines(Values(), 2) + testing::ScanLabel(Values());
  }
  std::string ThroughTotals(int out, int in) const {
    return Opening() + testing::ConferenceLines(Values(), 2) + testing::ScanLines(Values(), out, in);
  }
  std::string TrimmedLine() const { return testing::TrimmedLine(Values()); }
};

// The line that takes the place of the trimming report.
std::string NotTrimmed(const std::string& what, const std::string& reason) {
  return "\r\nLog not trimmed: " + what + " -- " + reason + "\r\n";
}

// The stop report of a run-time error message, as a regular expression.
std::string Stop(const std::string& message) { return "\r\n" + testing::StopLine(message); }

// --- The board before and after ---------------------------------------------

// Every entry under a directory, by its path relative to it: a file with its
// bytes, a link with its target, a directory, a FIFO. Links are not followed.
using Entries = std::map<std::string, std::string>;
const char* const kAnyState = "(any state, or none)";

std::string FileEntry(const std::string& bytes) { return "file: " + bytes; }

Entries EntriesUnder(const std::string& root) {
  namespace fs = std::filesystem;
  Entries entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    const std::string name = path.lexically_relative(root).generic_string();
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      entries[name] = "link to " + fs::read_symlink(path).string();
    } else if (fs::is_regular_file(status)) {
      entries[name] = FileEntry(ReadFile(path.string()));
    } else if (fs::is_directory(status)) {
      entries[name] = "directory";
    } else if (fs::is_fifo(status)) {
      entries[name] = "FIFO";
    } else {
      entries[name] = "another kind of file";
    }
  }
  return entries;
}

void ExpectEntries(const Entries& expected, const Entries& actual, const std::string& name) {
  for (const auto& [path, entry] : expected) {
    if (entry == kAnyState) continue;
    const auto found = actual.find(path);
    if (found == actual.end()) {
      ADD_FAILURE() << "case: " << name << ": " << path << " is gone";
      continue;
    }
    EXPECT_EQ(found->second, entry) << "case: " << name << ", " << path;
  }
  for (const auto& [path, entry] : actual) {
    if (expected.count(path) == 0) {
      ADD_FAILURE() << "case: " << name << ": " << path << " is new, " << entry.substr(0, 60);
    }
  }
}

// What a completed trimming leaves: the kept days under the log's name, the
// log as it was under the old name, no scratch log.
void ExpectTrimmed(Entries& expected, const Board& board) {
  expected[Board::Relative(board.log_file)] = FileEntry(kTrimmedLog);
  expected[Board::Relative(board.OldLog())] = FileEntry(board.log);
  expected.erase(Board::Relative(board.Scratch()));
}

// --- Running --------------------------------------------------------------

// A resource limit of the test's own process for the length of one run,
// which the program (and the shell and tools between) inherit; 0 leaves
// the limit as it is.
class ScopedLimit {
 public:
  ScopedLimit(int resource, rlim_t limit) : resource_(resource) {
    if (limit == 0 || getrlimit(resource_, &saved_) != 0) return;
    rlimit changed = saved_;
    changed.rlim_cur = limit;
    active_ = setrlimit(resource_, &changed) == 0;
  }
  ~ScopedLimit() {
    if (active_) setrlimit(resource_, &saved_);
  }
  ScopedLimit(const ScopedLimit&) = delete;
  ScopedLimit& operator=(const ScopedLimit&) = delete;
  bool active() const { return active_; }

 private:
  int resource_;
  rlimit saved_{};
  bool active_ = false;
};

// Whether this build runs under the address sanitizer, which reserves far
// more address space than any limit of it would allow.
bool Sanitized() { return dlsym(RTLD_DEFAULT, "__asan_init") != nullptr; }

// Runs the board's program under the timeout and, outside the sanitizer
// build, an address-space limit of 4 GB: a program that reads an endless
// device into memory then stops instead of taking the machine's memory.
// `file_size_limit` (bytes, 0 for none) is the limit of `ulimit -f`.
RunResult RunGuarded(const Board& board, const std::string& environment,
                     rlim_t file_size_limit = 0) {
  const ScopedLimit memory(RLIMIT_AS, Sanitized() ? 0 : rlim_t{4} << 30);
  const ScopedLimit file_size(RLIMIT_FSIZE, file_size_limit);
  EXPECT_TRUE(file_size_limit == 0 || file_size.active()) << "the file-size limit was not set";
  return RunProgramIn(board.dir.path(), kRunDate, environment + kGuard);
}

void ExpectEnded(const RunResult& run, const std::string& name) {
  EXPECT_NE(run.exit_status, kTimedOut) << "case: " << name << ": the run hung";
  EXPECT_EQ(run.exit_status, 0) << "case: " << name;
}

// A run that goes on to the done line: the console up to and including the
// line that takes the trimming report's place, then the bulletins' lines
// and the done line.
void ExpectConsoleThrough(const Board& board, const std::string& console, const std::string& through,
                          const std::string& name) {
  EXPECT_EQ(console, through + testing::BulletinLines(board.Values()) + kDone) << "case: " << name;
}

void MakeFifo(const std::string& path) {
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

void MakeLink(const std::string& target, const std::string& path) {
  unlink(path.c_str());
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

// --- The rows ---------------------------------------------------------------

// Logs whose bytes before the kept days swallow lines of the kept days, and
// old log names that name another file of the run: the rotation is refused
// before any command, the log and every other file stay as they were, and
// no old log and no scratch log are left.
TEST(HostileInput, RotationRefused) {
  struct Case {
    const char* name;
    void (*setup)(Board&);  // settings and log, before the board is laid out
    void (*after)(Board&);  // files changed once it is laid out; may be null
    std::string reason;
    int out = 0;  // the scan's totals
    int in = 0;
    const char* written = nullptr;  // a bulletin the run writes afterwards
  };
  const std::string drops = "the copy would drop lines of the kept days";
  const Case cases[] = {
      // One field runs from the header to the end of the data: the copy
      // never begins.
      {"lines end in LF alone", [](Board& b) { b.log = Lf(kBefore) + Lf(kKept); }, nullptr, drops},
      // The data end at the byte 26; the kept days stand in the tail the
      // reader never reaches.
      {"a byte 26 before the kept days ends the data",
       [](Board& b) {
         b.log = CrLf(kBefore) + "Session \x1A" "ended\r\n" + CrLf(kKept);
       },
       nullptr, drops},
      // The quoted field takes in the kept days up to the end of the data
      // (some 500 bytes, far below the longest field).
      {"a quote before the kept days is never closed",
       [](Board& b) {
         b.log = CrLf(kBefore) + "\"Operator note: the hub was down\r\n" + CrLf(kKept);
       },
       nullptr, drops},
      // The record of 06-28-91 takes in the first line of the kept days
      // after its LF (and the blanks and tab that line begins with); the
      // copy begins at the next dated line.
      {"one line before the kept days ends in LF alone",
       [](Board& b) {
         b.log = CrLf(kBefore) + Dated("06-28-91", "Poll") + "\n \t" + CrLf(kKept);
       },
       nullptr, drops, kKeptOut, kKeptIn},
      {"the settings file, the log in the board's directory",
       [](Board& b) {
         b.log_file = "TRANSFER.LOG";
         b.old_log_name = "xfersum.cfg";
       },
       nullptr, "the old log would be the file XFERSUM.CFG", kKeptOut, kKeptIn},
      {"the settings file, the log in a directory below it",
       [](Board& b) { b.old_log_name = "..\\xfersum.cfg"; }, nullptr,
       "the old log would be the file XFERSUM.CFG", kKeptOut, kKeptIn},
      {"the conference list", [](Board& b) { b.old_log_name = "..\\CONF.LST"; }, nullptr,
       "the old log would be the file CONF.LST", kKeptOut, kKeptIn},
      {"the status file",
       [](Board& b) {
         b.log_file = "TRANSFER.LOG";
         b.old_log_name = "STATUS.DAT";
       },
       nullptr, "the old log would be the file STATUS.DAT", kKeptOut, kKeptIn},
      {"the colour file the run takes its colours from",
       [](Board& b) {
         b.use_colour_file = "Y";
         b.old_log_name = "..\\COLOURS.CFG";
       },
       nullptr, "the old log would be the file COLOURS.CFG", kKeptOut, kKeptIn},
      // Shown as the setting is written, upper-cased, not as the old log's
      // name reads.
      {"a bulletin",
       [](Board& b) {
         b.bulletins[1] = "NET\\sum.asc";
         b.old_log_name = "sum.asc";
       },
       nullptr, "the old log would be the file NET\\SUM.ASC", kKeptOut, kKeptIn, "NET/sum.asc"},
      // The conference list comes before the status file in the order of
      // the tests, so the reason names it as its own setting writes it.
      {"a file that is both the conference list and the status file",
       [](Board& b) {
         b.log_file = "TRANSFER.LOG";
         b.status_file = ".\\CONF.LST";
         b.old_log_name = "CONF.LST";
       },
       nullptr, "the old log would be the file CONF.LST", kKeptOut, kKeptIn},
      {"another name of the conference list (a hard link)", [](Board&) {},
       [](Board& b) {
         ASSERT_EQ(link(b.Path("CONF.LST").c_str(), b.Path(b.OldLog()).c_str()), 0);
       },
       "the old log would be the file CONF.LST", kKeptOut, kKeptIn},
      // A swap would put the copy in the link's place while the mailer goes
      // on writing the link's target.
      {"the log is a link to the real log", [](Board&) {},
       [](Board& b) {
         std::filesystem::create_directories(b.dir / "MAILER");
         std::filesystem::rename(b.Path(b.log_file), b.dir / "MAILER/TRANSFER.LOG");
         MakeLink("../MAILER/TRANSFER.LOG", b.Path(b.log_file));
       },
       "the log is a link", kKeptOut, kKeptIn},
  };
  for (const Case& c : cases) {
    Board board;
    c.setup(board);
    board.Lay();
    if (c.after) c.after(board);
    Entries expected = EntriesUnder(board.dir.path());
    if (c.written) expected[c.written] = kAnyState;

    const RunResult run = RunGuarded(board, kNoComspec);
    ExpectEnded(run, c.name);
    ExpectConsoleThrough(board, run.console,
                         board.ThroughTotals(c.out, c.in) +
                             NotTrimmed(Upper(board.log_file), c.reason),
                         c.name);
    ExpectEntries(expected, EntriesUnder(board.dir.path()), c.name);
  }
}

// Inputs that look hostile and are not: the run trims as usual.
TEST(HostileInput, TrimmedAsUsual) {
  struct Case {
    const char* name;
    void (*setup)(Board&);
    void (*after)(Board&);  // may be null
  };
  const Case cases[] = {
      // The scratch log is the program's own file: the link is removed, not
      // followed, and the file it leads to stays as it was.
      {"the scratch log is a link to a file outside the board", [](Board&) {},
       [](Board& b) {
         WriteFile(b.outside / "PRECIOUS.DAT", "a file of another program\r\n");
         MakeLink(b.outside / "PRECIOUS.DAT", b.Path(b.Scratch()));
       }},
      // What a run killed after giving the log the old name leaves: the
      // old name is a second name of the log, which the first command
      // removes at no loss.
      {"the old log is a second name of the log", [](Board&) {},
       [](Board& b) { ASSERT_EQ(link(b.Path(b.log_file).c_str(), b.Path(b.OldLog()).c_str()), 0); }},
      {"a line before the kept days ends in LF alone, and the next one too",
       [](Board& b) {
         b.log = CrLf(kBefore) + Dated("06-28-91", "Poll") + "\n" + Dated("06-28-91", "Poll") +
                 "\r\n" + CrLf(kKept);
       },
       nullptr},
      // A bulletin left out by its name is no file of the run.
      {"the old log is named like a bulletin that is left out",
       [](Board& b) {
         b.log_file = "TRANSFER.LOG";
         b.bulletins[0] = "NUL.ANS";
         b.old_log_name = "NUL.ANS";
       },
       nullptr},
      // Nor is the colour file when the settings choose the built-in
      // colours: the previous log takes its name.
      {"the old log is named like the colour file the run does not read",
       [](Board& b) { b.old_log_name = "..\\COLOURS.CFG"; }, nullptr},
  };
  for (const Case& c : cases) {
    Board board;
    c.setup(board);
    board.Lay();
    if (c.after) c.after(board);
    Entries expected = EntriesUnder(board.dir.path());
    ExpectTrimmed(expected, board);
    const Entries outside = EntriesUnder(board.outside.path());

    const RunResult run = RunGuarded(board, kNoComspec);
    ExpectEnded(run, c.name);
    ExpectConsoleThrough(board, run.console, board.ThroughTotals(kKeptOut, kKeptIn) + board.TrimmedLine(),
                         c.name);
    ExpectEntries(expected, EntriesUnder(board.dir.path()), c.name);
    ExpectEntries(outside, EntriesUnder(board.outside.path()), c.name);
  }
}

// Inputs that stop the run with the stop report of an error (the built-in
// colours, so the error trap is not armed): the console ends with the
// report right after the phase's label, and the log is as it was, with no
// scratch log left; a stop after the rotation leaves the log trimmed.
TEST(HostileInput, StopReport) {
  enum class At { ConferenceCount, LogScan, AfterTrimming };
  struct Case {
    const char* name;
    void (*setup)(Board&);
    void (*after)(Board&);  // may be null
    At at;
    const char* message;
    rlim_t file_size_limit = 0;
  };
  const Case cases[] = {
      {"the scratch log's name is a directory", [](Board&) {},
       [](Board& b) {
         std::filesystem::create_directories(b.Path(b.Scratch()));
         WriteFile(b.Path(b.Scratch()) + "/KEEP.ME", "a file of the sysop's\r\n");
       },
       At::LogScan, "Path/File access error"},
      {"the log is named SCRATCH.LOG", [](Board& b) { b.log_file = "NET\\SCRATCH.LOG"; }, nullptr,
       At::LogScan, "File already open"},
      {"the scratch log's name is another name of the log (a hard link)", [](Board&) {},
       [](Board& b) {
         ASSERT_EQ(link(b.Path(b.log_file).c_str(), b.Path(b.Scratch()).c_str()), 0);
       },
       At::LogScan, "File already open"},
      {"the log is a FIFO", [](Board&) {}, [](Board& b) { MakeFifo(b.Path(b.log_file)); },
       At::LogScan, "Path/File access error"},
      {"the log is a directory", [](Board&) {},
       [](Board& b) {
         unlink(b.Path(b.log_file).c_str());
         std::filesystem::create_directories(b.Path(b.log_file));
         WriteFile(b.Path(b.log_file) + "/KEEP.ME", "a file of the sysop's\r\n");
       },
       At::LogScan, "Path/File access error"},
      {"the log is a link to /dev/zero", [](Board&) {},
       [](Board& b) { MakeLink("/dev/zero", b.Path(b.log_file)); }, At::LogScan,
       "Path/File access error"},
      {"the conference list is a FIFO", [](Board&) {},
       [](Board& b) { MakeFifo(b.Path(b.conference_file)); }, At::ConferenceCount,
       "Path/File access error"},
      {"the status file is a FIFO", [](Board&) {},
       [](Board& b) { MakeFifo(b.Path(b.status_file)); }, At::AfterTrimming,
       "Path/File access error"},
      // The kept days of about 100 KB pass a file-size limit of 16 KB
      // (`ulimit -f`) while the copy is written, before the scan's totals;
      // the console stays far below it.
      {"the disk fills up while the copy is written",
       [](Board& b) {
         std::vector<std::string> notes;
         for (int n = 0; n < 5000; ++n) {
           notes.push_back("Note " + std::to_string(n) + " of the day");
         }
         b.log = kUsualLog + CrLf(notes) + CrLf(kKept);
       },
       nullptr, At::LogScan, "Disk full", rlim_t{16} << 10},
  };
  for (const Case& c : cases) {
    Board board;
    c.setup(board);
    board.Lay();
    if (c.after) c.after(board);
    Entries expected = EntriesUnder(board.dir.path());

    const RunResult run = RunGuarded(board, kNoComspec, c.file_size_limit);
    ExpectEnded(run, c.name);
    std::string through;
    switch (c.at) {
      case At::ConferenceCount:
        through = board.Opening() + "\r\nCounting conferences     ";
        break;
      case At::LogScan:
        through = board.ThroughLabel();
        break;
      case At::AfterTrimming:
        through = board.ThroughTotals(kKeptOut, kKeptIn) + board.TrimmedLine();
        ExpectTrimmed(expected, board);
        break;
    }
    EXPECT_TRUE(std::regex_match(run.console, std::regex(Escaped(through) + Stop(c.message))))
        << "case: " << c.name << "\n" << run.console;
    ExpectEntries(expected, EntriesUnder(board.dir.path()), c.name);
  }
}

// An outside interpreter whose commands leave the rotation undone: what
// they left half done is put back, so the log's name holds the log as it
// was, and the scratch log is removed.
TEST(HostileInput, OutsideInterpreterThatDoesNotRotate) {
  // What the old name holds afterwards: the file the run found there, or,
  // once the first command has deleted that, nothing or the log as well.
  enum class OldName { AsItWas, EmptyOrTheLog };
  struct Case {
    const char* name;
    const char* script;  // the interpreter's body; $2 is the command text
    std::string line;
    OldName old_name;
  };
  const Case cases[] = {
      {"it exits with status 0 and does nothing", "exit 0\n",
       NotTrimmed("NET\\TRANSFER.LOG", "the commands did not rotate the log"), OldName::AsItWas},
      // The first two commands' work, for this board's names; the third
      // command fails.
      {"it renames the log away, then fails the last command",
       "case $2 in\n"
       "  'IF EXIST '*) rm -f NET/TRANSFER.OLD ;;\n"
       "  'REN NET\\TRANSFER.LOG '*) mv NET/TRANSFER.LOG NET/TRANSFER.OLD ;;\n"
       "  *) exit 1 ;;\n"
       "esac\n",
       NotTrimmed("REN NET\\SCRATCH.LOG TRANSFER.LOG>NUL", "exit status 1"),
       OldName::EmptyOrTheLog},
  };
  for (const Case& c : cases) {
    Board board;
    board.Lay();
    WriteFile(board.Path(board.OldLog()), "the log before the last run\r\n");
    const std::string script = board.dir / "interpreter.sh";
    WriteFile(script, std::string("#!/bin/sh\n") + c.script);
    chmod(script.c_str(), 0755);
    Entries expected = EntriesUnder(board.dir.path());
    const std::string old_log = Board::Relative(board.OldLog());
    if (c.old_name == OldName::EmptyOrTheLog) expected[old_log] = kAnyState;

    const RunResult run = RunGuarded(board, "COMSPEC='" + script + "'");
    ExpectEnded(run, c.name);
    ExpectConsoleThrough(board, run.console, board.ThroughTotals(kKeptOut, kKeptIn) + c.line, c.name);
    const Entries after = EntriesUnder(board.dir.path());
    ExpectEntries(expected, after, c.name);
    if (c.old_name == OldName::EmptyOrTheLog && after.count(old_log) != 0) {
      EXPECT_EQ(after.at(old_log), FileEntry(kUsualLog)) << "case: " << c.name;
    }
  }
}

}  // namespace
}  // namespace xfersum
