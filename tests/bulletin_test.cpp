// The three bulletins written on a fake host: whole files compared byte for
// byte with files put together from the bulletins' line lists, the skip
// test of the file names and the console lines of the phases.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "bulletin/bulletin_common.h"
#include "bulletin/startup_strings.h"
#include "bulletin_expected.h"
#include "driver/phases.h"
#include "driver/program_state.h"
#include "fakes.h"

namespace xfersum {
namespace {

using namespace testing;

// A sequence of its own for every slot, so that a line painted from the
// wrong slot shows.
std::string SlotMarker(int slot) { return "\x1b[" + std::to_string(slot) + "m"; }

struct Conference {
  std::string name;
  std::array<std::int32_t, 8> counts;  // categories 1 to 8
};

// A board filled by hand, as the phases before the bulletins leave it.
struct Board {
  Board() {
    state.strings = BuildStartupStrings();
    for (int k = 1; k <= 32; ++k) state.colours.slots[k] = SlotMarker(k);
    state.settings.title = "TRANSFER REPORT";  // 15 bytes: 39 - 7 blanks
    state.TitlePad = Blanks(32);
    state.settings.board_name = "Example BBS";  // 11 bytes: 39 - 5 blanks
    state.BoardNamePad = Blanks(34);
    state.settings.summary_ansi_file = "SUMMARY.ANS";
    state.settings.summary_ascii_file = "SUMMARY.ASC";
    state.settings.last_ansi_file = "LAST.ANS";
    state.settings.last_ascii_file = "LAST.ASC";
    state.settings.graph_ansi_file = "GRAPH.ANS";
    state.settings.graph_ascii_file = "GRAPH.ASC";
    state.calendar.window = {"", "03-12-91", "03-13-91", "03-14-91", "03-15-91"};
    state.conferences.names = {""};
    state.conferences.category_counts = {{}};
    state.conferences.direction_totals = {{}};
  }

  // Adds a conference with its eight counts and the totals the log scan
  // keeps with them: odd categories OUT, even ones IN.
  void Add(const Conference& c) {
    ConferenceTable& t = state.conferences;
    std::array<std::int32_t, 9> counts{};
    std::array<std::int32_t, 3> totals{};
    for (int k = 1; k <= 8; ++k) {
      counts[k] = c.counts[k - 1];
      totals[k % 2 == 1 ? 1 : 2] += counts[k];
      state.totals.CategoryTotals[k] += counts[k];
    }
    state.totals.grand_out_total += totals[1];
    state.totals.grand_in_total += totals[2];
    ++t.count;
    t.names.push_back(c.name);
    t.category_counts.push_back(counts);
    t.direction_totals.push_back(totals);
  }

  // A conference of the graph, by its four-day totals alone.
  void AddTotals(const std::string& name, std::int32_t out, std::int32_t in) {
    Add({name, {out, in, 0, 0, 0, 0, 0, 0}});
  }

  std::string File(const std::string& name) const {
    auto it = fake.files.files.find(name);
    if (it == fake.files.files.end()) {
      ADD_FAILURE() << name << " not written";
      return "";
    }
    return it->second;
  }

  std::set<std::string> FileNames() const {
    std::set<std::string> names;
    for (const auto& entry : fake.files.files) names.insert(entry.first);
    return names;
  }

  FakeHost fake;
  ProgramState state{fake.host};
};

// ---- Summary bulletin ----

const std::string kDateHeader =
    "Conference      03-12-91     03-13-91     03-14-91     03-15-91  || 4 DAY TOTAL";

TEST(SummaryBulletin, TablesFromTheCounts) {
  struct Case {
    const char* name;
    std::vector<Conference> conferences;
    std::vector<SummaryRow> rows;
    std::string totals_counts;  // the eight category totals, laid out
    std::string grand_totals;
  };
  const std::string zero_counts = "|     0    0  |    0    0  |    0    0  |    0    0  |";
  const Case cases[] = {
      {"example board",
       {{"GENERAL ", {3, 12, 0, 5, 1, 0, 7, 20}}, {"TECHTALK", {0, 0, 0, 0, 0, 0, 0, 2}}},
       {{"GENERAL     ", "|     3   12  |    0    5  |    1    0  |    7   20  |",
         "|   11    37 "},
        {"TECHTALK    ", "|     0    0  |    0    0  |    0    0  |    0    2  |",
         "|    0     2 "}},
       "|     3   12  |    0    5  |    1    0  |    7   22  |",
       "|   11    39 "},
      {"no conferences: the row rule twice and zero totals", {}, {}, zero_counts, "|    0     0 "},
      {"an empty name and no counts",
       {{"", {0, 0, 0, 0, 0, 0, 0, 0}}},
       {{Blanks(12), zero_counts, "|    0     0 "}},
       zero_counts,
       "|    0     0 "},
      {"counts of 10000 and more in the overflow form",
       {{"BIG", {10000, 0, 0, 0, 0, 0, 40000, 100000}}, {"SMALL", {9999, 0, 0, 0, 0, 0, 0, 1}}},
       {{"BIG         ", "|  %10000    0  |    0    0  |    0    0  | %40000 %100000  |",
         "| %50000  %100000 "},
        {"SMALL       ", "|  9999    0  |    0    0  |    0    0  |    0    1  |",
         "| 9999     1 "}},
       "|  %19999    0  |    0    0  |    0    0  | %40000 %100001  |",
       "| %59999 %100001 "},
  };
  for (const Case& c : cases) {
    Board b;
    for (const Conference& conf : c.conferences) b.Add(conf);

    SummaryBulletinStep(b.state);

    SummaryPage page{Blanks(32), "TRANSFER REPORT", Blanks(34), "Example BBS", kDateHeader,
                     c.rows, {"   Totals   ", c.totals_counts, c.grand_totals},
                     {"   TOTALS   ", c.totals_counts, c.grand_totals}};
    EXPECT_EQ(b.File("SUMMARY.ASC"), ExpectedSummaryPlain(page)) << "case: " << c.name;
    EXPECT_EQ(b.File("SUMMARY.ANS"), ExpectedSummaryAnsi(page, SlotMarker)) << "case: " << c.name;
    EXPECT_FALSE(b.state.channels.IsOpen(BulletinChannel)) << "case: " << c.name;
    EXPECT_EQ(b.fake.console.out,
              std::string("\r\n") + "Printing Bulletins             " + "  ANSI Done " +
                  " ASCII Done " + "\r\n")
        << "case: " << c.name;
  }
}

// ---- Last transfer bulletin ----

TEST(LastTransferBulletin, BoxWithTodaysCounts) {
  struct Case {
    const char* name;
    std::int32_t received;  // category 8
    std::int32_t sent;      // category 7
    std::string received_text;
    std::string sent_text;
  };
  const Case cases[] = {
      {"example board: 5 received, 12 sent", 5, 12, " 5", " 12"},
      {"no transfer today", 0, 0, " 0", " 0"},
      {"five digits still fit, 20 blanks behind", 12345, 32767, " 12345", " 32767"},
      {"beyond 16 bits the true value", 100000, 2147483647, " 100000", " 2147483647"},
      {"a negative count", -5, -32768, "-5", "-32768"},
  };
  // "Last Successful " + "TESTNET" + " " + a 26-byte description: 50
  // bytes, centred by 39 - 25 = 14 blanks.
  const std::string line = "Last Successful TESTNET with 1:100/200 on 03-15-91";
  for (const Case& c : cases) {
    Board b;
    b.Add({"GENERAL ", {0, 0, 0, 0, 0, 0, c.sent, c.received}});
    b.state.last_transfer.LastTransferLine = line;
    b.state.last_transfer.LastTransferPad = Blanks(14);

    LastTransferBulletinStep(b.state);

    const LastTransferBox box{Blanks(14), line, c.received_text, c.sent_text};
    EXPECT_EQ(b.File("LAST.ANS"), ExpectedLastTransferAnsi(box, SlotMarker)) << "case: " << c.name;
    EXPECT_EQ(b.File("LAST.ASC"), ExpectedLastTransferPlain(box)) << "case: " << c.name;
    EXPECT_FALSE(b.state.channels.IsOpen(BulletinChannel)) << "case: " << c.name;
    EXPECT_EQ(b.fake.console.out,
              std::string("\r\n") + "Printing Last Transfer files   " + "  ANSI Done " +
                  " ASCII Done " + "\r\n")
        << "case: " << c.name;
  }
}

// The example board's count lines spelled out, blanks counted by hand.
TEST(LastTransferBulletin, ExampleBoardCountLines) {
  Board b;
  b.Add({"GENERAL ", {0, 0, 0, 0, 0, 0, 12, 5}});
  b.state.last_transfer.LastTransferLine = "Last Successful X ";
  b.state.last_transfer.LastTransferPad = Blanks(30);
  LastTransferBulletinStep(b.state);
  const std::string plain = b.File("LAST.ASC");
  EXPECT_NE(plain.find("\r\n" + Blanks(22) + "Daily total messages received:  5 \r\n"),
            std::string::npos);
  EXPECT_NE(plain.find("\r\n" + Blanks(22) + "Daily total messages sent    :  12 \r\n"),
            std::string::npos);
  const std::string ansi = b.File("LAST.ANS");
  const std::string frame = SlotMarker(16);
  EXPECT_NE(ansi.find(SlotMarker(19) + " 5" + kReset + frame + Blanks(24) + kReset + "\r\n"),
            std::string::npos);
  EXPECT_NE(ansi.find(SlotMarker(21) + " 12" + kReset + frame + Blanks(23) + kReset + "\r\n"),
            std::string::npos);
}

// ---- Usage graph bulletin ----

TEST(UsageGraphBulletin, PercentagesAndBars) {
  struct Totals {
    std::string name;
    std::int32_t out, in;
  };
  struct Case {
    const char* name;
    std::vector<Totals> conferences;
    std::vector<GraphRow> rows;  // name, IN %, IN bar, OUT %, OUT bar ANSI, OUT bar plain
  };
  const Case cases[] = {
      {"example board: OUT divisor 8 and scale 4, IN divisor 10 and scale 6",
       {{"A", 4, 6}, {"B", 3, 3}, {"C", 1, 1}},
       {{"A", " 60.0% ", 57, " 50.0% ", 57, 57},
        {"B", " 30.0% ", 28, " 37.5% ", 42, 43},  // 28.5 to even; 42.75 down or nearest
        {"C", " 10.0% ", 10, " 12.5% ", 14, 14}}},  // 9.5 to even; 14.25
      {"no traffic: divisors and scales 1, empty bars",
       {{"GENERAL ", 0, 0}, {"", 0, 0}},
       {{"GENERAL ", "  0.0% ", 0, "  0.0% ", 0, 0}, {"", "  0.0% ", 0, "  0.0% ", 0, 0}}},
      {"no conferences", {}, {}},
      {"halves: OUT scale 6 and divisor 7, IN scale 6 and divisor 10",
       {{"P", 6, 6}, {"Q", 1, 1}, {"R", 0, 3}},
       {{"P", " 60.0% ", 57, " 85.7% ", 57, 57},
        {"Q", " 10.0% ", 10, " 14.3% ", 9, 10},  // 9.5: up to even, down in the ANSI OUT bar
        {"R", " 30.0% ", 28, "  0.0% ", 0, 0}}},  // 28.5: down to even
      {"thirds and sixteenths",
       {{"T", 1, 1}, {"U", 15, 2}},
       {{"T", " 33.3% ", 28, "  6.3% ", 3, 4},  // 1/16 is 6.25 exactly; 3.8
        {"U", " 66.7% ", 57, " 93.8% ", 57, 57}}},
      {"one conference with all traffic",
       {{"ALL", 5, 7}, {"NONE", 0, 0}},
       {{"ALL", "100.0% ", 57, "100.0% ", 57, 57}, {"NONE", "  0.0% ", 0, "  0.0% ", 0, 0}}},
  };
  for (const Case& c : cases) {
    Board b;
    for (const Totals& t : c.conferences) b.AddTotals(t.name, t.out, t.in);

    UsageGraphBulletinStep(b.state);

    const GraphPage page{Blanks(34), "Example BBS", c.rows};
    EXPECT_EQ(b.File("GRAPH.ANS"), ExpectedGraphAnsi(page, SlotMarker)) << "case: " << c.name;
    EXPECT_EQ(b.File("GRAPH.ASC"), ExpectedGraphPlain(page)) << "case: " << c.name;
    EXPECT_FALSE(b.state.channels.IsOpen(BulletinChannel)) << "case: " << c.name;
    EXPECT_EQ(b.fake.console.out,
              std::string("\r\n") + "Printing Usage Graphs          " + "  ANSI Done  " +
                  " ASCII Done " + "\r\n")
        << "case: " << c.name;
  }
}

// The example board's conference B, blanks counted by hand.
TEST(UsageGraphBulletin, ExampleBoardBarAreaOfB) {
  Board b;
  b.AddTotals("A", 4, 6);
  b.AddTotals("B", 3, 3);
  b.AddTotals("C", 1, 1);
  UsageGraphBulletinStep(b.state);
  const std::string ansi = b.File("GRAPH.ANS");
  EXPECT_NE(ansi.find(SlotMarker(30) + Bytes(28, 219) + Blanks(29) + kReset + "\r\n"),
            std::string::npos);
  EXPECT_NE(ansi.find(SlotMarker(32) + Bytes(42, 219) + Blanks(15) + kReset + "\r\n"),
            std::string::npos);
  EXPECT_NE(b.File("GRAPH.ASC").find("           Out  37.5% " + Bytes(43, 219) + "\r\n"),
            std::string::npos);
}

// A page up to the end of a line's start, where a run stopped at that
// line's bar leaves it once the stop report has written the channel out.
std::string UpTo(const std::string& page, const std::string& line_start) {
  return page.substr(0, page.rfind(line_start) + line_start.size());
}

// A negative total only comes from negative counts in the log. Rounded to
// the nearest, -57/200 is a bar of 0; rounded down, the ANSI OUT bar is -1
// and AppendRepeated fails.
TEST(UsageGraphBulletin, NegativeQuotientRoundsDownInTheAnsiOutBar) {
  GraphPage page{Blanks(34),
                 "Example BBS",
                 {{"A", "  0.0% ", 0, "100.5% ", 57, 57},  // 200/199
                  {"B", "  0.0% ", 0, " -0.5% ", -1, 0}}};
  {
    Board b;
    b.AddTotals("A", 200, 0);
    b.AddTotals("B", -1, 0);
    b.state.settings.graph_ansi_file = "nul";
    UsageGraphBulletinStep(b.state);
    EXPECT_EQ(b.File("GRAPH.ASC"), ExpectedGraphPlain(page));
    EXPECT_EQ(b.FileNames(), std::set<std::string>{"GRAPH.ASC"});
  }
  {
    Board b;
    b.AddTotals("A", 200, 0);
    b.AddTotals("B", -1, 0);
    try {
      UsageGraphBulletinStep(b.state);
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), error::IllegalFunctionCall);
    }
    EXPECT_EQ(b.fake.console.out, std::string("\r\n") + "Printing Usage Graphs          ");
    // The stop report writes out what the channel holds: the page up to
    // B's OUT percentage, the bar that could not be drawn left out.
    b.state.channels.CloseAllQuietly();
    page.rows[1].out_bar_ansi = 0;  // the page as it would be, to be cut
    EXPECT_EQ(b.File("GRAPH.ANS"), UpTo(ExpectedGraphAnsi(page, SlotMarker),
                                        SlotMarker(31) + "           Out " + SlotMarker(25) + " -0.5% "));
  }
}

// An IN bar that cannot be drawn stops the run after the line's start, the
// conference's name among it, in either version: B's IN total of -10
// against the busiest 200 is a bar of round(-570 / 200) = -3, and -10 of
// the 190 received is -5.263...%.
TEST(UsageGraphBulletin, AnInBarThatCannotBeDrawnStopsAfterTheLineStart) {
  // The page as it would be with B's IN bar empty, cut after B's IN
  // percentage.
  const GraphPage page{Blanks(34),
                       "Example BBS",
                       {{"A", "105.3% ", 57, "  0.0% ", 0, 0}, {"B", " -5.3% ", 0, "  0.0% ", 0, 0}}};
  struct Case {
    const char* name;
    bool plain_only;
    const char* file;
    std::string expected;
  };
  const Case cases[] = {
      {"ANSI", false, "GRAPH.ANS",
       UpTo(ExpectedGraphAnsi(page, SlotMarker),
            SlotMarker(28) + "B  " + SlotMarker(29) + " In  " + SlotMarker(25) + " -5.3% ")},
      {"plain", true, "GRAPH.ASC", UpTo(ExpectedGraphPlain(page), "B   In   -5.3% ")},
  };
  for (const Case& c : cases) {
    Board b;
    b.AddTotals("A", 0, 200);
    b.AddTotals("B", 0, -10);
    if (c.plain_only) b.state.settings.graph_ansi_file = "nul";
    try {
      UsageGraphBulletinStep(b.state);
      ADD_FAILURE() << "no error, case: " << c.name;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), error::IllegalFunctionCall) << "case: " << c.name;
    }
    b.state.channels.CloseAllQuietly();  // as the stop report does
    EXPECT_EQ(b.File(c.file), c.expected) << "case: " << c.name;
  }
}

// ---- The skip test, for all three bulletins ----

TEST(Bulletins, FileNamesBeginningWithNulAreLeftOut) {
  struct Phase {
    const char* label;
    void (*run)(ProgramState&);
    std::string Settings::*ansi;
    std::string Settings::*ascii;
    std::string ansi_done;
  };
  const Phase phases[] = {
      {"Printing Bulletins             ", SummaryBulletinStep, &Settings::summary_ansi_file,
       &Settings::summary_ascii_file, "  ANSI Done "},
      {"Printing Last Transfer files   ", LastTransferBulletinStep, &Settings::last_ansi_file,
       &Settings::last_ascii_file, "  ANSI Done "},
      {"Printing Usage Graphs          ", UsageGraphBulletinStep, &Settings::graph_ansi_file,
       &Settings::graph_ascii_file, "  ANSI Done  "},
  };
  struct Case {
    const char* name;
    std::string ansi_file, ascii_file;
    bool ansi_written, ascii_written;
  };
  const Case cases[] = {
      {"both left out", "nul", "Nul.ans", false, false},
      {"ANSI left out", "NULLS.TXT", "out.asc", false, true},
      {"plain left out", "out.ans", "NUL", true, false},
      {"a directory or drive before NUL", "BBS\\NUL", "C:NUL.TXT", true, true},
      {"NU is not NUL", "NU.ANS", "nu", true, true},
  };
  for (const Phase& p : phases) {
    for (const Case& c : cases) {
      Board b;
      b.AddTotals("GENERAL ", 1, 1);
      b.state.settings.*p.ansi = c.ansi_file;
      b.state.settings.*p.ascii = c.ascii_file;

      p.run(b.state);

      std::set<std::string> written;
      if (c.ansi_written) written.insert(c.ansi_file);
      if (c.ascii_written) written.insert(c.ascii_file);
      EXPECT_EQ(b.FileNames(), written) << "case: " << p.label << c.name;
      EXPECT_EQ(b.fake.console.out, std::string("\r\n") + p.label +
                                        (c.ansi_written ? p.ansi_done : "   No ANSI  ") +
                                        (c.ascii_written ? " ASCII Done " : "  No ASCII  ") +
                                        "\r\n")
          << "case: " << p.label << c.name;
      for (const std::string& name : written) {
        EXPECT_FALSE(b.File(name).empty()) << "case: " << p.label << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace xfersum
