// Counting the traffic of a whole board: the built program run under
// faketime on 5 July 1991 (window 07-02-91 to 07-05-91), and the same board
// through the counting phases in memory, where every count is checked per
// conference and category.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "driver/phases.h"
#include "driver/program_state.h"
#include "driver/settings.h"
#include "fakes.h"
#include "log/conference_table.h"
#include "log/last_transfer.h"
#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::BoardSettings;
using testing::ConferenceList;
using testing::CrLf;
using testing::Dated;
using testing::Msgs;

// The board's settings: the bulletins go to the NUL device, which the
// bulletin phases leave alone, and the log is not trimmed.
const Settings kFixtureSettings = BoardSettings();

// The board's files.
std::map<std::string, std::string> FixtureBoard() {
  std::map<std::string, std::string> files;
  files["xfersum.cfg"] = testing::SettingsFile(kFixtureSettings);
  files["confs.lst"] = ConferenceList({
      "001 GENERAL  General chat",    // 1
      "002 SYSOPS   Sysop area",      // 2
      "003 NETMAIL  Net mail",        // 3
      "004 FORSALE  Buy and sell",    // 4
      "005 Tech     Technical help",  // 5: lower case kept
      "006 ADS",                      // 6: a short name, never counted
  });
  files["transfer.log"] = CrLf({
      "Transfer log of The Test Board",
      Dated("06-30-91", "Export"),  // before the window
      Msgs(" 50", "GENERAL "),
      Dated("07-01-91", "Import"),  // the day before the window
      Msgs("  7", "SYSOPS  "),
      "Session ended",
      Dated("07-02-91", "Export"),  // category 1
      Msgs(" 10", "GENERAL "),
      Msgs("  2", "SYSOPS  "),
      Msgs("  1", "Tech    "),
      "Session ended",
      Dated("07-02-91", "Import"),  // category 2, out of list order
      Msgs("  3", "NETMAIL "),
      Msgs(" 20", "GENERAL "),
      Msgs("  4", "UNKNOWN "),
      Msgs("  5", "FORSALE "),
      "Session ended",
      Dated("07-03-91", "Export"),  // category 3: blanks, letters, a minus
      Msgs("7  ", "SYSOPS  "),
      Msgs("abc", "GENERAL "),
      Msgs("-5 ", "NETMAIL "),
      "Session ended",
      Dated("07-04-91", "Import"),  // category 6
      Msgs("1 2", "GENERAL "),
      Dated("07-05-91", "Export"),  // right after the block: category 7
      Msgs("  8", "SYSOPS  "),
      "Session ended",
      Dated("07-05-91", "Import"),  // category 8
      Msgs("  9", "Tech    "),
      Msgs(" 30", "GENERAL "),
      "Session ended",
      Dated("07-05-91", "Polled"),  // neither word: category 0
      Msgs(" 99", "GENERAL "),
      "Session ended",
      Dated("07-05-91", "Export"),  // category 7
      Msgs("  2", "ADS"),
      Msgs("  6", "FORSALE "),
      Msgs(" 11", "GENERAL "),
  });
  files["status.dat"] = CrLf({"Status of TestNet", "Last transfer completed:07-05-91 21:55:10 OK"});
  return files;
}

// The counts of the log above, by conference (1 to 6) and category.
const std::array<std::array<std::int32_t, 9>, 7> kExpectedCounts = {{
    {},                                      // row 0
    {0, 10, 20, 0, 0, 0, 12, 11, 30},       // GENERAL
    {0, 2, 0, 7, 0, 0, 0, 8, 0},            // SYSOPS
    {0, 0, 3, -5, 0, 0, 0, 0, 0},           // NETMAIL
    {0, 0, 5, 0, 0, 0, 0, 6, 0},            // FORSALE
    {0, 1, 0, 0, 0, 0, 0, 0, 9},            // Tech
    {},                                      // ADS
}};

// The console lines of the conference and scan phases for this board; the
// last-transfer phase writes nothing.
const std::string kCountingLines =
    testing::ConferenceLines(kFixtureSettings, 6) + testing::ScanLines(kFixtureSettings, 40, 79);

TEST(CountingProgram, RunOnAFixtureBoardPrintsCountsNamesAndTotals) {
  testing::TempDir dir;
  for (const auto& [name, bytes] : FixtureBoard()) testing::WriteFile(dir / name, bytes);
  const testing::RunResult run = testing::RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.console, testing::CompleteRun(kFixtureSettings, 6, 40, 79));
  // keep_days 0: the log is left as it was.
  EXPECT_EQ(testing::ReadFile(dir / "transfer.log"), FixtureBoard()["transfer.log"]);
}

// ---------------------------------------------- every dated line counts

// One exchange of a log: its dated line and the lines after it.
using Exchange = std::vector<std::string>;
// Counts by conference (GENERAL, SYSOPS, NETMAIL) and category 1 to 8.
using Counts = std::array<std::array<std::int32_t, 9>, 4>;

const std::vector<std::string> kExchangeConferences = {"GENERAL ", "SYSOPS  ", "NETMAIL "};

// The settings of a board whose only bulletin is the plain summary.
Settings ExchangeSettings(int keep_days) {
  Settings s = BoardSettings();
  s.summary_ascii_file = "summary.asc";
  s.keep_days = static_cast<std::int16_t>(keep_days);
  return s;
}

// That board, with the log `transfer.log` as given.
void LayExchangeBoard(const testing::TempDir& dir, const std::string& log, int keep_days) {
  testing::WriteFile(dir / "xfersum.cfg", testing::SettingsFile(ExchangeSettings(keep_days)));
  testing::WriteFile(dir / "confs.lst",
                     ConferenceList({"001 GENERAL  chat", "002 SYSOPS   sysops", "003 NETMAIL  mail"}));
  testing::WriteFile(dir / "status.dat", CrLf({"Status", "Last transfer completed:07-05-91 21:55:10 OK"}));
  testing::WriteFile(dir / "transfer.log", log);
}

// A log line as a record: without the blanks and tabs it begins with and
// the blanks it ends with.
std::string RecordOf(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::string record = line.substr(first);
  while (!record.empty() && record.back() == ' ') record.pop_back();
  return record;
}

// The trimmed log by the copy rules: every record from the first dated
// record of a kept day on, each behind the blanks of its kind and ended
// by CR LF. (No record of these logs repeats a counted Messages record,
// so none is left out as a repeat.)
std::string TrimmedByTheRules(const std::vector<std::string>& lines, const std::set<std::string>& kept_days) {
  std::string out;
  bool copying = false;
  for (const std::string& line : lines) {
    const std::string record = RecordOf(line);
    const bool dated = record.size() >= 3 && record[2] == '-';
    if (!copying && dated && kept_days.count(record.substr(0, 8)) != 0) copying = true;
    if (!copying) continue;
    std::size_t indent = 0;
    if (record.find("sent to") != std::string::npos || record.find("requested from") != std::string::npos) {
      indent = 7;
    } else if (record.rfind("Messages", 0) == 0 || record.rfind("File Received", 0) == 0 ||
               record.rfind("ERROR :", 0) == 0) {
      indent = 6;
    }
    out += std::string(indent, ' ') + record + "\r\n";
  }
  return out;
}

// A conference row of the plain summary: the name in 12 columns, the eight
// counts in the fields of "|  #### ####  | #### ####  | ... |" and the two
// totals in those of "| ####  #### ".
std::string SummaryRowOf(const std::string& name, const std::array<std::int32_t, 9>& c) {
  char counts[128];
  std::snprintf(counts, sizeof counts, "|  %4d %4d  | %4d %4d  | %4d %4d  | %4d %4d  |", c[1], c[2], c[3], c[4],
                c[5], c[6], c[7], c[8]);
  char totals[32];
  std::snprintf(totals, sizeof totals, "| %4d  %4d ", c[1] + c[3] + c[5] + c[7], c[2] + c[4] + c[6] + c[8]);
  return name + std::string(12 - name.size(), ' ') + counts + totals + "\r\n";
}

// Every dated line starts an exchange, also when it follows a block of
// counted Messages lines directly: its own category counts the lines after
// it. Each log is run as it stands and with a line that is not dated
// between its exchanges, which changes no count; at keep_days 0 the log
// stays, at keep_days 3 (07-03-91 to 07-05-91 kept) it is trimmed to what
// the copy rules give.
TEST(CountingProgram, EveryDatedLineStartsAnExchange) {
  const std::string header = "Transfer log of 1:234/5";
  struct Case {
    const char* name;
    std::vector<Exchange> exchanges;
    std::string between;  // the line put between exchanges in the second run
    Counts counts;        // rows 1 to 3; category 2k - 1 OUT, 2k IN of window day k
  };
  const Case cases[] = {
      {"an export block, then an import directly after it",
       {{Dated("07-04-91", "Export"), Msgs(" 12", "GENERAL "), Msgs("  3", "SYSOPS  ")},
        {Dated("07-04-91", "Import"), Msgs("  4", "GENERAL "), Msgs("  9", "NETMAIL "),
         "  File Received 0704B.PKT 12345 bytes"},
        {Dated("07-05-91", "Export"), Msgs("  1", "SYSOPS  "), "       Packet 0705A.PKT sent to 1:234/5"}},
       "       Packet 0704A.PKT sent to 1:234/5",
       {{{}, {0, 0, 0, 0, 0, 12, 4, 0, 0}, {0, 0, 0, 0, 0, 3, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 9, 0, 0}}}},
      {"an import block, then a dated purge with Messages lines of its own",
       {{Dated("07-02-91", "Export"), Msgs("  5", "GENERAL ")},
        {Dated("07-03-91", "Import"), Msgs("  6", "SYSOPS  "), Msgs(" 11", "NETMAIL ")},
        {Dated("07-03-91", "Purge"), Msgs(" 50", "GENERAL "), Msgs(" 20", "NETMAIL "), "Purge done"},
        {Dated("07-05-91", "Import"), Msgs("  2", "GENERAL ")}},
       "ERROR : carrier lost  ",
       {{{}, {0, 5, 0, 0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 6, 0, 0, 0, 0}, {0, 0, 0, 0, 11, 0, 0, 0, 0}}}},
      {"a dated line of another day right after a block",
       {{Dated("07-02-91", "Export"), Msgs("  7", "GENERAL ")},
        {Dated("07-03-91", "Import"), Msgs("  5", "SYSOPS  ")},
        {Dated("06-28-91", "Export"), Msgs(" 30", "NETMAIL ")},
        {Dated("07-05-91", "Export"), Msgs("  8", "NETMAIL "), Msgs(" 10", "GENERAL ")}},
       "\tFile NODEDIFF.Z01 requested from 1:234/5",
       {{{}, {0, 7, 0, 0, 0, 0, 0, 10, 0}, {0, 0, 0, 0, 5, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 8, 0}}}},
  };
  const std::set<std::string> kept_days = {"07-03-91", "07-04-91", "07-05-91"};
  for (const Case& c : cases) {
    for (const bool between : {false, true}) {
      std::vector<std::string> lines = {header};
      for (std::size_t k = 0; k < c.exchanges.size(); ++k) {
        if (between && k > 0) lines.push_back(c.between);
        lines.insert(lines.end(), c.exchanges[k].begin(), c.exchanges[k].end());
      }
      const std::string log = CrLf(lines);
      std::int32_t out = 0;
      std::int32_t in = 0;
      std::string rows;
      for (std::size_t i = 1; i <= 3; ++i) {
        for (int k = 1; k <= 8; ++k) (k % 2 == 1 ? out : in) += c.counts[i][k];
        rows += SummaryRowOf(kExchangeConferences[i - 1], c.counts[i]);
      }
      for (const int keep_days : {0, 3}) {
        const Settings settings = ExchangeSettings(keep_days);
        const std::string name = std::string(c.name) + (between ? ", a line between" : "") + ", keep_days " +
                                 std::to_string(keep_days);
        testing::TempDir dir;
        LayExchangeBoard(dir, log, keep_days);
        const testing::RunResult run = testing::RunProgramIn(dir.path(), "1991-07-05", "-u COMSPEC ");
        EXPECT_EQ(run.exit_status, 0) << "case: " << name;
        EXPECT_EQ(run.console,
                  testing::CompleteRun(settings, 3, out, in, keep_days > 0 ? testing::TrimmedLine(settings) : ""))
            << "case: " << name;
        EXPECT_NE(testing::ReadFile(dir / "summary.asc").find(rows), std::string::npos)
            << "case: " << name << "\n" << testing::ReadFile(dir / "summary.asc");
        if (keep_days == 0) {
          EXPECT_EQ(testing::ReadFile(dir / "transfer.log"), log) << "case: " << name;
          EXPECT_FALSE(testing::FileExists(dir / "transfer.old")) << "case: " << name;
        } else {
          EXPECT_EQ(testing::ReadFile(dir / "transfer.log"), TrimmedByTheRules(lines, kept_days))
              << "case: " << name;
          EXPECT_EQ(testing::ReadFile(dir / "transfer.old"), log) << "case: " << name;
        }
      }
    }
  }
}

// A log of a few megabytes, read by the threads that count its blocks
// ahead: 3000 copies of the fixture log one after another. Each copy
// begins with a line that ends any run of counted records before it and a
// dated record outside the window, so each counts as the fixture does.
TEST(CountingProgram, ALongLogCountsAsItsCopies) {
  constexpr int Copies = 3000;
  std::map<std::string, std::string> board = FixtureBoard();
  std::string log;
  for (int k = 0; k < Copies; ++k) log += board["transfer.log"];
  ASSERT_GT(log.size(), std::size_t{2} << 20);
  board["transfer.log"] = log;
  testing::TempDir dir;
  for (const auto& [name, bytes] : board) testing::WriteFile(dir / name, bytes);
  const testing::RunResult run = testing::RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.console, testing::CompleteRun(kFixtureSettings, 6, 40 * Copies, 79 * Copies));
}

TEST(CountingProgram, CountsPerConferenceAndCategory) {
  testing::FakeHost fake;
  fake.files.files = FixtureBoard();
  ProgramState state(fake.host);
  ReadSettings(state);
  CalendarStep(state);
  CountConferencesStep(state);
  ConferenceNamesStep(state);
  LogScanStep(state);
  LastTransferStep(state);
  EXPECT_EQ(fake.console.out, kCountingLines);

  const ConferenceTable& t = state.conferences;
  ASSERT_EQ(t.count, 6);
  EXPECT_EQ(t.names, (std::vector<std::string>{"", "GENERAL ", "SYSOPS  ", "NETMAIL ", "FORSALE ",
                                               "Tech    ", "ADS"}));
  std::array<std::int32_t, 9> category_totals{};
  for (std::int32_t i = 0; i <= 6; ++i) {
    std::int32_t out = 0, in = 0;
    for (int c = 1; c <= 8; ++c) {
      const std::int32_t v = kExpectedCounts[i][c];
      EXPECT_EQ(t.category_counts[i][c], v) << "conference " << i << " category " << c;
      (c % 2 == 1 ? out : in) += v;
      category_totals[c] += v;
    }
    EXPECT_EQ(t.category_counts[i][0], 0) << "conference " << i;
    EXPECT_EQ(t.direction_totals[i][1], out) << "conference " << i;
    EXPECT_EQ(t.direction_totals[i][2], in) << "conference " << i;
  }
  for (int c = 1; c <= 8; ++c) {
    EXPECT_EQ(state.totals.CategoryTotals[c], category_totals[c]) << "category " << c;
  }
  EXPECT_EQ(state.totals.grand_out_total, 40);
  EXPECT_EQ(state.totals.grand_in_total, 79);
  EXPECT_EQ(state.last_transfer.LastTransferLine, "Last Successful TestNet 07-05-91 21:55:10 OK");
  EXPECT_EQ(state.last_transfer.LastTransferPad, std::string(17, ' '));  // L = 44
}

}  // namespace
}  // namespace xfersum
