// Counting the traffic of a whole board: the built program run under
// faketime on 5 July 1991 (window 07-02-91 to 07-05-91), and the same board
// through the counting phases in memory, where every count is checked per
// conference and category.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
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

using testing::CrLf;
using testing::Dated;
using testing::Msgs;

// The board's files. The bulletins go to the NUL device, which the
// bulletin phases leave alone, and the log is not trimmed.
std::map<std::string, std::string> FixtureBoard() {
  std::map<std::string, std::string> files;
  files["xfersum.cfg"] = CrLf({"Transfer Statistics", "The Test Board", "TestNet", "status.dat",
                               "confs.lst", "transfer.log", "NUL", "NUL", "NUL", "NUL", "NUL",
                               "NUL", "0", "transfer.old", "N", "colors.dat"});
  files["confs.lst"] = CrLf({
      "The Test Board", "Conference list", "Version 6", "Sysop: J. Smith", "Node 1:234/5",
      "Max users 20", "Opened 01-01-90", "", "---",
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
      Dated("07-05-91", "Export"),  // right after the block: not examined
      Msgs("  8", "SYSOPS  "),      // so still category 6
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
    {0, 2, 0, 7, 0, 0, 8, 0, 0},            // SYSOPS
    {0, 0, 3, -5, 0, 0, 0, 0, 0},           // NETMAIL
    {0, 0, 5, 0, 0, 0, 0, 6, 0},            // FORSALE
    {0, 1, 0, 0, 0, 0, 0, 0, 9},            // Tech
    {},                                      // ADS
}};

// The console lines of the conference and scan phases for this board; the
// last-transfer phase writes nothing.
const std::string kCountingLines =
    "\r\nCounting conferences      6  Found\r\n"
    "\r\nGetting conference names from CONFS.LST    Done\r\n"
    "\r\nCounting messages in TRANSFER.LOG   \r\n"
    "  Messages Out:  32   Messages In:  87 \r\n";

TEST(CountingProgram, RunOnAFixtureBoardPrintsCountsNamesAndTotals) {
  testing::TempDir dir;
  for (const auto& [name, bytes] : FixtureBoard()) testing::WriteFile(dir / name, bytes);
  const testing::RunResult run = testing::RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_EQ(run.exit_status, 0);
  const std::size_t at = run.console.find(kCountingLines);
  ASSERT_NE(at, std::string::npos) << run.console;
  // The counting lines follow the colour phase directly.
  EXPECT_EQ(run.console.rfind("Using default colors\r\n", at) + 22, at) << run.console;
  // keep_days 0: the log is left as it was.
  EXPECT_EQ(testing::ReadFile(dir / "transfer.log"), FixtureBoard()["transfer.log"]);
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
  const std::string totals = "\r\nCounting messages in TRANSFER.LOG   \r\n  Messages Out:  " +
                             std::to_string(32 * Copies) + "   Messages In:  " + std::to_string(87 * Copies) +
                             " \r\n";
  EXPECT_NE(run.console.find(totals), std::string::npos) << run.console;
}

TEST(CountingProgram, CountsPerConferenceAndCategory) {
  testing::FakeHost fake;
  fake.files.files = FixtureBoard();
  ProgramState state(fake.host);
  ReadSettings(state);
  CalendarPhase(state);
  CountConferences(state);
  ReadConferenceNames(state);
  TransferLogScanner(state);
  ReadLastTransfer(state);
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
  EXPECT_EQ(state.totals.grand_out_total, 32);
  EXPECT_EQ(state.totals.grand_in_total, 87);
  EXPECT_EQ(state.last_transfer.LastTransferLine, "Last Successful TestNet 07-05-91 21:55:10 OK");
  EXPECT_EQ(state.last_transfer.LastTransferPad, std::string(17, ' '));  // L = 44
}

}  // namespace
}  // namespace xfersum
