// The driver and the settings: start-up, banner, stop report, settings.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>

#include "base/run_error.h"
#include "bulletin/startup_strings.h"
#include "driver/driver.h"
#include "driver/program_state.h"
#include "driver/settings.h"
#include "fakes.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::ConferenceList;
using testing::CrLf;
using testing::FakeHost;

// The board of these tests: every bulletin written, the log trimmed to
// seven days.
Settings DriverBoard() {
  // Three texts go in by hand because the tests look for them by value: the title, board name and
  // network name are settings one to three. The input file names that the tests expect, such as
  // confs.lst, come from BoardSettings.
  Settings s = testing::BoardSettings("My Board Stats", "The Board", "NetMail");
  testing::NameBulletins(s, {"sum.ans", "sum.asc", "last.ans", "last.asc", "graph.ans", "graph.asc"});
  s.keep_days = 7;
  return s;
}

// Its settings file, with the lines of the title and of keep_days as given.
std::string SettingsFile(const std::string& title = "My Board Stats", const std::string& keep_days = "7") {
  // The lines are positional, so replacing one leaves the other fifteen in place. Index 12 is the
  // thirteenth setting: three names, three input files and six bulletins come before keep_days.
  // Title and count go in as raw text, so a caller can pass quotes, commas or words that a
  // Settings value could not hold.
  std::vector<std::string> lines = testing::SettingsLines(DriverBoard());
  lines[0] = title;
  lines[12] = keep_days;
  return CrLf(lines);
}

// The stop report of a run-time error: the message and the location suffix.
std::string StopPattern(const std::string& message) { return "\r\n" + testing::StopLine(message); }

TEST(StartupStrings, ExactBytes) {
  // These strings are output layout, so one blank more or less shifts a column. Whole literals are
  // compared, and long runs are built by count, where a miscount would be hard to see.
  StartupStrings s = BuildStartupStrings();
  EXPECT_EQ(s.CSI, "\x1b[");
  EXPECT_EQ(s.AnsiClearScreen, "\x1b[2J");
  EXPECT_EQ(s.AnsiReset, "\x1b[0m");
  EXPECT_EQ(s.SummaryTemplates[1], std::string(79, '='));
  EXPECT_EQ(s.SummaryTemplates[2],
            "                        SUMMARY OF TRANSFERRED MESSAGES                        ");
  EXPECT_EQ(s.SummaryTemplates[3], std::string(79, '-'));
  EXPECT_EQ(s.SummaryTemplates[4],
            "Conference      \\      \\     \\      \\     \\      \\     \\      \\  || 4 DAY TOTAL");
  EXPECT_EQ(s.SummaryTemplates[5],
            "                OUT  IN      OUT  IN      OUT  IN      OUT  IN   ||   OUT  IN  ");
  EXPECT_EQ(s.SummaryTemplates[6], std::string(79, '-'));
  EXPECT_EQ(s.SummaryTemplates[7], "\\          \\");
  // A row's parts must add up to the width of the headings: 12 bytes of name field (template 7),
  // 54 of daily columns (8) and 13 of totals (9) make 79.
  EXPECT_EQ(s.SummaryTemplates[8], "|  #### ####  | #### ####  | #### ####  | #### ####  |");
  EXPECT_EQ(s.SummaryTemplates[9], "| ####  #### ");
  EXPECT_EQ(s.SummaryTemplates[10], s.SummaryTemplates[7]);
  EXPECT_EQ(s.SummaryTemplates[11], s.SummaryTemplates[8]);
  // The second field has five places here against four in template 9. It takes one of the two
  // blanks between the fields, so the width stays 13.
  EXPECT_EQ(s.SummaryTemplates[12], "| #### ##### ");
  for (int k : {1, 2, 3, 4, 5, 6}) EXPECT_EQ(s.SummaryTemplates[k].size(), 79u) << k;
  EXPECT_EQ(s.SummaryTemplates[8].size(), 54u);
  EXPECT_EQ(s.ReceivedLabelText, "Daily total messages received: ");
  EXPECT_EQ(s.SentLabelText, "Daily total messages sent    : ");
  EXPECT_EQ(s.GraphIndent, std::string(22, ' '));
  // 26 blanks, 26 bytes of text and 27 blanks fill the same 79 columns; the odd blank goes to the
  // right.
  EXPECT_EQ(s.GraphTitleLine, std::string(26, ' ') + "Message Transfer Graph for" +
                                  std::string(27, ' '));
  EXPECT_EQ(s.PercentTemplate, "###.#% ");
}

TEST(Settings, SixteenPositionalFields) {
  FakeHost fake;
  // Two things must not matter: the blanks around the title, which are dropped, and a line after
  // the sixteenth setting.
  fake.files.files["xfersum.cfg"] = SettingsFile("  Stats  ") + "a seventeenth line\r\n";
  ProgramState state(fake.host);
  ReadSettings(state);
  const Settings& s = state.settings;
  EXPECT_EQ(s.title, "Stats");
  EXPECT_EQ(s.board_name, "The Board");
  EXPECT_EQ(s.network_name, "NetMail");
  EXPECT_EQ(s.status_file, "status.dat");
  EXPECT_EQ(s.conference_file, "confs.lst");
  EXPECT_EQ(s.log_file, "transfer.log");
  EXPECT_EQ(s.summary_ansi_file, "sum.ans");
  EXPECT_EQ(s.summary_ascii_file, "sum.asc");
  EXPECT_EQ(s.last_ansi_file, "last.ans");
  EXPECT_EQ(s.last_ascii_file, "last.asc");
  EXPECT_EQ(s.graph_ansi_file, "graph.ans");
  EXPECT_EQ(s.graph_ascii_file, "graph.asc");
  EXPECT_EQ(s.keep_days, 7);
  EXPECT_EQ(s.old_log_name, "transfer.old");
  EXPECT_EQ(s.use_colour_file, "N");
  EXPECT_EQ(s.colour_file, "colors.dat");
  // The pads are worked out from the trimmed texts: "Stats" has 5 bytes, (79 - 5) / 2 = 37, and
  // "The Board" has 9, (79 - 9) / 2 = 35.
  EXPECT_EQ(state.TitlePad, std::string(37, ' '));
  EXPECT_EQ(state.BoardNamePad, std::string(35, ' '));
  // Channel 1 has to be free again once the settings are read.
  EXPECT_FALSE(state.channels.IsOpen(1));
}

TEST(Settings, FieldsShiftWhereTheFileSaysSo) {
  // The first two strings are raw lines for the file; the rest are the values expected after
  // parsing. They differ because a comma, or a blank after a number, ends a field in the middle of
  // a line.
  struct Case {
    const char* name;
    std::string title_line;
    std::string keep_days_line;
    std::string title, board_name, network_name;
    int keep_days;
    std::string old_log_name;
  };
  // In the first case the extra field also pushes the "7" of the keep_days line into old_log_name.
  // In the third, the number ends at the blank and "days" is taken as the next setting.
  const Case cases[] = {
      // Every later setting moves up one: graph.asc becomes keep_days (0).
      {"unquoted comma splits the title", "My BBS, Inc.", "7", "My BBS", "Inc.", "The Board", 0,
       "7"},
      {"quoted title is whole", "\"My BBS, Inc.\"", "7", "My BBS, Inc.", "The Board", "NetMail",
       7, "transfer.old"},
      {"7 days moves days into place 14", "T", "7 days", "T", "The Board", "NetMail", 7, "days"},
      {"negative keeps the log whole", "T", "-1", "T", "The Board", "NetMail", -1,
       "transfer.old"},
      {"a word reads as 0", "T", "seven", "T", "The Board", "NetMail", 0, "transfer.old"},
  };
  for (const Case& c : cases) {
    FakeHost fake;
    fake.files.files["xfersum.cfg"] = SettingsFile(c.title_line, c.keep_days_line);
    ProgramState state(fake.host);
    ReadSettings(state);
    EXPECT_EQ(state.settings.title, c.title) << "case: " << c.name;
    EXPECT_EQ(state.settings.board_name, c.board_name) << "case: " << c.name;
    EXPECT_EQ(state.settings.network_name, c.network_name) << "case: " << c.name;
    EXPECT_EQ(state.settings.keep_days, c.keep_days) << "case: " << c.name;
    EXPECT_EQ(state.settings.old_log_name, c.old_log_name) << "case: " << c.name;
  }
}

TEST(Settings, CentringPads) {
  // The pad is (79 - length) / 2 rounded down, so an odd and an even length can share one: 30
  // gives 49 / 2 = 24, and 31 gives 48 / 2 = 24.
  const std::pair<int, int> cases[] = {{0, 39}, {1, 39}, {2, 38}, {3, 38}, {5, 37},
                                       {30, 24}, {31, 24}, {78, 0}, {79, 0}};
  for (auto [length, blanks] : cases) {
    EXPECT_EQ(CentringPad(std::string(length, 'x')), std::string(blanks, ' '))
        << "length " << length;
  }
  // At 80 the room is -1, and integer division would turn -1 / 2 into 0, a pad that looks valid.
  // The text must be refused with an error instead.
  try {
    CentringPad(std::string(80, 'x'));
    ADD_FAILURE() << "an 80-byte text cannot be centred";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), error::IllegalFunctionCall);
  }
}

// A whole run on the fakes stopped by a settings error: the banner is not
// written, the stop report shows the message, the run does not wait.
TEST(Driver, SettingsErrorsStopBeforeTheBanner) {
  struct Case {
    const char* name;
    // nullopt means that the file does not exist, which is a different failure from a file that is
    // too short.
    std::optional<std::string> settings;
    std::string message;
  };
  // Cutting from the last setting to the end also drops its line end, so the file stops after the
  // fifteenth line and the sixteenth read finds nothing.
  std::string fifteen = SettingsFile();
  fifteen.erase(fifteen.rfind("colors.dat"));
  // The substr(16) drops the first line, the 14 bytes of "My Board Stats" with CR LF. The old
  // board name then slides into the network name and later settings move up one; graph.asc reads
  // as 0 for keep_days, so only the 80-byte name can fail. 40000 is a well-formed number, so it
  // overflows where a word would read as 0.
  const Case cases[] = {
      {"no settings file", std::nullopt, "File not found"},
      {"fifteen settings", fifteen, "Input past end of file"},
      {"80-byte title", SettingsFile(std::string(80, 'T')), "Illegal function call"},
      {"keep_days of 40000", SettingsFile("T", "40000"), "Overflow"},
      {"80-byte board name", CrLf({"T", std::string(80, 'B')}) + SettingsFile().substr(16),
       "Illegal function call"},
  };
  for (const Case& c : cases) {
    FakeHost fake;
    if (c.settings) fake.files.files["xfersum.cfg"] = *c.settings;
    RunProgram(fake.host);
    // regex_match must cover the whole output, so a banner or any other text before the stop
    // report fails the case.
    EXPECT_TRUE(std::regex_match(fake.console.out, std::regex(StopPattern(c.message))))
        << "case: " << c.name << "\n" << fake.console.out;
    EXPECT_EQ(fake.console.key_waits, 0) << "case: " << c.name;
  }
}

TEST(Driver, KeyPromptOnlyWhenInteractive) {
  // With no files at all the run stops at its first opening, the shortest way to a stop report.
  FakeHost fake;
  fake.console.terminal = true;
  fake.console.interactive = true;
  RunProgram(fake.host);
  EXPECT_TRUE(std::regex_match(
      fake.console.out,
      std::regex("<CLS>" + StopPattern("File not found") + "\r\nHit any key to return to system\r\n")))
      << fake.console.out;
  EXPECT_EQ(fake.console.key_waits, 1);
}

// The banner, then every phase in the order of the phase table, then the
// done line.
TEST(Driver, BannerComesBeforeThePhases) {
  FakeHost fake;
  fake.files.files["xfersum.cfg"] = SettingsFile();
  // An empty list and an empty log still take the run through every phase, with counts of zero.
  fake.files.files["confs.lst"] = ConferenceList({});
  fake.files.files["transfer.log"] = "";
  fake.files.files["status.dat"] = CrLf({"x", "y"});
  RunProgram(fake.host);
  const Settings s = DriverBoard();
  // The three zeros are the conferences, the messages out and the messages in.
  EXPECT_EQ(fake.console.out, testing::CompleteRun(s, 0, 0, 0, testing::TrimmedLine(s)));
}

}  // namespace
}  // namespace xfersum

namespace xfersum {
namespace {

TEST(RunErrorMessages, TableAndUnprintable) {
  // 0, 1 and 99 have no text of their own and share the fallback message.
  const std::pair<int, const char*> cases[] = {
      {5, "Illegal function call"},   {6, "Overflow"},
      {7, "Out of memory"},           {9, "Subscript out of range"},
      {14, "Out of string space"},    {52, "Bad file name or number"},
      {53, "File not found"},         {54, "Bad file mode"},
      {55, "File already open"},      {57, "Device I/O error"},
      {61, "Disk full"},              {62, "Input past end of file"},
      {64, "Bad file name"},          {67, "Too many files"},
      {70, "Permission denied"},      {71, "Disk not ready"},
      {72, "Disk-media error"},       {75, "Path/File access error"},
      {76, "Path not found"},         {1, "Unprintable error"},
      {99, "Unprintable error"},      {0, "Unprintable error"},
  };
  for (auto [number, message] : cases) {
    EXPECT_STREQ(RunErrorMessage(number), message) << number;
  }
}

// A failure while a bulletin is being written: the stop report closes the
// channel, so what was written before the failure reaches the file. A
// negative four-day total gives a negative ANSI OUT bar, error 5.
TEST(Driver, StopReportWritesOutBufferedBulletin) {
  FakeHost fake;
  fake.files.files = testing::NegativeCountBoard();
  RunProgram(fake.host);
  // A search, since the output of the earlier phases comes first; the $ asks for the stop report
  // to be the last thing written.
  EXPECT_TRUE(std::regex_search(fake.console.out,
                                std::regex("Printing Usage Graphs          " +
                                           StopPattern("Illegal function call") + "$")))
      << fake.console.out;
  // The fake file gets bytes only when a channel hands them to Write, and its Close does nothing.
  // Text still sitting in a channel's buffer would be missing here.
  const std::string& graph = fake.files.files["graph.ans"];
  // Four bytes of clear-screen sequence and CR LF make the six compared.
  EXPECT_EQ(graph.substr(0, 6), "\x1b[2J\r\n");
  EXPECT_NE(graph.find("Conference "), std::string::npos) << graph;
}

TEST(Driver, NoKeyPromptWhenOnlyTheOutputIsATerminal) {
  // The two flags are separate: a terminal for output brings the <CLS> marker, while the prompt
  // and the wait depend on interactive. This is the case of a screen with redirected input.
  FakeHost fake;
  fake.console.terminal = true;
  fake.console.interactive = false;
  RunProgram(fake.host);
  EXPECT_TRUE(std::regex_match(fake.console.out, std::regex("<CLS>" + StopPattern("File not found"))))
      << fake.console.out;
  EXPECT_EQ(fake.console.key_waits, 0);
}

}  // namespace
}  // namespace xfersum

namespace xfersum {
namespace {

// The address tells failures apart: different failures in one phase (the
// settings: the file missing, too short, a number out of range), and the
// same failing operation in two phases (opening a missing file: the
// settings file, the conference list) each show an address of their own.
TEST(Driver, StopAddressTellsFailuresApart) {
  struct Case {
    const char* name;
    std::optional<std::string> settings;
  };
  std::string fifteen = SettingsFile();
  fifteen.erase(fifteen.rfind("colors.dat"));
  // The first and last cases both end in "File not found", so their message alone could not tell
  // them apart.
  const Case cases[] = {
      {"no settings file", std::nullopt},
      {"fifteen settings", fifteen},
      {"keep_days of 40000", SettingsFile("T", "40000")},
      {"no conference list", SettingsFile()},
  };
  std::map<std::string, std::string> seen;  // address -> case
  for (const Case& c : cases) {
    FakeHost fake;
    if (c.settings) fake.files.files["xfersum.cfg"] = *c.settings;
    RunProgram(fake.host);
    std::smatch address;
    // ASSERT rather than EXPECT, because without a match there is no address to record below.
    ASSERT_TRUE(std::regex_search(fake.console.out, address, std::regex("at address ([0-9A-F]{4}:[0-9A-F]{4})")))
        << "case: " << c.name << "\n" << fake.console.out;
    // emplace keeps the entry already there, so on a clash `at` still names the earlier case with
    // the same address.
    const auto [at, added] = seen.emplace(address[1], c.name);
    EXPECT_TRUE(added) << "case: " << c.name << " shows the address of " << at->second;
  }
}

}  // namespace
}  // namespace xfersum
