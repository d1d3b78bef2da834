// `xfersum --check` on boards laid out on disk, each then run: what the
// check foresees (a stop, a refusal to trim, a complete run) is what the
// run then does, and its log summary is what the run's bulletins count.
// The check leaves every file as it was. A directory the user may not
// write is made with a read-only bind mount, since the tests run as root;
// where mounting is not permitted, that case is skipped. Files of another
// user in a directory with the sticky bit are root's, with the board
// handed over to nobody, as whom both runs then go.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::CrLf;
using testing::Dated;
using testing::LayOutDemoBoard;
using testing::Msgs;
using testing::ReadFile;
using testing::RunProgramWith;
using testing::RunResult;
using testing::TempDir;
using testing::TreeOf;
using testing::WriteFile;

const char* const kRunDate = "1991-07-05";
const char* const kBuiltIn = "-u COMSPEC ";

using testing::HasLine;
using testing::SplitLines;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A small board on disk, dated for 5 July 1991: its log in NET\, trimmed
// to 7 days, every bulletin written, the built-in colours.
struct DiskBoard {
  TempDir dir;
  std::vector<std::string> settings = {
      "Mail Traffic", "The Test Board", "TestNet",      "STATUS.DAT",   "CONF.LST",  "NET\\TRANSFER.LOG",
      "SUMMARY.ANS",  "SUMMARY.ASC",    "LASTTRAN.ANS", "LASTTRAN.ASC", "GRAPH.ANS", "GRAPH.ASC",
      "7",            "TRANSFER.OLD",   "N",            "COLORS.DAT"};
  std::string conference_file = "CONF.LST";
  std::string settings_file = "xfersum.cfg";
  std::vector<std::string> conferences = {"001 GENERAL  General talk", "002 SYSOPS   Sysops only"};
  std::vector<std::string> log = {
      "Transfer log of 1:234/5",   Dated("06-20-91", "Export"), Msgs(" 40", "GENERAL"),
      Dated("07-04-91", "Export"), Msgs(" 12", "GENERAL"),      Msgs("  3", "SYSOPS"),
      Dated("07-05-91", "Import"), Msgs("  5", "GENERAL"),      Msgs("  7", "OLDNEWS"),
  };
  std::string log_bytes;  // when not empty, the log as it stands
  std::vector<std::string> status = {"TestNet status", Padded("Last session", 24) + "07-05-91 10:15"};

  void Lay() const {
    WriteFile(dir / settings_file, CrLf(settings));
    std::vector<std::string> list(9, "header");
    list.insert(list.end(), conferences.begin(), conferences.end());
    WriteFile(dir / conference_file, CrLf(list));
    std::filesystem::create_directories(dir / "NET");
    WriteFile(dir / "NET/TRANSFER.LOG", log_bytes.empty() ? CrLf(log) : log_bytes);
    WriteFile(dir / "STATUS.DAT", CrLf(status));
  }
};

// A directory made read-only for everyone, root too, by a bind mount of
// it on itself; gone with the guard.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const std::string& directory) : directory_(directory) {
    if (::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    mounted_ = true;
    if (::mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
      read_only_ = true;
    }
  }
  ~ReadOnlyMount() {
    if (mounted_) ::umount(directory_.c_str());
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool read_only() const { return read_only_; }

 private:
  std::string directory_;
  bool mounted_ = false;
  bool read_only_ = false;
};

// The unprivileged user the runs of a board handed over go as.
constexpr uid_t kNobody = 65534;
const std::string kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups env ";

bool CanRunAsNobody() { return ::geteuid() == 0 && std::system("command -v setpriv >/dev/null") == 0; }

// The board becomes nobody's, but for its log's directory, which is root's
// (or nobody's, with `log_directory_owner`), open to all and with the
// sticky bit, as /tmp is.
void HandOverToNobody(const DiskBoard& b, uid_t log_directory_owner = 0) {
  namespace fs = std::filesystem;
  ASSERT_EQ(::lchown(b.dir.path().c_str(), kNobody, kNobody), 0);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(b.dir.path())) {
    ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
  }
  ASSERT_EQ(::chown((b.dir / "NET").c_str(), log_directory_owner, 0), 0);
  ASSERT_EQ(::chmod((b.dir / "NET").c_str(), 01777), 0);
}

// A file of root's in the log's directory, or the log made root's; every
// user may read and write it.
void RootsFile(const DiskBoard& b, const std::string& name, const std::string& bytes = "") {
  const std::string path = b.dir / ("NET/" + name);
  if (!bytes.empty()) WriteFile(path, bytes);
  ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
}

// How the check says the run ends, and what the run's console then holds.
struct Foreseen {
  enum class Ending { Complete, LogNotTrimmed, Stopped } ending = Ending::Complete;
  std::string stop_message;       // the error's message, for a stop
  std::string not_trimmed_line;   // the "Log not trimmed" line quoted, if any
};

Foreseen ForeseenBy(const std::string& report) {
  Foreseen f;
  const std::string stop = "Outcome: the run stops with error ";
  for (const std::string& line : SplitLines(report)) {
    if (line.starts_with(stop)) {
      f.ending = Foreseen::Ending::Stopped;
      const std::size_t open = line.find('"');
      f.stop_message = line.substr(open + 1, line.rfind('"') - open - 1);
    }
    if (line == "Outcome: the run ends with the log not trimmed.") f.ending = Foreseen::Ending::LogNotTrimmed;
    if (const std::size_t at = line.find("\"Log not trimmed: "); at != std::string::npos) {
      f.not_trimmed_line = line.substr(at + 1, line.size() - at - 2);
    }
  }
  return f;
}

void ExpectTheRunAsForeseen(const Foreseen& f, const RunResult& run, const std::string& name) {
  const bool stopped = Holds(run.console, " in line No line number in module XFERSUM  at address ");
  const bool not_trimmed = Holds(run.console, "\r\nLog not trimmed: ");
  switch (f.ending) {
    case Foreseen::Ending::Stopped:
      EXPECT_TRUE(Holds(run.console, "\r\n" + f.stop_message + " in line No line number in module XFERSUM"))
          << "case: " << name << "\n"
          << run.console;
      EXPECT_EQ(run.exit_status, 1) << "case: " << name;
      break;
    case Foreseen::Ending::LogNotTrimmed:
      EXPECT_FALSE(stopped) << "case: " << name << "\n" << run.console;
      EXPECT_TRUE(not_trimmed) << "case: " << name << "\n" << run.console;
      if (!f.not_trimmed_line.empty()) {
        EXPECT_TRUE(Holds(run.console, "\r\n" + f.not_trimmed_line + "\r\n")) << "case: " << name << "\n"
                                                                               << run.console;
      }
      EXPECT_EQ(run.exit_status, 1) << "case: " << name;
      break;
    case Foreseen::Ending::Complete:
      EXPECT_FALSE(stopped || not_trimmed) << "case: " << name << "\n" << run.console;
      EXPECT_TRUE(Holds(run.console, "  *** XFERSUM DONE! ***\r\n")) << "case: " << name;
      EXPECT_EQ(run.exit_status, 0) << "case: " << name;
      break;
  }
}

// Each board with one mistake, through --check and then a run with
// --exit-code: the check names the mistake and foresees the run's end,
// with its own exit status, and the run ends so.
TEST(CheckProgram, TheRunEndsAsTheCheckForesaw) {
  const std::string network35(35, 'N');
  // The host's text for a removal the sticky bit refuses.
  const std::string refused = std::strerror(EPERM);
  struct Case {
    const char* name;
    std::function<void(DiskBoard&)> change;
    std::vector<std::string> lines;  // of the report, whole
    Foreseen::Ending ending;
    bool read_only_log_directory = false;
    std::string comspec = {};  // an outside interpreter, or none
    // With the board laid out and handed over to nobody: what else is
    // done as root. Both runs then go as nobody.
    std::function<void(const DiskBoard&)> as_nobody = {};
  };
  const Case cases[] = {
      {"a clean board", [](DiskBoard&) {}, {"Outcome: a complete run. --check exits with 0."},
       Foreseen::Ending::Complete},
      {"a 35-character network name and a 28-character status",
       [&](DiskBoard& b) {
         b.settings[2] = network35;
         b.status[1] = Padded("Last session", 24) + "28 characters of description";
       },
       {"  last transfer line: 80 characters, too long to centre in 79 columns:",
        "  then it stops at the last transfer line with error 5 \"Illegal function call\""},
       Foreseen::Ending::Stopped},
      {"a log directory the user may not write",
       [](DiskBoard&) {},
       {"    the log's directory may not be written by this user: no copy can be made there",
        "  then it stops at the scratch file with error 75 \"Path/File access error\""},
       Foreseen::Ending::Stopped,
       true},
      {"a bulletin in a directory that does not exist",
       [](DiskBoard& b) { b.settings[8] = "bull/lasttran.ans"; },
       {"  the ANSI last transfer bulletin: [bull/lasttran.ans] cannot be made",
        "    the directory [bull/] does not exist",
        "  then it stops at the ANSI last transfer bulletin with error 76 \"Path not found\""},
       Foreseen::Ending::Stopped},
      {"the conference list in another letter case",
       [](DiskBoard& b) { b.conference_file = "conf.lst"; },
       {"  conference list [CONF.LST]", "    does not exist; [conf.lst] does: letter case counts here"},
       Foreseen::Ending::Stopped},
      {"the settings file in capitals",
       [](DiskBoard& b) { b.settings_file = "XFERSUM.CFG"; },
       {"    does not exist; [XFERSUM.CFG] does: letter case counts here",
        "Outcome: the run stops with error 53 \"File not found\"."},
       Foreseen::Ending::Stopped},
      {"a log named with a drive letter",
       [](DiskBoard& b) { b.settings[5] = "C:\\NET\\TRANSFER.LOG"; },
       {"    cannot be opened: error 76 \"Path not found\"",
        "    drive letters mean nothing here: name the file from the board's directory"},
       Foreseen::Ending::Stopped},
      {"the log's columns one further on",
       [](DiskBoard& b) {
         for (std::string& record : b.log) {
           if (record[2] == '-') record.insert(20, " ");
         }
       },
       {"  Nothing is counted: every count in the bulletins is 0.",
        "  2 records are dated with a day of the four days, none with \"Export\" or",
        "  \"Import\" in characters 26 to 31: check the log's columns",
        "Outcome: a complete run. --check exits with 0."},
       Foreseen::Ending::Complete},
      {"a log with LF line ends",
       [](DiskBoard& b) {
         for (const std::string& record : b.log) b.log_bytes += record + "\n";
       },
       {"    but a run refuses to trim it: \"Log not trimmed: NET\\TRANSFER.LOG -- the copy would drop lines "
        "of the kept days\""},
       Foreseen::Ending::LogNotTrimmed},
      {"an old log that would be the conference list",
       [](DiskBoard& b) { b.settings[13] = "..\\CONF.LST"; },
       {"    but a run refuses to trim it: \"Log not trimmed: NET\\TRANSFER.LOG -- the old log would be the "
        "file CONF.LST\""},
       Foreseen::Ending::LogNotTrimmed},
      {"a status file that is a device",
       [](DiskBoard& b) { b.settings[3] = "/dev/null"; },
       {"    cannot be opened: error 75 \"Path/File access error\"",
        "    it is not a regular file (a FIFO, a device or a socket)"},
       Foreseen::Ending::Stopped},
      // Another user's file in the log's directory, which has the sticky
      // bit: the run may not delete or replace it.
      {"an old log of another user in a directory with the sticky bit",
       [](DiskBoard&) {},
       {"    [NET\\TRANSFER.OLD] belongs to another user and the directory has the sticky",
        "    bit, so this user may not delete it: the first command fails and a run shows",
        "    \"Log not trimmed: IF EXIST NET\\TRANSFER.OLD  DEL NET\\TRANSFER.OLD>NUL -- " + refused + "\""},
       Foreseen::Ending::LogNotTrimmed,
       false,
       "",
       [](const DiskBoard& b) { RootsFile(b, "TRANSFER.OLD", "the old log\r\n"); }},
      {"a log of another user in a directory with the sticky bit",
       [](DiskBoard&) {},
       {"    [NET\\TRANSFER.LOG] belongs to another user and the directory has the sticky",
        "    bit, so this user may not replace it: the last command fails and a run shows",
        "    \"Log not trimmed: REN NET\\SCRATCH.LOG TRANSFER.LOG>NUL -- " + refused + "\""},
       Foreseen::Ending::LogNotTrimmed,
       false,
       "",
       [](const DiskBoard& b) { RootsFile(b, "TRANSFER.LOG"); }},
      {"a scratch file of another user in a directory with the sticky bit",
       [](DiskBoard&) {},
       {"    [NET\\SCRATCH.LOG] belongs to another user and the directory has the sticky",
        "    bit, so this user may not remove it: no copy can be made there",
        "  then it stops at the scratch file with error 75 \"Path/File access error\""},
       Foreseen::Ending::Stopped,
       false,
       "",
       [](const DiskBoard& b) { RootsFile(b, "SCRATCH.LOG", "left behind\r\n"); }},
      {"another user's old log in a sticky directory of this user's",
       [](DiskBoard&) {},
       {"    and the previous log is kept as [NET\\TRANSFER.OLD]",
        "Outcome: a complete run. --check exits with 0."},
       Foreseen::Ending::Complete,
       false,
       "",
       [](const DiskBoard& b) {
         HandOverToNobody(b, kNobody);
         RootsFile(b, "TRANSFER.OLD", "the old log\r\n");
       }},
      // COMSPEC names a program that cannot be started; a name without a
      // slash is in the board's directory.
      {"an outside interpreter that does not exist",
       [](DiskBoard&) {},
       {"    but COMSPEC names [COMMAND.COM], which does not exist:",
        "    a run cannot start the first command: it removes its copy and stops",
        "  then it stops at the trim's first command with error 5 \"Illegal function call\""},
       Foreseen::Ending::Stopped,
       false,
       "COMMAND.COM"},
      {"an outside interpreter that is a directory",
       [](DiskBoard&) {},
       {"    but COMSPEC names [NET], which is a directory:",
        "  then it stops at the trim's first command with error 5 \"Illegal function call\""},
       Foreseen::Ending::Stopped,
       false,
       "NET"},
      {"an outside interpreter that may not be run, with an empty old log name",
       [](DiskBoard& b) {
         b.settings[13] = "";
         WriteFile(b.dir / "COMMAND.COM", "#!/bin/sh\nexit 0\n");
         ::chmod((b.dir / "COMMAND.COM").c_str(), 0644);
       },
       {"    but COMSPEC names [COMMAND.COM], which may not be run by this user:",
        "  then it stops at the trim's first command with error 5 \"Illegal function call\""},
       Foreseen::Ending::Stopped,
       false,
       "COMMAND.COM"},
  };
  for (const Case& c : cases) {
    DiskBoard board;
    c.change(board);
    board.Lay();
    std::string environment = c.comspec.empty() ? kBuiltIn : "COMSPEC=" + c.comspec + " ";
    if (c.as_nobody) {
      if (!CanRunAsNobody()) {
        std::cout << "[ SKIPPED  ] case: " << c.name << ": cannot run as nobody here\n";
        continue;
      }
      HandOverToNobody(board);
      c.as_nobody(board);
      environment += kAsNobody;
    }
    std::optional<ReadOnlyMount> read_only;
    if (c.read_only_log_directory) {
      read_only.emplace(board.dir / "NET");
      if (!read_only->read_only()) {
        std::cout << "[ SKIPPED  ] case: " << c.name << ": no read-only bind mount here\n";
        continue;
      }
    }
    const auto before = TreeOf(board.dir.path());
    const RunResult check = RunProgramWith(board.dir.path(), {"--check"}, kRunDate, environment);
    EXPECT_EQ(TreeOf(board.dir.path()), before) << "case: " << c.name;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(HasLine(check.console, line)) << "case: " << c.name << "\nmissing: " << line << "\n"
                                                << check.console;
    }
    const Foreseen foreseen = ForeseenBy(check.console);
    EXPECT_EQ(foreseen.ending, c.ending) << "case: " << c.name << "\n" << check.console;
    EXPECT_EQ(check.exit_status, c.ending == Foreseen::Ending::Complete ? 0 : 1) << "case: " << c.name;
    const RunResult run = RunProgramWith(board.dir.path(), {"--exit-code"}, kRunDate, environment);
    ExpectTheRunAsForeseen(foreseen, run, c.name);
  }
}

// The numbers of a line, in order.
std::vector<std::int64_t> Numbers(const std::string& line) {
  std::vector<std::int64_t> numbers;
  std::string digits;
  for (const char c : line + " ") {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (!digits.empty()) {
      numbers.push_back(std::stoll(digits));
      digits.clear();
    }
  }
  return numbers;
}

// The four days of the check's log summary, as the summary bulletin
// lays them out: OUT and IN of each day, then the four days' OUT and IN.
std::vector<std::int64_t> CheckedMessages(const std::string& report) {
  const std::vector<std::string> lines = SplitLines(report);
  const auto head = std::find(lines.begin(), lines.end(), "  day          OUT    IN       OUT    IN");
  EXPECT_NE(head, lines.end()) << report;
  if (head == lines.end()) return {};
  std::vector<std::int64_t> messages;
  for (auto row = head + 1; row != head + 6 && row != lines.end(); ++row) {
    const std::vector<std::int64_t> n = Numbers(row->substr(row->size() - 16));
    messages.insert(messages.end(), n.begin(), n.end());
  }
  return messages;
}

// The totals row of the plain summary bulletin: eight day counts, then the
// four days' OUT and IN.
std::vector<std::int64_t> BulletinTotals(const std::string& summary, const std::string& label) {
  for (std::size_t start = 0, end; (end = summary.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = summary.substr(start, end - start);
    if (line.starts_with(label)) return Numbers(line);
  }
  ADD_FAILURE() << "no line " << label << " in\n" << summary;
  return {};
}

// The nth line (from 1) of a file of CR LF lines.
std::string LineOf(const std::string& bytes, int n) {
  std::size_t start = 0;
  for (int line = 1; line < n; ++line) start = bytes.find("\r\n", start) + 2;
  return bytes.substr(start, bytes.find("\r\n", start) - start);
}

// The day columns of the check's summary are the bulletin's, in the
// order of its totals row; a conference the check lists as not in the
// list, once put in it, gets the messages the check gave it.
TEST(CheckProgram, TheLogSummaryIsWhatTheBulletinsCount) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> lay_out;
    std::string unlisted;  // a conference the log names and the list does not
  };
  const Case cases[] = {
      {"the demo board", [](const std::string& dir) { LayOutDemoBoard(dir); }, "OLDNEWS"},
      {"a board with a conference not in the list",
       [](const std::string& dir) {
         DiskBoard board;
         board.Lay();
         std::filesystem::copy(board.dir.path(), dir, std::filesystem::copy_options::recursive);
       },
       "OLDNEWS"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.lay_out(dir.path());
    // The same board with the conference in its list (a run trims the log).
    TempDir listed;
    std::filesystem::copy(dir.path(), listed.path(), std::filesystem::copy_options::recursive);
    const std::string list = listed / LineOf(ReadFile(listed / "xfersum.cfg"), 5);
    WriteFile(list, ReadFile(list) + "099 " + c.unlisted + "  Put in the list\r\n");

    const RunResult check = RunProgramWith(dir.path(), {"--check"}, kRunDate, kBuiltIn);
    const std::vector<std::int64_t> checked = CheckedMessages(check.console);
    std::int64_t unlisted_messages = -1;
    for (const std::string& line : SplitLines(check.console)) {
      if (line.starts_with("    [" + Padded(c.unlisted, 8) + "] ")) unlisted_messages = Numbers(line).back();
    }
    ASSERT_GT(unlisted_messages, 0) << "case: " << c.name << "\n" << check.console;

    const RunResult run = RunProgramWith(dir.path(), {}, kRunDate, kBuiltIn);
    ASSERT_TRUE(Holds(run.console, "  *** XFERSUM DONE! ***")) << run.console;
    const std::string summary = LineOf(ReadFile(dir / "xfersum.cfg"), 8);
    EXPECT_EQ(checked, BulletinTotals(ReadFile(dir / summary), "   Totals   |"))
        << "case: " << c.name << "\n" << check.console;

    const RunResult with_it = RunProgramWith(listed.path(), {}, kRunDate, kBuiltIn);
    ASSERT_TRUE(Holds(with_it.console, "  *** XFERSUM DONE! ***")) << with_it.console;
    const std::vector<std::int64_t> row = BulletinTotals(ReadFile(listed / summary), Padded(c.unlisted, 12));
    ASSERT_EQ(row.size(), 10u) << "case: " << c.name;
    EXPECT_EQ(row[8] + row[9], unlisted_messages) << "case: " << c.name;
  }
}

}  // namespace
}  // namespace xfersum
