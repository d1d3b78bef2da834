// The command line: the options, the usage errors, the directories
// entered, the plain run for any other argument, and the --check report,
// on boards held in memory. The report's wording is the program's own; the
// tests pin the lines a sysop relies on, and that the check never writes a
// file.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>
#include <vector>

#include "fakes.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::CrLf;
using testing::Dated;
using testing::FakeConsole;
using testing::FakeWorkingDirectory;
using testing::FixedClock;
using testing::MemoryFileSystem;
using testing::RecordingCommands;
using testing::RecordingRunLock;
using testing::Msgs;

// The in-memory files, counting every call that could change a file, and
// with names that may be made to reach the same file (a link).
class GuardedFiles : public MemoryFileSystem {
 public:
  // Counts calls, not successes: a refused attempt adds one too. Bytes a test puts straight into
  // the map do not count, which lets a board be laid out first and the counter still be compared
  // with 0 afterwards.
  int changes = 0;
  // Followed one step only: the name found here is passed on as it stands and is not looked up
  // again. Only IdentityOf consults it, so a linked name keeps the bytes stored under itself.
  std::map<std::string, std::string> same_as;  // name -> the name whose file it reaches

  std::unique_ptr<OutputFile> OpenForWriting(const std::string& name) override {
    // Counted before the call is handed on, so an attempt that the base class turns down is still
    // seen by a test that expects no attempt at all.
    ++changes;
    return MemoryFileSystem::OpenForWriting(name);
  }
  void Remove(const std::string& name) override {
    ++changes;
    MemoryFileSystem::Remove(name);
  }
  std::optional<FileIdentity> IdentityOf(const std::string& name) override {
    // A name without an entry stands for itself, so boards that set no links behave as plain
    // in-memory files.
    auto it = same_as.find(name);
    return MemoryFileSystem::IdentityOf(it == same_as.end() ? name : it->second);
  }
  // As a host takes names: a backslash and a slash are one separator, and
  // two names of one file are the same file.
  bool SameFile(const std::string& a, const std::string& b) override {
    // The name is taken by value, so the folding works on a copy and the caller's spelling stays
    // as it was. Letter case is left alone: names that differ only in case stay different here.
    const auto slashed = [](std::string name) {
      for (char& c : name) {
        if (c == '\\') c = '/';
      }
      return name;
    };
    // Equal spellings are one file even when no such file exists yet, as with two bulletins that a
    // run would still have to make: BULL\last.txt and BULL/last.txt both fold to BULL/last.txt.
    if (slashed(a) == slashed(b)) return true;
    const std::optional<FileIdentity> first = IdentityOf(a);
    // The test of first is needed because two empty optionals compare equal: without it, two
    // different names that both lack an identity would pass for one file. The calls go through the
    // override above, so links count.
    return first && first == IdentityOf(b);
  }
};

// Everything one run needs, with fakes that a test can prepare before Run and inspect after it.
// Nothing here resets the fakes, so the tests build a new Board for every run; a second Run would
// start from what the first one left behind.
struct Board {
  FakeConsole console;
  GuardedFiles files;
  FixedClock clock;
  RecordingCommands commands;
  RecordingRunLock run_lock;
  FakeWorkingDirectory directory;
  // Members are initialised in the order of declaration, so host must stay below the five objects
  // it is built from. The working directory is no part of it and goes to RunCommandLine as an
  // argument of its own.
  Host host{console, files, clock, commands, run_lock};
  // A value no test expects, so a status that was never set cannot pass for 0, 1 or 2.
  int exit_status = -1;

  // Runs the program's entry point as main would call it and returns what reached the console.
  // Text on the error stream is kept apart in console.errors, and the status stays in exit_status.
  std::string Run(std::vector<std::string> args) {
    // The program name takes place 0, as in main. It has to go in before the pointers are
    // collected, since an insertion can move the strings and leave earlier pointers dangling.
    args.insert(args.begin(), "xfersum");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which therefore must stay alive and unchanged
    // until RunCommandLine returns. The loop variable is a reference for the same reason: a copy
    // would be gone after each turn.
    for (std::string& a : args) argv.push_back(a.data());
    // The C convention that argv[argc] is null. The count passed below is taken from args and
    // leaves this entry out: for --check alone it is 2, while argv holds 3 pointers.
    argv.push_back(nullptr);
    exit_status = RunCommandLine(static_cast<int>(args.size()), argv.data(), host, directory);
    return console.out;
  }
};

using testing::HasLine;
using testing::SplitLines;

// The sixteen settings of the demo-like board, in file order.
std::vector<std::string> DemoSettings() {
  // The order carries the meaning, since settings are known by position. The tests change them by
  // index, one less than the position in the report: index 12 is keep_days, position 13, and index
  // 13 is old_log_name, position 14. Inserting a value here would shift them all.
  return {"Demo Board Transfer Statistics",
          "The Demo Board",
          "DemoNet",
          "status.dat",
          "confs.lst",
          "transfer.log",
          "summary.ans",
          "summary.asc",
          "lasttran.ans",
          "lasttran.asc",
          "graph.ans",
          "nul",
          "7",
          "transfer.old",
          "Yes",
          "colors.dat"};
}

// A colour file of `records` records, one per line.
std::string ColourFile(int records) {
  // The comma makes two fields of a record, so the report's field count is twice the argument: 32
  // records give 64 fields, 31 give 62 and 33 give 66.
  std::vector<std::string> lines(static_cast<std::size_t>(records), "hred,blue");
  return CrLf(lines);
}

// The other files go under fixed names, whatever the settings say. A test that points a setting
// elsewhere must put a file there itself if one is to be found.
void LayOutBoard(Board& b, const std::vector<std::string>& settings) {
  b.files.files["xfersum.cfg"] = CrLf(settings);
  // Nine header fields and three conferences, the 12 fields the report is expected to count.
  // Nothing in these lines holds a comma, so lines and fields agree.
  b.files.files["confs.lst"] =
      CrLf({"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", "001 GENERAL  chat",
            "002 SYSOPS   sysops only", "003 TECHTALK hardware"});
  // Two records, so that the log is present and readable; the tests on this board do not look at
  // its counts. CountingBoard below serves for those.
  b.files.files["transfer.log"] =
      CrLf({"07-05-91 10:00:00 DemoNet Export from hub", "      Messages     12    GENERAL"});
  // Two fields, because a run reads the second one: a status file with one field stops it with
  // error 62.
  b.files.files["status.dat"] = CrLf({"DemoNet status", "Last successful transfer 07-05-91"});
  // Exactly the 64 words a run reads, so the report has neither a shortage nor a surplus to
  // mention.
  b.files.files["colors.dat"] = ColourFile(32);
}

// The line of a setting in the report: position right-aligned in 4
// columns, a blank, the name, blanks up to column 24, then the value.
std::string SettingLine(int position, const std::string& name, const std::string& rest) {
  // The number ends in column 4: three blanks go before 1 to 9 and two before 10 to 16. A position
  // of three digits would push the name one column further on.
  std::string line = (position < 10 ? "   " : "  ") + std::to_string(position) + " " + name;
  // For position 1 and "title" the line so far is 10 characters long and gets 14 blanks. The
  // longest name in use, summary_ascii_file, brings it to 23 and leaves one. A name longer than 19
  // characters would make the unsigned subtraction wrap round and the string constructor throw.
  return line + std::string(24 - line.size(), ' ') + rest;
}

TEST(CommandLine, HelpAndVersionPrintAndTouchNoFile) {
  // Only the first line of the usage text is pinned word for word; the other tests take the rest
  // from the output of --help.
  const std::string usage = "Usage: xfersum [-C DIR] [--exit-code] [--check | --help | --version]";
  // The version line: the program's version and its authors' credit.
  const std::string version = std::string("XFERSUM v") + ProgramVersion + " by " + AuthorsCredit;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string first_line;
  };
  // The cases also fix who wins: a word without a dash is passed over, the first of --help and
  // --check decides, and --exit-code or a directory in front does not keep the text from being
  // printed.
  const Case cases[] = {
      {"help", {"--help"}, usage},
      {"version", {"--version"}, version},
      {"an ignored argument before", {"board", "--version"}, version},
      {"the first option decides", {"--help", "--check"}, usage},
      {"with the exit status asked for", {"--exit-code", "--version"}, version},
      {"after a directory", {"-C", "bbs", "--help"}, usage},
  };
  for (const Case& c : cases) {
    Board b;
    b.files.files["xfersum.cfg"] = "";
    // Opening the settings file fails with error 75, so a run that got as far as reading it would
    // leave "Path/File access error" in the output, which the last check of the loop looks for.
    b.files.failures["xfersum.cfg"] = 75;  // opening it would show
    const std::string out = b.Run(c.args);
    const std::vector<std::string> lines = SplitLines(out);
    // Fatal, unlike the checks after it, because front() and back() on something empty are
    // undefined. A failure here ends the whole test, not just this case.
    ASSERT_FALSE(lines.empty()) << "case: " << c.name;
    EXPECT_EQ(lines.front(), c.first_line) << "case: " << c.name;
    EXPECT_EQ(out.back(), '\n') << "case: " << c.name;
    // These texts use LF line ends, in contrast to a plain run, whose stop report in a later test
    // begins with CR LF.
    EXPECT_EQ(out.find('\r'), std::string::npos) << "case: " << c.name;
    EXPECT_EQ(b.console.errors, "") << "case: " << c.name;
    EXPECT_EQ(b.exit_status, 0) << "case: " << c.name;
    EXPECT_EQ(b.files.changes, 0) << "case: " << c.name;
    EXPECT_EQ(out.find("Path/File access error"), std::string::npos) << "case: " << c.name;
  }
}

TEST(CommandLine, EveryLineOfTheUsageFitsTheScreen) {
  Board b;
  b.Run({"--help"});
  for (const std::string& line : SplitLines(b.console.out)) {
    // At most 79 characters, which leaves the last column of an 80-column screen free.
    EXPECT_LT(line.size(), 80u) << line;
  }
}

TEST(CommandLine, ArgumentsThatDoNotBeginWithADashGiveAPlainRun) {
  // From no argument at all to an empty one. The empty string has no first character to be a dash,
  // so it counts as an ordinary argument, and "/C" is not taken for an option.
  const std::vector<std::string> arg_lists[] = {{}, {"check"}, {"/C"}, {"board", "x y"}, {""}};
  for (const auto& args : arg_lists) {
    Board b;  // no settings file: a run stops with the stop report
    const std::string out = b.Run(args);
    // regex_match must cover the whole output, so nothing may stand before the CR LF or after the
    // stop line, neither a banner nor a report. The text from StopLine is used as a pattern, not
    // as literal text.
    EXPECT_TRUE(std::regex_match(out, std::regex("\r\n" + testing::StopLine("File not found"))))
        << "args: " << args.size() << "\n"
        << out;
    // Status 0 although the run stopped: without --exit-code the way a plain run ends does not
    // show in its status.
    EXPECT_EQ(b.exit_status, 0) << "args: " << args.size();
  }
}

// A mistake on the command line: one line naming it, then the usage text,
// on the error stream; status 2; no directory entered, nothing on the
// console and no file opened.
TEST(CommandLine, UsageErrorsRunNothing) {
  // The expected usage text is taken from the program itself, so a change of its wording needs no
  // change here, while the error stream is still compared to the last character.
  Board help;
  help.Run({"--help"});
  const std::string usage = help.console.out;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string complaint;
  };
  // The cases with a good option or a directory in front show that the arguments are read to the
  // end before anything is done: "--check --verbose" prints no report, and "-C bbs -x" does not
  // enter bbs. An empty directory name gets the same complaint as none, and "--directory=" is
  // named without its equals sign.
  const Case cases[] = {
      {"a misspelt option", {"--chekc"}, "xfersum: --chekc: unknown option\n"},
      {"a short help", {"-h"}, "xfersum: -h: unknown option\n"},
      {"a short version", {"-V"}, "xfersum: -V: unknown option\n"},
      {"a lone dash", {"-"}, "xfersum: -: unknown option\n"},
      {"a long option with a value", {"--check=yes"}, "xfersum: --check=yes: unknown option\n"},
      {"the attached form of -C", {"-Cbbs"}, "xfersum: -Cbbs: unknown option\n"},
      {"after a good option", {"--check", "--verbose"}, "xfersum: --verbose: unknown option\n"},
      {"before a directory", {"-x", "-C", "bbs"}, "xfersum: -x: unknown option\n"},
      {"after a directory", {"-C", "bbs", "-x"}, "xfersum: -x: unknown option\n"},
      {"the first mistake is named", {"-x", "-y"}, "xfersum: -x: unknown option\n"},
      {"-C last", {"-C"}, "xfersum: -C: the directory is missing\n"},
      {"-C with an empty name", {"-C", ""}, "xfersum: -C: the directory is missing\n"},
      {"--directory last", {"bbs", "--directory"}, "xfersum: --directory: the directory is missing\n"},
      {"--directory= empty", {"--directory="}, "xfersum: --directory: the directory is missing\n"},
  };
  for (const Case& c : cases) {
    Board b;
    b.files.files["xfersum.cfg"] = "";
    b.files.failures["xfersum.cfg"] = 75;  // opening it would show
    b.Run(c.args);
    EXPECT_EQ(b.exit_status, 2) << "case: " << c.name;
    // The complaint comes first and the usage follows directly. Comparing the whole stream also
    // proves that a second mistake is not reported: for "-x -y" only -x is named.
    EXPECT_EQ(b.console.errors, c.complaint + usage) << "case: " << c.name;
    EXPECT_EQ(b.console.out, "") << "case: " << c.name;
    // Checked apart from the output, because a change of directory made before the mistake was
    // found would leave no trace on the console.
    EXPECT_TRUE(b.directory.entered.empty()) << "case: " << c.name;
    EXPECT_EQ(b.files.changes, 0) << "case: " << c.name;
  }
}

// Pins three things: how the spellings of the option take their value, the order in which
// directories are entered, and what a refusal does to the rest of the command line.
TEST(CommandLine, DirectoriesAreEnteredInTurnBeforeAnythingElse) {
  Board help;
  help.Run({"--help"});
  const std::string usage = help.console.out;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> entered;
    // Holds only the first line of the error stream; the usage text is added when it is compared.
    // It also selects the branch of checks below.
    std::string complaint;  // empty: the run goes on
  };
  // The argument after -C is taken as it stands, so "-C --check" enters a directory of that name
  // and then makes a plain run, not a check. The long form is cut at its first equals sign, so
  // "--directory==x" gives "=x". A refusal ends the series: with "a", "gone" and "c", only "a" is
  // entered.
  const Case cases[] = {
      {"one", {"-C", "/srv/bbs"}, {"/srv/bbs"}, ""},
      {"the three spellings in turn",
       {"-C", "a", "--directory=b", "--directory", "c"},
       {"a", "b", "c"},
       ""},
      {"a value that looks like an option", {"-C", "--check"}, {"--check"}, ""},
      {"a value with an equals sign", {"--directory==x"}, {"=x"}, ""},
      {"the second cannot be entered",
       {"-C", "a", "-C", "gone", "-C", "c"},
       {"a"},
       "xfersum: -C gone: No such file or directory\n"},
      {"the long spelling as typed",
       {"--directory=gone"},
       {},
       "xfersum: --directory=gone: No such file or directory\n"},
      {"the long spelling with a blank",
       {"--directory", "locked"},
       {},
       "xfersum: --directory locked: Permission denied\n"},
  };
  for (const Case& c : cases) {
    Board b;  // no settings file: a run stops with the stop report
    // The reason given for a refusal is expected word for word at the end of the complaint, after
    // the option as it was typed. Names not listed here can be entered.
    b.directory.refusals = {{"gone", "No such file or directory"}, {"locked", "Permission denied"}};
    b.Run(c.args);
    // Only directories that were really entered are listed, so a refused one must not appear.
    // Those entered before it stay in the list.
    EXPECT_EQ(b.directory.entered, c.entered) << "case: " << c.name;
    if (c.complaint.empty()) {
      EXPECT_EQ(b.exit_status, 0) << "case: " << c.name;
      EXPECT_EQ(b.console.errors, "") << "case: " << c.name;
      // Shows that the run did start once the directories were entered: with no settings file it
      // gets as far as its stop report. An empty error stream alone would not prove that.
      EXPECT_NE(b.console.out.find("File not found in line"), std::string::npos) << "case: " << c.name;
    } else {
      // A directory that cannot be entered counts as a usage error: the same status 2, the usage
      // text after the complaint and nothing on the console.
      EXPECT_EQ(b.exit_status, 2) << "case: " << c.name;
      EXPECT_EQ(b.console.errors, c.complaint + usage) << "case: " << c.name;
      EXPECT_EQ(b.console.out, "") << "case: " << c.name;
    }
  }
}

TEST(CommandLineCheck, DemoBoardReportsEverySettingAndFile) {
  Board b;
  LayOutBoard(b, DemoSettings());
  // A copy of names and bytes, taken after the board is laid out. Together with the counter it
  // covers both kinds of slip: a write that leaves the same bytes, and a change that goes round
  // the counted calls.
  const std::map<std::string, std::string> before = b.files.files;
  const std::string out = b.Run({"--check"});

  const std::vector<std::string> settings = DemoSettings();
  // In the order of the positions, so names[i] belongs to settings[i]; the two must be changed
  // together.
  const char* names[] = {
      "title",           "board_name",      "network_name",      "status_file",
      "conference_file", "log_file",        "summary_ansi_file", "summary_ascii_file",
      "last_ansi_file",  "last_ascii_file", "graph_ansi_file",   "graph_ascii_file",
      "keep_days",       "old_log_name",    "use_colour_file",   "colour_file"};
  for (int i = 0; i < 16; ++i) {
    // The brackets belong to the expected text. They make visible where a value ends, which
    // matters for values with blanks or control bytes.
    const std::string line = SettingLine(i + 1, names[i], "[" + settings[i] + "]");
    EXPECT_TRUE(HasLine(out, line)) << line << "\n" << out;
  }
  // A selection, looked for line by line, so the order and the lines in between are left open
  // here. The field counts follow from the board: 32 colour records of two words make 64, and 9
  // header fields with 3 conferences make 12. The plain graph is skipped because its name is
  // "nul", in either letter case.
  for (const std::string& line : {
           std::string("  settings file [xfersum.cfg]"),
           std::string("    exists, 16 fields, lines end in CR LF"),
           std::string("  colour file [colors.dat]"),
           std::string("    exists, 64 fields, lines end in CR LF"),
           std::string("  conference list [confs.lst]"),
           std::string("    exists, 12 fields, lines end in CR LF"),
           std::string("    the 9 header fields and 3 conferences"),
           std::string("  transfer log [transfer.log]"),
           std::string("    exists, 2 fields, lines end in CR LF"),
           std::string("  status file [status.dat]"),
           std::string("  colours: from the colour file [colors.dat]"),
           std::string("  log: counted, then trimmed to 7 days; the copy is made in [SCRATCH.LOG]"),
           std::string("    and the previous log is kept as [transfer.old]"),
           std::string("  the ANSI summary bulletin: written to [summary.ans]"),
           std::string("  the plain usage graph bulletin: skipped, its name [nul] begins with NUL"),
           std::string("No two settings name the same file."),
       }) {
    EXPECT_TRUE(HasLine(out, line)) << line << "\n" << out;
  }
  EXPECT_EQ(b.files.files, before);
  EXPECT_EQ(b.files.changes, 0);
  // A check must not ask the host to run a command either.
  EXPECT_TRUE(b.commands.asked.empty());
  EXPECT_EQ(out.find('\r'), std::string::npos) << "the report's lines end in LF";
}

// Settings files that catch people out, each with the lines that show it.
TEST(CommandLineCheck, SettingsAsARunReadsThem) {
  std::vector<std::string> comma = DemoSettings();
  // The comma ends the title, and "Inc." becomes a field of its own. Later values slide down one
  // position: the board name lands at 3 and "Yes" at 16, while use_colour_file gets
  // "transfer.old", which does not begin with Y, so the colour file is not read. The file then has
  // 17 fields.
  comma[0] = "My BBS, Inc.";
  std::vector<std::string> quoted = DemoSettings();
  // The same title with its comma between quotes, where it does not separate: 16 fields again, and
  // the quotes are not part of the value.
  quoted[0] = "\"My BBS, Inc.\"";
  std::vector<std::string> days = DemoSettings();
  // The number ends at the blank, and "days" becomes the next field. It is taken for the old log's
  // name, "transfer.old" for use_colour_file and "Yes" for the colour file.
  days[12] = "7 days";
  std::vector<std::string> overflow = DemoSettings();
  // Above 32767, the largest signed 16-bit number. The run stops at this very setting, so the 12
  // before it are shown with values and those after it as not read.
  overflow[12] = "40000";
  std::vector<std::string> fifteen = DemoSettings();
  // Takes away the last value, so reading gets through 15 settings and meets the end of the file
  // at position 16.
  fifteen.pop_back();
  std::vector<std::string> long_title = DemoSettings();
  // One character more than the 79 columns it has to be centred in. The error comes only after the
  // settings are read, so position 16 is still shown with its value.
  long_title[0] = std::string(80, 'T');
  std::vector<std::string> tab = DemoSettings();
  // A tab at the end stays part of the value and appears as ^I, whereas blanks around a value are
  // dropped, as the last test of the file shows.
  tab[2] = "DemoNet\t";
  std::vector<std::string> word_after_quote = DemoSettings();
  // The closing quote ends the field, so "BBS" starts the next one and the values behind it move
  // on by one position, as with the unquoted comma.
  word_after_quote[0] = "\"Best\" BBS";
  std::vector<std::string> unclosed = DemoSettings();
  unclosed[0] = "\"Best BBS";
  // The unclosed quote takes in the rest of the file, line ends and all.
  std::string swallowed = "Best BBS";
  // Builds the value as the report prints it: every line end passed over shows as ^M^J, and the
  // next line follows directly. The opening quote itself is not in the value.
  for (std::size_t i = 1; i < unclosed.size(); ++i) swallowed += "^M^J" + unclosed[i];
  // CrLf ends the last line as well, and that line end is swallowed with the rest. Nothing is left
  // for the second setting, hence error 62 there.
  swallowed += "^M^J";

  // One loop builds both sides of the case: the file as saved with LF alone, and the value read
  // from it. The reader ends a line at CR LF only and drops the lone LF bytes, so sixteen lines
  // become a single title and the second setting finds the end of the file.
  std::string lf_only;
  std::string joined;
  for (const std::string& s : DemoSettings()) {
    lf_only += s + "\n";
    joined += s;
  }

  struct Case {
    const char* name;
    std::string file;  // empty: no settings file
    std::vector<std::string> lines;
  };
  // The expected lines are a selection. Where the report spreads a sentence over several lines,
  // one of them is enough to show that it is there.
  const Case cases[] = {
      {"an unquoted comma in the title",
       CrLf(comma),
       {SettingLine(1, "title", "[My BBS]"), SettingLine(2, "board_name", "[Inc.]"),
        SettingLine(3, "network_name", "[The Demo Board]"), SettingLine(16, "colour_file", "[Yes]"),
        "    exists, 17 fields, lines end in CR LF",
        "    a run reads the first 16 and ignores the rest; an unquoted comma, a word",
        "  colour file [Yes]", "    not read: use_colour_file does not begin with Y"}},
      {"a word after a closing quote",
       CrLf(word_after_quote),
       {SettingLine(1, "title", "[Best]"), SettingLine(2, "board_name", "[BBS]"),
        SettingLine(3, "network_name", "[The Demo Board]"),
        "    exists, 17 fields, lines end in CR LF",
        "    after a closing double quote or a word after the number of days moves every"}},
      {"a quote that is not closed",
       CrLf(unclosed),
       {SettingLine(1, "title", "[" + swallowed + "]"),
        SettingLine(2, "board_name", "-- a run stops here: error 62 \"Input past end of file\""),
        "    exists, 1 field, lines end in CR LF",
        "    a value holds a line end (^M^J): a double quote that is not closed on its"}},
      {"the comma between quotes",
       CrLf(quoted),
       {SettingLine(1, "title", "[My BBS, Inc.]"), SettingLine(2, "board_name", "[The Demo Board]"),
        "    exists, 16 fields, lines end in CR LF"}},
      {"LF line ends",
       lf_only,
       {SettingLine(1, "title", "[" + joined + "]"),
        SettingLine(2, "board_name", "-- a run stops here: error 62 \"Input past end of file\""),
        SettingLine(3, "network_name", "-- not read"),
        SettingLine(16, "colour_file", "-- not read"),
        "    exists, 1 field, lines end in LF alone, not CR LF",
        "    a run finds no line end in them, so the lines run together:",
        "A run stops at the settings, so nothing more is checked."}},
      {"a word after the number of days",
       CrLf(days),
       {SettingLine(13, "keep_days", "[7]"), SettingLine(14, "old_log_name", "[days]"),
        SettingLine(15, "use_colour_file", "[transfer.old]"),
        SettingLine(16, "colour_file", "[Yes]"), "    exists, 17 fields, lines end in CR LF"}},
      {"keep_days out of range",
       CrLf(overflow),
       {SettingLine(12, "graph_ascii_file", "[nul]"),
        SettingLine(13, "keep_days", "-- a run stops here: error 6 \"Overflow\""),
        SettingLine(14, "old_log_name", "-- not read")}},
      {"fifteen lines",
       CrLf(fifteen),
       {SettingLine(15, "use_colour_file", "[Yes]"),
        SettingLine(16, "colour_file", "-- a run stops here: error 62 \"Input past end of file\""),
        "    exists, 15 fields, lines end in CR LF"}},
      {"a title of 80 bytes",
       CrLf(long_title),
       {SettingLine(16, "colour_file", "[colors.dat]"),
        "  A run stops after reading them: error 5 \"Illegal function call\" (the title is 80 "
        "bytes or longer and cannot be centred in 79 columns)"}},
      {"a tab after a value", CrLf(tab), {SettingLine(3, "network_name", "[DemoNet^I]")}},
      {"no settings file",
       "",
       {"  xfersum.cfg cannot be read: error 53 \"File not found\"",
        "  A run stops here, before its banner.", "  settings file [xfersum.cfg]",
        "    does not exist"}},
  };
  for (const Case& c : cases) {
    Board b;
    // The whole board is laid out first and only the settings file exchanged, so whatever differs
    // in the report comes from the settings.
    LayOutBoard(b, DemoSettings());
    if (c.file.empty()) {
      // Taking the file away is not the same as leaving it empty: the case expects error 53, file
      // not found.
      b.files.files.erase("xfersum.cfg");
    } else {
      b.files.files["xfersum.cfg"] = c.file;
    }
    const std::string out = b.Run({"--check"});
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(HasLine(out, line)) << "case: " << c.name << "\nmissing: " << line << "\n" << out;
    }
    EXPECT_EQ(b.files.changes, 0) << "case: " << c.name;
  }
}

// The board's other files, and what a run would make of them.
TEST(CommandLineCheck, WhatARunDoes) {
  std::vector<std::string> b_colours = DemoSettings();
  // A small letter, while the report speaks of B: letter case does not count in this setting. The
  // value still does not begin with Y, so the colour file is not read.
  b_colours[14] = "b";
  std::vector<std::string> no_trim = DemoSettings();
  // Zero turns trimming off; the report names it as the limit, since any number above 0 trims.
  no_trim[12] = "0";
  std::vector<std::string> bad_name = DemoSettings();
  // The plus sign makes this no valid file name. The run stops with error 64 at that bulletin
  // instead of looking for the file.
  bad_name[9] = "last+.asc";
  std::vector<std::string> no_old_name = DemoSettings();
  no_old_name[13] = "";
  std::vector<std::string> no_old_name_untrimmed = no_old_name;
  // Both changes together, for the check after the loop: no old name, but no trimming that would
  // need one.
  no_old_name_untrimmed[12] = "0";

  struct Case {
    const char* name;
    std::vector<std::string> settings;
    // Applied after LayOutBoard, so an entry here wins over the usual file of the same name.
    std::map<std::string, std::string> files;  // replaced; an empty text removes the file
    std::vector<std::string> lines;
  };
  // In the Ctrl-Z case the data end at byte 26, so the LF after it is not counted: 2 CR LF and 1
  // LF alone. That single LF joins "Messages" and "more", which leaves 2 fields. An empty last
  // line of the conference list is a field too: 9 header fields, one real conference and the empty
  // one give "2 conferences".
  const Case cases[] = {
      {"colour file missing",
       DemoSettings(),
       {{"colors.dat", ""}},
       {"    a run shows \"colors.dat file not found\" and uses the default colours",
        "  colours: the built-in defaults, since the colour file does not exist",
        "  the ANSI summary bulletin: written to [summary.ans]"}},
      {"colour file of 31 records",
       DemoSettings(),
       {{"colors.dat", ColourFile(31)}},
       {"    exists, 62 fields, lines end in CR LF",
        "    a run reads 64, two words for each of the 32 colours: it stops with error 62 "
        "\"Input past end of file\"",
        "  then it stops at the colour file with error 62 \"Input past end of file\""}},
      {"colour file of 33 records",
       DemoSettings(),
       {{"colors.dat", ColourFile(33)}},
       {"    exists, 66 fields, lines end in CR LF",
        "    a run reads the first 64, two words for each of the 32 colours",
        "  colours: from the colour file [colors.dat]"}},
      {"colour setting B",
       b_colours,
       {},
       {"  colours: the built-in defaults (use_colour_file begins with B, so no empty",
        "  colour file [colors.dat]", "    not read: use_colour_file does not begin with Y"}},
      {"no trimming",
       no_trim,
       {},
       {"  log: counted, not trimmed (keep_days is 0; a number above 0 trims it)"}},
      {"no old log name while trimming",
       no_old_name,
       {},
       {"  log: counted, then trimmed to 7 days; the copy is made in [SCRATCH.LOG]",
        "    Warning: old_log_name is empty, so the log cannot be renamed to it: a run",
        "    shows \"Log not trimmed\" and the log stays as it was"}},
      {"conference list of five lines",
       DemoSettings(),
       {{"confs.lst", CrLf({"1", "2", "3", "4", "5"})}},
       {"    fewer than the 9 header fields: a run stops with error 9 \"Subscript out of range\"",
        "  then it stops at the conference list with error 9 \"Subscript out of range\""}},
      {"conference list ending in an empty line",
       DemoSettings(),
       {{"confs.lst",
         CrLf({"1", "2", "3", "4", "5", "6", "7", "8", "9", "001 GENERAL  chat", ""})}},
       {"    the 9 header fields and 2 conferences",
        "    the last field is empty (an empty last line?): a run shows it as a conference"}},
      {"log missing",
       DemoSettings(),
       {{"transfer.log", ""}},
       {"  transfer log [transfer.log]", "    does not exist",
        "    a run that gets this far stops here with error 53 \"File not found\"",
        "  conferences: 3 conferences from the conference list",
        "  then it stops at the transfer log with error 53 \"File not found\""}},
      {"log with trailing blanks",
       DemoSettings(),
       {{"transfer.log", CrLf({"07-05-91 one"}) + "   "}},
       {"    exists, 1 field, lines end in CR LF",
        "    reading stops at field 2 with error 62 \"Input past end of file\": a run stops there "
        "too",
        "  then it stops at the transfer log with error 62 \"Input past end of file\""}},
      {"log saved with LF and a Ctrl-Z",
       DemoSettings(),
       {{"transfer.log",
         "07-05-91 one\r\nMessages\nmore\r\n\x1a"
         "after\n"}},
       {"    exists, 2 fields, line ends are mixed: 2 CR LF, 1 LF alone",
        "    a line that ends in LF alone runs into the next one",
        "    the data end at a Ctrl-Z (byte 26); what follows it is never read"}},
      {"status file of one field",
       DemoSettings(),
       {{"status.dat", CrLf({"only"})}},
       {"    a run reads the second field: it stops with error 62 \"Input past end of file\"",
        "  then it stops at the status file with error 62 \"Input past end of file\""}},
      {"a bulletin name a file cannot have",
       bad_name,
       {},
       {"  the plain last transfer bulletin: its name [last+.asc] is not a file name",
        "  then it stops at the plain last transfer bulletin with error 64 \"Bad file name\""}},
  };
  for (const Case& c : cases) {
    Board b;
    LayOutBoard(b, c.settings);
    // An empty text cannot stand for an empty file here, because it already means that the file is
    // removed.
    for (const auto& [name, bytes] : c.files) {
      if (bytes.empty()) {
        b.files.files.erase(name);
      } else {
        b.files.files[name] = bytes;
      }
    }
    const std::string out = b.Run({"--check"});
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(HasLine(out, line)) << "case: " << c.name << "\nmissing: " << line << "\n" << out;
    }
    EXPECT_EQ(b.files.changes, 0) << "case: " << c.name;
  }
  // An empty old log name matters only when the log is trimmed.
  Board untrimmed;
  // Done outside the table because a case can only ask for lines that are present, not for one
  // that must be absent.
  LayOutBoard(untrimmed, no_old_name_untrimmed);
  const std::string out = untrimmed.Run({"--check"});
  // Searches for a piece of the warning instead of its full line, so the test still holds if the
  // words around it change.
  EXPECT_EQ(out.find("old_log_name is empty"), std::string::npos) << out;
}

TEST(CommandLineCheck, WarnsWhenTwoSettingsNameOneFile) {
  struct Case {
    const char* name;
    // Positions count from 1, as in the report, and are turned into indexes where they are
    // applied.
    std::vector<std::pair<int, std::string>> settings;  // position, value
    std::vector<std::string> lines;                     // empty: no warning at all
  };
  // The old log is compared by the name it would have in the log's directory: with the log at
  // NET\transfer.log, the setting "transfer.log" clashes although the two spellings differ. Files
  // a run would not touch do not clash: bulletins whose names begin with NUL, and the old log when
  // keep_days is 0.
  const Case cases[] = {
      {"a bulletin named like the log",
       {{8, "transfer.log"}},
       {"  Warning: the transfer log [transfer.log] (6 log_file)",
        "    and the plain summary bulletin [transfer.log] (8 summary_ascii_file)",
        "    are one file: the bulletin would overwrite the transfer log"}},
      {"a bulletin named like the old log",
       {{7, "transfer.old"}},
       {"  Warning: the old log [transfer.old] (14 old_log_name in the log's directory)",
        "    and the ANSI summary bulletin [transfer.old] (7 summary_ansi_file)",
        "    are one file: the bulletin would overwrite the old log"}},
      {"the old log named like the log, in the log's directory",
       {{6, "NET\\transfer.log"}, {14, "transfer.log"}},
       {"  Warning: the transfer log [NET\\transfer.log] (6 log_file)",
        "    and the old log [NET\\transfer.log] (14 old_log_name in the log's directory)",
        "    are one file: the old log would be the log itself, so a run does not trim the log"}},
      {"the old log named like the scratch file",
       {{14, "SCRATCH.LOG"}},
       {"    are one file: the old log would be the scratch file, so a run does not trim the log"}},
      {"the old log named like the status file",
       {{14, "status.dat"}},
       {"    are one file: a run refuses to trim the log, which would delete the status file"}},
      {"two bulletins with one name, a slash and a backslash",
       {{9, "BULL\\last.txt"}, {10, "BULL/last.txt"}},
       {"  Warning: the ANSI last transfer bulletin [BULL\\last.txt] (9 last_ansi_file)",
        "    are one file: the second bulletin replaces the first"}},
      {"the settings file as a bulletin",
       {{12, "xfersum.cfg"}},
       {"  Warning: the settings file [xfersum.cfg]",
        "    are one file: the bulletin would overwrite the settings file"}},
      {"a second name of the log (a link)",
       {{4, "link.dat"}},
       {"  Warning: the transfer log [transfer.log] (6 log_file)",
        "    and the status file [link.dat] (4 status_file)",
        "    are one file: a run reads the one file for both"}},
      {"two skipped bulletins", {{7, "NUL"}, {8, "nul.asc"}}, {}},
      {"the old log is not compared when nothing is trimmed",
       {{13, "0"}, {14, "transfer.log"}},
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> settings = DemoSettings();
    for (const auto& [position, value] : c.settings) settings[position - 1] = value;
    Board b;
    LayOutBoard(b, settings);
    // The second name gets bytes of its own, so it can be opened and read as a status file, while
    // the next line gives it the log's identity. Cases that do not name link.dat are not affected.
    b.files.files["link.dat"] = b.files.files["status.dat"];
    b.files.same_as["link.dat"] = "transfer.log";
    // When a case moves the log, a copy goes under the new name exactly as the setting spells it,
    // backslash included. Otherwise the report would deal with a log that cannot be found.
    if (settings[5] != "transfer.log") b.files.files[settings[5]] = b.files.files["transfer.log"];
    const std::string out = b.Run({"--check"});
    // With nothing to list, the loop below would check nothing. So a case without warnings must
    // show the sentence that says so and must not show the heading.
    if (c.lines.empty()) {
      EXPECT_TRUE(HasLine(out, "No two settings name the same file.")) << "case: " << c.name << "\n"
                                                                       << out;
      EXPECT_FALSE(HasLine(out, "Warnings")) << "case: " << c.name;
    }
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(HasLine(out, line)) << "case: " << c.name << "\nmissing: " << line << "\n" << out;
    }
    EXPECT_EQ(b.files.changes, 0) << "case: " << c.name;
  }
}


// --- The run foreseen -----------------------------------------------------------

// A text padded with blanks to `width` bytes.
std::string Padded(std::string text, std::size_t width) {
  // resize also cuts a text that is longer than the width, so callers must pass a shorter one to
  // keep it whole. "Last session" has 12 characters and gets 12 blanks for a width of 24, which
  // puts what follows at character 25.
  text.resize(width, ' ');
  return text;
}

// A board whose log counts, at the fixed clock's 5 July 1991: the window
// is 07-02-91 to 07-05-91 and keep_days 7 keeps the days from 06-29-91.
struct CountingBoard {
  // Setting 15 is "N", so the colour file is not read, and LayOut makes none.
  std::vector<std::string> settings = {
      "Mail Traffic", "The Test Board", "TestNet",      "STATUS.DAT",   "CONFS.LST",    "TRANSFER.LOG",
      "SUMMARY.ANS",  "SUMMARY.ASC",    "LASTTRAN.ANS", "LASTTRAN.ASC", "GRAPH.ANS",    "GRAPH.ASC",
      "7",            "TRANSFER.OLD",   "N",            "COLORS.DAT"};
  // These names tie the log to the list: a Messages record counts for a conference only if its
  // name is found here.
  std::vector<std::string> conferences = {"001 GENERAL  General talk", "002 SYSOPS   Sysops only"};
  // Thirteen records. Counted: 12 and 3 OUT on 07-02-91, 5 IN on 07-04-91,
  // 20 OUT on 07-05-91; OLDNEWS is not in the list; the Messages records
  // after the exchange of 06-28-91 and after the poll are not counted.
  std::vector<std::string> log = {
      "Transfer log of 1:234/5",
      Dated("06-28-91", "Export"), Msgs("  4", "GENERAL"),
      Dated("07-02-91", "Export"), Msgs(" 12", "GENERAL"), Msgs("  3", "SYSOPS"),
      Dated("07-04-91", "Import"), Msgs("  5", "GENERAL"), Msgs("  7", "OLDNEWS"),
      Dated("07-05-91", "Export"), Msgs(" 20", "SYSOPS"),
      Dated("07-05-91", "Poll"),   Msgs("  9", "GENERAL"),
  };
  // Characters 25 on of the second field describe the last transfer.
  std::vector<std::string> status = {"TestNet status", Padded("Last session", 24) + "07-05-91 10:15 with 1:234/5"};

  // Only the log is stored under the name its setting gives. The list and the status file keep
  // fixed names, so a case that renames them in the settings gets a name that is not found, which
  // some tests use on purpose.
  void LayOut(Board& b) const {
    b.files.files["xfersum.cfg"] = CrLf(settings);
    // Nine header fields, the empty eighth one included: an empty line is a field too. With one
    // fewer, the first conference would be taken for a header line. The two conferences added
    // below bring the file to 11 fields.
    std::vector<std::string> list = {"The Test Board", "Conference list", "Version 6", "Sysop", "Node",
                                     "Users",          "Opened",          "",          "---"};
    list.insert(list.end(), conferences.begin(), conferences.end());
    b.files.files["CONFS.LST"] = CrLf(list);
    b.files.files[settings[5]] = CrLf(log);
    b.files.files["STATUS.DAT"] = CrLf(status);
  }
};

// Every line of the report on the counting board, as a run reads it.
TEST(CommandLineCheck, ReportOfABoardWhoseRunCompletes) {
  Board b;
  const CountingBoard board;
  board.LayOut(b);
  const std::map<std::string, std::string> before = b.files.files;
  const std::string out = b.Run({"--check"});
  const char* names[] = {
      "title",           "board_name",      "network_name",      "status_file",
      "conference_file", "log_file",        "summary_ansi_file", "summary_ascii_file",
      "last_ansi_file",  "last_ascii_file", "graph_ansi_file",   "graph_ascii_file",
      "keep_days",       "old_log_name",    "use_colour_file",   "colour_file"};
  // The report is put together in full and in order, and the settings are added from the board
  // itself, so only the fixed wording is written out.
  std::vector<std::string> lines = {
      "XFERSUM v1.32 settings check. Values stand between brackets exactly as a",
      "run reads them; control bytes are shown as ^ and a letter (a tab as ^I).", "", "Settings, by position"};
  for (int i = 0; i < 16; ++i) lines.push_back(SettingLine(i + 1, names[i], "[" + board.settings[i] + "]"));
  // The first day counts 12 + 3 = 15 messages OUT, the third 5 IN and the fourth 20 OUT, in total
  // 35 and 5. The 9 after the poll belong to neither direction, and the 7 of OLDNEWS are listed
  // apart. Thirteen records are one heading, 5 dated and 7 Messages records. A trim keeps 10 of
  // 13, which is 76.9 per cent, shown as 76.
  for (const char* line : {
           "", "Files a run reads", "  settings file [xfersum.cfg]", "    exists, 16 fields, lines end in CR LF",
           "  colour file [COLORS.DAT]", "    not read: use_colour_file does not begin with Y",
           "  conference list [CONFS.LST]", "    exists, 11 fields, lines end in CR LF",
           "    the 9 header fields and 2 conferences", "  transfer log [TRANSFER.LOG]",
           "    exists, 13 fields, lines end in CR LF", "  status file [STATUS.DAT]",
           "    exists, 2 fields, lines end in CR LF", "", "What a run does",
           "  colours: the built-in defaults (use_colour_file does not begin with Y)",
           "  conferences: 2 conferences from the conference list",
           "  log: counted, then trimmed to 7 days; the copy is made in [SCRATCH.LOG]",
           "    and the previous log is kept as [TRANSFER.OLD]",
           "  last transfer line: [Last Successful TestNet 07-05-91 10:15 with 1:234/5]",
           "  the ANSI summary bulletin: written to [SUMMARY.ANS]",
           "  the plain summary bulletin: written to [SUMMARY.ASC]",
           "  the ANSI last transfer bulletin: written to [LASTTRAN.ANS]",
           "  the plain last transfer bulletin: written to [LASTTRAN.ASC]",
           "  the ANSI usage graph bulletin: written to [GRAPH.ANS]",
           "  the plain usage graph bulletin: written to [GRAPH.ASC]", "",
           "What the log holds, counted as a run counts it",
           "               exchanges        messages",
           "  day          OUT    IN       OUT    IN",
           "  07-02-91       1     0        15     0",
           "  07-03-91       0     0         0     0",
           "  07-04-91       0     1         0     5",
           "  07-05-91       1     0        20     0",
           "  four days      2     1        35     5",
           "  13 records: 5 dated, 7 Messages records",
           "  Messages records of the four days for conferences not in the list:",
           "    [OLDNEWS ] 1 record, 7 messages",
           // Records 4 to 13, from the exchange of 07-02-91 on.
           "  a trim keeps 10 of the 13 records (76%): from the first of 06-29-91 or later", "",
           "No two settings name the same file.", "", "Outcome: a complete run. --check exits with 0."}) {
    lines.push_back(line);
  }
  // Unlike the tests that look for single lines, this one fails on an extra, missing or misplaced
  // line anywhere in the report.
  EXPECT_EQ(SplitLines(out), lines) << out;
  EXPECT_EQ(b.exit_status, 0);
  EXPECT_EQ(b.files.files, before);
  EXPECT_EQ(b.files.changes, 0);
  EXPECT_TRUE(b.commands.asked.empty());
  // The run lock is not taken either: a check leaves it alone from start to end.
  EXPECT_TRUE(b.run_lock.acquired.empty());
}

// Boards with one mistake each: the lines that name it, the outcome and
// the exit status, which is the one --exit-code would give the run.
TEST(CommandLineCheck, ForeseesHowTheRunEnds) {
  // Chosen to reach the limit exactly: "Last Successful " has 16 characters, the network name 35,
  // then a blank and the description of 28, which makes 80, one too many for 79 columns.
  const std::string network35(35, 'N');
  const std::string description28 = "28 characters of description";
  // Wording shared by several cases. The outcome line says how the run would end, and the line
  // after it gives the status that --check itself returns.
  const std::string stops5 = "Outcome: the run stops with error 5 \"Illegal function call\".";
  const std::string exits1 = "--check exits with 1, as a run with --exit-code would.";
  const std::string not_trimmed = "Outcome: the run ends with the log not trimmed.";
  const std::string complete = "Outcome: a complete run. --check exits with 0.";
  // What the case changes in the board, and in its files once laid out.
  using BoardChange = std::function<void(CountingBoard&)>;
  using FilesChange = std::function<void(testing::MemoryFileSystem&)>;
  // Stand for a board or files left as they are. An empty std::function would throw when called,
  // so the table needs functions that do nothing.
  const BoardChange as_is = [](CountingBoard&) {};
  const FilesChange as_laid_out = [](testing::MemoryFileSystem&) {};
  struct Case {
    const char* name;
    BoardChange board;
    FilesChange files;
    std::vector<std::string> lines;
    int exit_status;
    // The default lets most cases leave this member out; it has to stay last for that. The two
    // that fill it in show that --exit-code changes nothing, whether it stands before --check or
    // after it.
    std::vector<std::string> args = {"--check"};
  };
  // The overflow case puts its record at index 11, between the last export and the poll, so that
  // it is counted at all: after the poll it would be passed over. Its 9E9 is beyond 2147483647,
  // the top of the signed 32-bit range. A log that stays untrimmed lets the bulletins be written
  // but still gives status 1.
  const Case cases[] = {
      {"a complete run", as_is, as_laid_out, {complete}, 0},
      {"the same with --exit-code", as_is, as_laid_out, {complete}, 0, {"--exit-code", "--check"}},
      {"a last-transfer line of 80 characters",
       [&](CountingBoard& c) {
         c.settings[2] = network35;
         // The text is padded to 24 characters so that the description starts at character 25,
         // where the last-transfer line begins to take it over.
         c.status[1] = Padded("Last session", 24) + description28;
       },
       as_laid_out,
       {"  last transfer line: 80 characters, too long to centre in 79 columns:",
        "    [Last Successful " + network35 + " " + description28 + "]",
        "  then it stops at the last transfer line with error 5 \"Illegal function call\"", stops5, exits1},
       1},
      {"the same without --exit-code and after it",
       [&](CountingBoard& c) {
         c.settings[2] = network35;
         c.status[1] = Padded("Last session", 24) + description28;
       },
       as_laid_out,
       {stops5, exits1},
       1,
       {"--check", "--exit-code"}},
      {"a last-transfer line of 79 characters",
       [&](CountingBoard& c) {
         // One letter less brings the line to 16 + 34 + 1 + 28 = 79 characters, which still fits,
         // so the run is foreseen as complete.
         c.settings[2] = network35.substr(1);
         c.status[1] = Padded("Last session", 24) + description28;
       },
       as_laid_out,
       {"  last transfer line: [Last Successful " + network35.substr(1) + " " + description28 + "]", complete},
       0},
      {"a board name of 80 characters",
       [](CountingBoard& c) { c.settings[1] = std::string(80, 'B'); }, as_laid_out,
       {"  A run stops after reading them: error 5 \"Illegal function call\" (the board_name is 80 "
        "bytes or longer and cannot be centred in 79 columns)",
        stops5, exits1},
       1},
      {"a bulletin in a directory that does not exist",
       [](CountingBoard& c) { c.settings[8] = "bull/lasttran.ans"; },
       [](testing::MemoryFileSystem& f) { f.failures["bull/lasttran.ans"] = 76; },
       {"  the plain summary bulletin: written to [SUMMARY.ASC]",
        "  the ANSI last transfer bulletin: [bull/lasttran.ans] cannot be made",
        "    the directory [bull/] does not exist",
        "  then it stops at the ANSI last transfer bulletin with error 76 \"Path not found\"",
        "Outcome: the run stops with error 76 \"Path not found\".", exits1},
       1},
      {"a bulletin that may not be written",
       as_is, [](testing::MemoryFileSystem& f) { f.failures["SUMMARY.ASC"] = 75; },
       {"  the plain summary bulletin: [SUMMARY.ASC] may not be written by this user",
        "  then it stops at the plain summary bulletin with error 75 \"Path/File access error\""},
       1},
      {"a log directory that takes no copy",
       as_is, [](testing::MemoryFileSystem& f) { f.failures["SCRATCH.LOG"] = 75; },
       {"  log: counted, then trimmed to 7 days; the copy is made in [SCRATCH.LOG]",
        "    the log's directory may not be written by this user: no copy can be made there",
        "  then it stops at the scratch file with error 75 \"Path/File access error\""},
       1},
      {"the log named like its copy",
       [](CountingBoard& c) { c.settings[5] = "SCRATCH.LOG"; }, as_laid_out,
       {"    the log itself is named SCRATCH.LOG, the name of its copy",
        "  then it stops at the scratch file with error 55 \"File already open\""},
       1},
      {"the old log named like the conference list",
       [](CountingBoard& c) { c.settings[13] = "CONFS.LST"; }, as_laid_out,
       {"    but a run refuses to trim it: \"Log not trimmed: TRANSFER.LOG -- the old log would be the "
        "file CONFS.LST\"",
        "  the plain usage graph bulletin: written to [GRAPH.ASC]", not_trimmed, exits1},
       1},
      {"a log saved with LF line ends",
       as_is,
       [](testing::MemoryFileSystem& f) {
         std::string lf;
         // Taken from a new board, which holds the same log as this case's own. The temporary
         // lives until the loop ends, because the range refers to a member of it.
         for (const std::string& line : CountingBoard().log) lf += line + "\n";
         // Without CR LF the whole log is a single record. It begins with the heading "Transfer
         // log", whose third character is no dash, so no record is dated, nothing is counted and a
         // trim would keep nothing.
         f.files["TRANSFER.LOG"] = lf;
       },
       {"    exists, 1 field, lines end in LF alone, not CR LF",
        "    but a run refuses to trim it: \"Log not trimmed: TRANSFER.LOG -- the copy would drop lines "
        "of the kept days\"",
        "  Nothing is counted: every count in the bulletins is 0.",
        "  no record of the log is dated (a \"-\" in character 3)",
        "  a trim keeps none of the 1 record: none is dated 06-29-91 or later",
        "  the bytes a trim leaves out hold lines of the kept days (LF line ends, a double", not_trimmed},
       1},
      {"an empty old log name",
       [](CountingBoard& c) { c.settings[13] = ""; }, as_laid_out,
       {"    Warning: old_log_name is empty, so the log cannot be renamed to it: a run", not_trimmed},
       1},
      {"an old log that cannot be made",
       as_is, [](testing::MemoryFileSystem& f) { f.failures["TRANSFER.OLD"] = 76; },
       {"    the old log cannot be made there (error 76 \"Path not found\"): a run shows",
        "    \"Log not trimmed\" and the log stays as it was", not_trimmed},
       1},
      {"a count beyond the 32-bit range",
       [](CountingBoard& c) { c.log.insert(c.log.begin() + 11, Msgs("9E9", "SYSOPS")); }, as_laid_out,
       {"    a count or a total goes beyond the 32-bit range",
        "  then it stops at the transfer log with error 6 \"Overflow\""},
       1},
      {"a status file of one field",
       [](CountingBoard& c) { c.status = {"only"}; }, as_laid_out,
       {"    a run reads the second field: it stops with error 62 \"Input past end of file\"",
        "  then it stops at the status file with error 62 \"Input past end of file\""},
       1},
      {"no trimming",
       [](CountingBoard& c) { c.settings[12] = "0"; }, as_laid_out,
       {"  log: counted, not trimmed (keep_days is 0; a number above 0 trims it)", complete},
       0},
      {"the log's columns one further on",
       [](CountingBoard& c) {
         for (std::string& record : c.log) {
           // Only dated records have a dash as third character. The blank goes in after character
           // 20, so the date stays in place while "Export" and "Import" leave characters 26 to 31.
           // Of the five dated records one is older than the four days, which leaves the 4 that
           // the report names.
           if (record[2] == '-') record.insert(20, " ");
         }
       },
       as_laid_out,
       {"  four days      0     0         0     0", "  Nothing is counted: every count in the bulletins is 0.",
        "  4 records are dated with a day of the four days, none with \"Export\" or",
        "  \"Import\" in characters 26 to 31: check the log's columns", complete},
       0},
  };
  for (const Case& c : cases) {
    Board b;
    CountingBoard board;
    // The order matters: the board is changed before it is laid out, and the files after that,
    // since LayOut would overwrite them.
    c.board(board);
    board.LayOut(b);
    c.files(b.files);
    // Taken after the case's own changes, so the comparison below sees only what the check did.
    const std::map<std::string, std::string> before = b.files.files;
    const std::string out = b.Run(c.args);
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(HasLine(out, line)) << "case: " << c.name << "\nmissing: " << line << "\n" << out;
    }
    // The check has a status of its own: 1 where the run would stop or leave the log untrimmed,
    // even without --exit-code, whereas a plain run without that option gives 0.
    EXPECT_EQ(b.exit_status, c.exit_status) << "case: " << c.name;
    EXPECT_EQ(b.files.files, before) << "case: " << c.name;
    EXPECT_EQ(b.files.changes, 0) << "case: " << c.name;
    EXPECT_TRUE(b.commands.asked.empty()) << "case: " << c.name;
    EXPECT_TRUE(b.run_lock.acquired.empty()) << "case: " << c.name;
  }
}

// A name that is not found: the name in another letter case that is, a
// drive letter where names have none, a directory that is missing.
TEST(CommandLineCheck, NamesThatAreNotFound) {
  using BoardChange = std::function<void(CountingBoard&)>;
  using FilesChange = std::function<void(testing::MemoryFileSystem&)>;
  struct Case {
    const char* name;
    BoardChange board;
    FilesChange files;
    std::vector<std::string> lines;
  };
  // For the list, the setting is in small letters while LayOut stores CONFS.LST, so only a name in
  // another letter case exists. The logs are stored under their new names, and it is the failure
  // 76 set for them that keeps them from being opened. The hint about drive letters comes both
  // with error 76 and with a file that is merely not found.
  const Case cases[] = {
      {"the list in another letter case",
       [](CountingBoard& c) { c.settings[4] = "confs.lst"; },
       [](testing::MemoryFileSystem&) {},
       {"  conference list [confs.lst]", "    does not exist; [CONFS.LST] does: letter case counts here",
        "  then it stops at the conference list with error 53 \"File not found\""}},
      {"the settings file in capitals",
       [](CountingBoard&) {},
       [](testing::MemoryFileSystem& f) {
         // Copied before the old name is removed; the other way round, the index operator would
         // create an empty file to copy from.
         f.files["XFERSUM.CFG"] = f.files["xfersum.cfg"];
         f.files.erase("xfersum.cfg");
       },
       {"  xfersum.cfg cannot be read: error 53 \"File not found\"",
        "    does not exist; [XFERSUM.CFG] does: letter case counts here",
        "Outcome: the run stops with error 53 \"File not found\"."}},
      {"a log on a drive letter",
       [](CountingBoard& c) { c.settings[5] = "C:\\NET\\TRANSFER.LOG"; },
       [](testing::MemoryFileSystem& f) { f.failures["C:\\NET\\TRANSFER.LOG"] = 76; },
       {"    cannot be opened: error 76 \"Path not found\"",
        "    drive letters mean nothing here: name the file from the board's directory",
        "    or by an absolute path",
        "  then it stops at the transfer log with error 76 \"Path not found\""}},
      {"a status file on a drive letter, not found",
       [](CountingBoard& c) { c.settings[3] = "C:STATUS.DAT"; },
       [](testing::MemoryFileSystem&) {},
       {"  status file [C:STATUS.DAT]", "    does not exist",
        "    drive letters mean nothing here: name the file from the board's directory"}},
      {"a log in a directory that is missing",
       [](CountingBoard& c) { c.settings[5] = "NET\\TRANSFER.LOG"; },
       [](testing::MemoryFileSystem& f) { f.failures["NET\\TRANSFER.LOG"] = 76; },
       {"    cannot be opened: error 76 \"Path not found\"", "    the directory [NET\\] does not exist"}},
  };
  for (const Case& c : cases) {
    Board b;
    CountingBoard board;
    c.board(board);
    board.LayOut(b);
    c.files(b.files);
    const std::string out = b.Run({"--check"});
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(HasLine(out, line)) << "case: " << c.name << "\nmissing: " << line << "\n" << out;
    }
    // One expectation for the whole table, since in each case the name that is not found stops the
    // run.
    EXPECT_EQ(b.exit_status, 1) << "case: " << c.name;
  }
  // Where names take drive letters, a name with one is a name like any other.
  Board b;
  // The same setting as in the table, but on a host whose names take drive letters. The hint would
  // be misleading there, so its words must not appear anywhere in the report.
  b.files.drive_letters = true;
  CountingBoard board;
  board.settings[3] = "C:STATUS.DAT";
  board.LayOut(b);
  const std::string out = b.Run({"--check"});
  EXPECT_EQ(out.find("drive letters"), std::string::npos) << out;
}

// Beneath a setting, the line it was read from, where that is not the
// value alone on the line of its position.
TEST(CommandLineCheck, SettingsBesideTheirLinesAsWritten) {
  // The notes are set in by 24 blanks, so that they stand under the values, which SettingLine
  // starts in column 25.
  const std::string indent(24, ' ');
  std::vector<std::string> days = CountingBoard().settings;
  days[12] = "7 days";
  std::vector<std::string> comma = CountingBoard().settings;
  comma[0] = "My BBS, Inc.";
  std::vector<std::string> quoted = CountingBoard().settings;
  // Quotes alone bring no note, since the value still comes whole from the line of its own
  // position.
  quoted[0] = "\"My BBS, Inc.\"";
  std::vector<std::string> sign = CountingBoard().settings;
  // The number read is 7, but the line says +7. That difference is enough for a note, although no
  // position has moved.
  sign[12] = "+7";
  std::vector<std::string> blanks = CountingBoard().settings;
  // Blanks around the value are dropped on reading and bring no note: the line of setting 3 must
  // follow directly.
  blanks[1] = "  The Test Board  ";
  // Saved with LF line ends, the file is one field, which the reader
  // takes without its LF bytes.
  std::string lf;
  // The sixteen lines run together as the value of setting 1. Its note still shows only the first
  // line as saved, without the ones joined to it.
  std::string joined;
  for (const std::string& s : CountingBoard().settings) {
    lf += s + "\n";
    joined += s;
  }
  struct Case {
    const char* name;
    std::string file;
    // They must follow one another in the report without a gap. That is how a case shows that no
    // note stands beneath a setting.
    std::vector<std::string> lines;  // the lines from the first one on
  };
  const Case cases[] = {
      {"a word after the number of days",
       CrLf(days),
       {SettingLine(12, "graph_ascii_file", "[GRAPH.ASC]"), SettingLine(13, "keep_days", "[7]"),
        indent + "as written on line 13: [7 days]", SettingLine(14, "old_log_name", "[days]"),
        indent + "as written on line 13: [7 days]", SettingLine(15, "use_colour_file", "[TRANSFER.OLD]"),
        indent + "as written on line 14: [TRANSFER.OLD]", SettingLine(16, "colour_file", "[N]"),
        indent + "as written on line 15: [N]"}},
      {"an unquoted comma",
       CrLf(comma),
       {SettingLine(1, "title", "[My BBS]"), indent + "as written on line 1: [My BBS, Inc.]",
        SettingLine(2, "board_name", "[Inc.]"), indent + "as written on line 1: [My BBS, Inc.]",
        SettingLine(3, "network_name", "[The Test Board]"), indent + "as written on line 2: [The Test Board]"}},
      {"a value between quotes", CrLf(quoted), {SettingLine(1, "title", "[My BBS, Inc.]"),
                                                SettingLine(2, "board_name", "[The Test Board]")}},
      {"a sign before the number",
       CrLf(sign),
       {SettingLine(13, "keep_days", "[7]"), indent + "as written on line 13: [+7]",
        SettingLine(14, "old_log_name", "[TRANSFER.OLD]")}},
      {"blanks around a value", CrLf(blanks), {SettingLine(2, "board_name", "[The Test Board]"),
                                               SettingLine(3, "network_name", "[TestNet]")}},
      {"LF line ends",
       lf,
       {SettingLine(1, "title", "[" + joined + "]"),
        indent + "as written on line 1: [Mail Traffic]",
        SettingLine(2, "board_name", "-- a run stops here: error 62 \"Input past end of file\"")}},
  };
  for (const Case& c : cases) {
    Board b;
    // The temporary board may go at once, because LayOut copies its texts into the files of b. The
    // settings file it wrote is replaced on the next line.
    CountingBoard().LayOut(b);
    b.files.files["xfersum.cfg"] = c.file;
    const std::vector<std::string> out = SplitLines(b.Run({"--check"}));
    const auto first = std::find(out.begin(), out.end(), c.lines.front());
    // Fatal, because the slice below starts at this place; with nothing found it would compare an
    // empty list and hide which line was not there.
    ASSERT_NE(first, out.end()) << "case: " << c.name << "\n" << c.lines.front();
    // The number of report lines from the first match to the end. The smaller of it and the
    // expected count limits the slice, so a report that ends early gives a plain mismatch instead
    // of a read past the end.
    const auto shown = static_cast<std::size_t>(out.end() - first);
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(std::min(shown, c.lines.size()))),
              c.lines)
        << "case: " << c.name;
  }
}

}  // namespace
}  // namespace xfersum
