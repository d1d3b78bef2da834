// The bulletins of whole runs of the built program on small boards under
// faketime: every bulletin file compared byte for byte with a file put
// together from the bulletins' line lists, in the default colours.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "bulletin_expected.h"
#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using namespace testing;

// The board's settings, with its six bulletin names as given.
Settings BoardWithBulletins(const std::array<std::string, 6>& bulletins) {
  Settings s = BoardSettings("Transfer Summary", "Example BBS", "TESTNET");
  NameBulletins(s, bulletins);
  return s;
}

// Characters 25 to 58 of the status file's second line describe the last
// transfer: 34 bytes here.
const std::string kStatus =
    CrLf({"TESTNET mailer status", "031591103000000000000001Hub 1:100/200 at 10:30 on 03-15-91"});
// "Last Successful " + "TESTNET" + " " + 34 bytes = 58 bytes: 39 - 29 blanks.
const std::string kLastTransferLine = "Last Successful TESTNET Hub 1:100/200 at 10:30 on 03-15-91";

// The summary example: GENERAL and TECHTALK over 03-12-91 to
// 03-15-91, with an older exchange that counts nothing.
TEST(BulletinProgram, SummaryExampleWritesAllSixBulletins) {
  TempDir dir;
  const Settings settings = BoardWithBulletins(
      {"summary.ans", "summary.asc", "last.ans", "last.asc", "graph.ans", "graph.asc"});
  WriteFile(dir / "xfersum.cfg", SettingsFile(settings));
  WriteFile(dir / "confs.lst", ConferenceList({"0001GENERAL General talk", "0002TECHTALKTechnical talk"}));
  WriteFile(dir / "status.dat", kStatus);
  WriteFile(dir / "transfer.log",
            CrLf({Dated("03-10-91", "Export"), MailerMsgs("  9", "GENERAL "), "Session ended",
                  Dated("03-12-91", "Export"), MailerMsgs("  3", "GENERAL "), "Session ended",
                  Dated("03-12-91", "Import"), MailerMsgs(" 12", "GENERAL "), "Session ended",
                  Dated("03-13-91", "Import"), MailerMsgs("  5", "GENERAL "), "Session ended",
                  Dated("03-14-91", "Export"), MailerMsgs("  1", "GENERAL "), "Session ended",
                  Dated("03-15-91", "Export"), MailerMsgs("  7", "GENERAL "), "Session ended",
                  Dated("03-15-91", "Import"), MailerMsgs(" 20", "GENERAL "),
                  MailerMsgs("  2", "TECHTALK"), "Session ended"}));

  const RunResult run = RunProgramIn(dir.path(), "1991-03-15");
  ASSERT_EQ(run.exit_status, 0);
  // OUT 3 + 1 + 7, IN 12 + 5 + 20 + 2 over the window.
  EXPECT_EQ(run.console, CompleteRun(settings, 2, 11, 39));

  // "Transfer Summary" is 16 bytes: 39 - 8 blanks; "Example BBS" 11: 39 - 5.
  const std::string totals_counts = "|     3   12  |    0    5  |    1    0  |    7   22  |";
  const SummaryPage summary{
      Blanks(31),
      "Transfer Summary",
      Blanks(34),
      "Example BBS",
      "Conference      03-12-91     03-13-91     03-14-91     03-15-91  || 4 DAY TOTAL",
      {{"GENERAL     ", "|     3   12  |    0    5  |    1    0  |    7   20  |", "|   11    37 "},
       {"TECHTALK    ", "|     0    0  |    0    0  |    0    0  |    0    2  |", "|    0     2 "}},
      {"   Totals   ", totals_counts, "|   11    39 "},
      {"   TOTALS   ", totals_counts, "|   11    39 "}};
  EXPECT_EQ(ReadFile(dir / "summary.asc"), ExpectedSummaryPlain(summary));
  EXPECT_EQ(ReadFile(dir / "summary.ans"), ExpectedSummaryAnsi(summary, DefaultColour));

  // Today: 22 received (20 + 2), 7 sent.
  const LastTransferBox box{Blanks(10), kLastTransferLine, " 22", " 7"};
  EXPECT_EQ(ReadFile(dir / "last.asc"), ExpectedLastTransferPlain(box));
  EXPECT_EQ(ReadFile(dir / "last.ans"), ExpectedLastTransferAnsi(box, DefaultColour));

  // OUT: divisor and scale 11. IN: divisor 39, scale 37; 37/39 is 94.87%,
  // 2/39 5.13%, and TECHTALK's IN bar 114/37 = 3.08 blocks.
  const GraphPage graph{Blanks(34),
                        "Example BBS",
                        {{"GENERAL ", " 94.9% ", 57, "100.0% ", 57, 57},
                         {"TECHTALK", "  5.1% ", 3, "  0.0% ", 0, 0}}};
  EXPECT_EQ(ReadFile(dir / "graph.asc"), ExpectedGraphPlain(graph));
  EXPECT_EQ(ReadFile(dir / "graph.ans"), ExpectedGraphAnsi(graph, DefaultColour));
}

// The graph example (A, B and C), names that leave versions out,
// a NUL behind a directory, and old bulletins that are longer than the new.
TEST(BulletinProgram, GraphExampleSkippedNamesAndReplacedFiles) {
  TempDir dir;
  const Settings settings =
      BoardWithBulletins({"nul", "NULLS.TXT", "last.ans", "last.asc", "out\\NUL", "graph.asc"});
  WriteFile(dir / "xfersum.cfg", SettingsFile(settings));
  ASSERT_EQ(std::system(("mkdir '" + (dir / "out") + "'").c_str()), 0);
  const std::string old_bulletin = std::string(20000, 'x');
  WriteFile(dir / "last.ans", old_bulletin);
  WriteFile(dir / "last.asc", old_bulletin);
  WriteFile(dir / "graph.asc", old_bulletin);
  WriteFile(dir / "confs.lst", ConferenceList({"0001A       Alpha", "0002B       Beta", "0003C       Gamma"}));
  WriteFile(dir / "status.dat", kStatus);
  // OUT 4, 3, 1 all today; IN 6, 3, 1 of which 2, 2, 1 today.
  WriteFile(dir / "transfer.log",
            CrLf({Dated("03-14-91", "Import"), MailerMsgs("  4", "A"), MailerMsgs("  1", "B"),
                  "Session ended", Dated("03-15-91", "Export"), MailerMsgs("  4", "A"),
                  MailerMsgs("  3", "B"), MailerMsgs("  1", "C"), "Session ended",
                  Dated("03-15-91", "Import"), MailerMsgs("  2", "A"), MailerMsgs("  2", "B"),
                  MailerMsgs("  1", "C"), "Session ended"}));

  const RunResult run = RunProgramIn(dir.path(), "1991-03-15");
  ASSERT_EQ(run.exit_status, 0);
  // OUT 8, IN 10 over the window; both summary versions left out.
  EXPECT_EQ(run.console, CompleteRun(settings, 3, 8, 10));
  EXPECT_FALSE(FileExists(dir / "nul"));
  EXPECT_FALSE(FileExists(dir / "NULLS.TXT"));

  const LastTransferBox box{Blanks(10), kLastTransferLine, " 5", " 8"};
  EXPECT_EQ(ReadFile(dir / "last.asc"), ExpectedLastTransferPlain(box));
  EXPECT_EQ(ReadFile(dir / "last.ans"), ExpectedLastTransferAnsi(box, DefaultColour));

  // The names keep the blanks of their 8 columns in the list.
  const GraphPage graph{Blanks(34),
                        "Example BBS",
                        {{"A       ", " 60.0% ", 57, " 50.0% ", 57, 57},
                         {"B       ", " 30.0% ", 28, " 37.5% ", 42, 43},
                         {"C       ", " 10.0% ", 10, " 12.5% ", 14, 14}}};
  EXPECT_EQ(ReadFile(dir / "graph.asc"), ExpectedGraphPlain(graph));
  EXPECT_EQ(ReadFile(dir / "out/NUL"), ExpectedGraphAnsi(graph, DefaultColour));
}

}  // namespace
}  // namespace xfersum
