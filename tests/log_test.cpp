// The conference list, the transfer log scan and the last-transfer status,
// run in memory against the host fakes.
#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "calendar/calendar.h"
#include "driver/phases.h"
#include "driver/program_state.h"
#include "fakes.h"
#include "log/block_counts.h"
#include "log/conference_table.h"
#include "log/last_transfer.h"
#include "log/transfer_log_scanner.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::Blanks;
using testing::ConferenceList;
using testing::CrLf;
using testing::Dated;
using testing::ErrorOf;
using testing::FakeHost;
using testing::MailerMsgs;
using testing::Msgs;
using testing::NumberItem;

// A program state over fakes, dated 5 July 1991.
struct Board {
  FakeHost fake;
  ProgramState state{fake.host};
  Board() { state.calendar = BuildCalendar(fake.clock.today, 0); }
};

// ---------------------------------------------------------------- list

std::string ManyConferences(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.push_back("000 CONF" + std::to_string(10000 + i));
  return ConferenceList(lines);
}

TEST(LogConferenceList, CountsAndNamesTheConferences) {
  struct Case {
    const char* name;
    std::string file;  // empty: no file at all
    std::int64_t count;
    std::vector<std::string> names;  // 1..count; empty when not checked
    int error;
  };
  const Case cases[] = {
      {"names are characters 5 to 12, case kept",
       ConferenceList({"001 GENERAL  General chat", "002 SYSOPS   Sysop area", "003 NetMail  Net mail"}),
       3, {"GENERAL ", "SYSOPS  ", "NetMail "}, 0},
      {"a short field gives a short name",
       ConferenceList({"001 ADS     ", "002 X", "7"}), 3, {"ADS", "X", ""}, 0},
      {"a comma makes two fields and shifts the rest",
       ConferenceList({"001 GENERAL  x", "002 SY,SOPS   x", "003 NETMAIL  x"}), 4,
       {"GENERAL ", "SY", "   x", "NETMAIL "}, 0},
      {"leading blanks and tabs are dropped before the name is taken",
       ConferenceList({"  1 GENERAL  public", "\t001 SYSOPS   sysops"}), 2, {"NERAL  p", "SYSOPS  "}, 0},
      {"a final empty line is one more conference, with an empty name",
       ConferenceList({"001 GENERAL  x"}) + "\r\n", 2, {"GENERAL ", ""}, 0},
      {"nine fields: no conference", ConferenceList({}), 0, {}, 0},
      {"five fields: shown as -4, then error 9", CrLf({"a", "b", "c", "d", "e"}), -4, {}, 9},
      {"3639 conferences", ManyConferences(3639), 3639, {}, 0},
      {"3640 conferences: error 9", ManyConferences(3640), 3640, {}, 9},
  };
  for (const Case& c : cases) {
    Board b;
    b.state.settings.conference_file = "confs.lst";
    b.fake.files.files["confs.lst"] = c.file;
    int error = ErrorOf([&] { CountConferencesStep(b.state); });
    std::string expected = "\r\nCounting conferences     " + NumberItem(c.count) + " Found\r\n";
    if (error == 0) {
      error = ErrorOf([&] { ConferenceNamesStep(b.state); });
      expected += "\r\nGetting conference names from CONFS.LST    Done\r\n";
    }
    EXPECT_EQ(error, c.error) << "case: " << c.name;
    EXPECT_EQ(b.fake.console.out, expected) << "case: " << c.name;
    if (c.error != 0) continue;
    const ConferenceTable& t = b.state.conferences;
    ASSERT_EQ(t.count, c.count) << "case: " << c.name;
    ASSERT_EQ(t.names.size(), static_cast<std::size_t>(c.count + 1)) << "case: " << c.name;
    ASSERT_EQ(t.category_counts.size(), t.names.size()) << "case: " << c.name;
    ASSERT_EQ(t.direction_totals.size(), t.names.size()) << "case: " << c.name;
    EXPECT_EQ(t.names[0], "") << "case: " << c.name;
    if (!c.names.empty()) {
      EXPECT_EQ(std::vector<std::string>(t.names.begin() + 1, t.names.end()), c.names)
          << "case: " << c.name;
    }
    for (std::size_t i = 0; i < t.names.size(); ++i) {
      for (int cat = 0; cat <= 8; ++cat) EXPECT_EQ(t.category_counts[i][cat], 0) << "case: " << c.name;
      for (int dir = 0; dir <= 2; ++dir) EXPECT_EQ(t.direction_totals[i][dir], 0) << "case: " << c.name;
    }
  }
}

TEST(LogConferenceList, MissingListFailsAfterTheLabel) {
  Board b;
  b.state.settings.conference_file = "confs.lst";
  EXPECT_EQ(ErrorOf([&] { CountConferencesStep(b.state); }), error::FileNotFound);
  EXPECT_EQ(b.fake.console.out, "\r\nCounting conferences     ");
}

TEST(LogConferenceList, NegativeCountIsRefusedBeforeAnyTableIsMade) {
  ConferenceTable t;
  EXPECT_EQ(ErrorOf([&] { CreateConferenceTables(t, -1); }), error::SubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { CreateConferenceTables(t, std::numeric_limits<std::int64_t>::min()); }),
            error::SubscriptOutOfRange);
  EXPECT_TRUE(t.names.empty());
}

// ------------------------------------------------------------- records

// Conferences of the scan tests: 4 is a short name from the list, which
// an 8-character name of the log never equals.
void SetConferences(ConferenceTable& t, const std::vector<std::string>& names) {
  CreateConferenceTables(t, static_cast<std::int64_t>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) t.names[i + 1] = names[i];
  t.name_index.Build(t.names, t.count);
}
const std::vector<std::string> kConferences = {"GENERAL ", "SYSOPS  ", "NETMAIL ", "ADS"};

TEST(LogClassifyTransfer, GivesTheCategoryOfADatedRecord) {
  struct Case {
    const char* name;
    std::string record;
    int expected;
  };
  const Case cases[] = {
      {"entry 1 export", Dated("07-02-91", "Export"), 1},
      {"entry 1 import", Dated("07-02-91", "Import"), 2},
      {"entry 2 export", Dated("07-03-91", "Export"), 3},
      {"entry 2 import", Dated("07-03-91", "Import"), 4},
      {"entry 3 export", Dated("07-04-91", "Export"), 5},
      {"entry 3 import", Dated("07-04-91", "Import"), 6},
      {"entry 4 export", Dated("07-05-91", "Export"), 7},
      {"entry 4 import", Dated("07-05-91", "Import"), 8},
      {"day before the window", Dated("07-01-91", "Export"), 0},
      {"day after the window", Dated("07-06-91", "Import"), 0},
      {"neither word", Dated("07-05-91", "Polled"), 0},
      {"case counts", Dated("07-05-91", "export"), 0},
      {"record ends inside the word", Dated("07-05-91", "Expo").substr(0, 29), 0},
      {"date only", "07-05-91", 0},
  };
  Board b;
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyTransfer(c.record, b.state.calendar), c.expected) << "case: " << c.name;
  }
}

// The conference of a record's eight-character name, as the scan looks it
// up (PaddedName makes every record's name eight characters).
std::int32_t FindConference(const ConferenceTable& t, const std::string& name, std::int32_t position) {
  EXPECT_EQ(name.size(), 8u) << name;
  return t.name_index.Find(ConferenceNameIndex::Key(name.data()), position);
}

TEST(LogFindConference, PositionFirstThenTheFirstEqualName) {
  ConferenceTable t;
  SetConferences(t, {"GENERAL ", "SYSOPS  ", "GENERAL ", "NETMAIL "});
  struct Case {
    const char* name;
    std::string conference;
    std::int32_t position;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"position names it", "NETMAIL ", 4, 4},
      {"out of order: found by name", "NETMAIL ", 1, 4},
      {"position names the second of two equal names", "GENERAL ", 3, 3},
      {"otherwise the first of two equal names", "GENERAL ", 2, 1},
      {"position 0", "SYSOPS  ", 0, 2},
      {"position beyond the list", "SYSOPS  ", 5, 2},
      {"negative position", "SYSOPS  ", -1, 2},
      {"unknown name", "UNKNOWN ", 2, 0},
      {"case counts", "general ", 1, 0},
      {"the eighth character counts", "GENERAL.", 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindConference(t, c.conference, c.position), c.expected) << "case: " << c.name;
  }
}

// A full list of names of 0 to 12 characters, every tenth a repeat of the
// one before it: each of eight characters is found at the first conference
// that holds it, and a shorter one padded with blanks at none.
TEST(LogFindConference, EveryNameOfAFullListIsFound) {
  std::vector<std::string> names;
  for (int i = 1; i <= MaxConferences; ++i) {
    if (i % 10 == 0) {
      names.push_back(names.back());
    } else {
      names.push_back(std::to_string(i * 7919).substr(0, 4) + std::string(i % 13, 'x').substr(0, 8));
    }
  }
  names[0] = "";
  ConferenceTable t;
  SetConferences(t, names);
  for (std::int32_t i = 1; i <= t.count; ++i) {
    std::int32_t first = 1;
    while (t.names[first] != t.names[i]) ++first;
    const std::string& name = t.names[i];
    if (name.size() == 8) {
      ASSERT_EQ(FindConference(t, name, 0), first) << "name: " << name;
    } else if (name.size() < 8) {
      ASSERT_EQ(FindConference(t, name + std::string(8 - name.size(), ' '), 0), 0) << "name: " << name;
    }
  }
  EXPECT_EQ(FindConference(t, "7919xxxy", 0), 0);
}

// Lists of eight-byte names (the names of the log) of many sizes, with
// repeats, NUL bytes and blanks among their bytes: every name is found at
// its first conference and every other name at none, as a search of the
// list from the start finds them. Small lists fill up to a quarter of
// their slots, and a run of taken slots may wrap around the end of the index.
TEST(LogFindConference, EightByteNamesAreFoundAsASearchFindsThem) {
  std::uint64_t seed = 19910705;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>(seed >> 33);
  };
  const char alphabet[] = {'A', 'B', ' ', '\0', 'z'};
  const auto random_name = [&] {
    std::string name(8, ' ');
    for (char& c : name) c = alphabet[next() % sizeof alphabet];
    return name;
  };
  for (int round = 0; round < 293; ++round) {
    const int count = round < 290 ? 1 + round % 9 : MaxConferences - round % 3;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back(i > 0 && next() % 5 == 0 ? names[next() % names.size()] : random_name());
    }
    ConferenceTable t;
    SetConferences(t, names);
    const auto search = [&](const std::string& name) {
      for (std::int32_t i = 1; i <= t.count; ++i) {
        if (t.names[i] == name) return i;
      }
      return std::int32_t{0};
    };
    for (const std::string& name : names) ASSERT_EQ(FindConference(t, name, 0), search(name));
    for (int k = 0; k < 20; ++k) {
      const std::string name = random_name();
      ASSERT_EQ(FindConference(t, name, 0), search(name));
    }
  }
}

TEST(LogCountMessagesRecord, ReadsTheCountOfCharacters21To23) {
  struct Case {
    const char* name;
    std::string field;
    int category;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"7 in character 21", "7  ", 3, 7},
      {"7 in character 22", " 7 ", 3, 7},
      {"7 in character 23", "  7", 3, 7},
      {"blanks between digits", "1 2", 3, 12},
      {"letters", "abc", 3, 0},
      {"a minus sign lowers the count", "-5 ", 3, -5},
      {"a half rounds to even, down", "2.5", 3, 2},
      {"a half rounds to even, up", "3.5", 3, 4},
      {"reading stops at a letter", "12x", 3, 12},
      {"an even category is IN", " 42", 8, 42},
  };
  for (const Case& c : cases) {
    ConferenceTable t;
    SetConferences(t, kConferences);
    TrafficTotals totals;
    CountMessagesRecord(t, totals, Msgs(c.field, "GENERAL "), 1, c.category);
    const int direction = c.category % 2 == 1 ? 1 : 2;
    EXPECT_EQ(t.category_counts[1][c.category], c.expected) << "case: " << c.name;
    EXPECT_EQ(t.direction_totals[1][direction], c.expected) << "case: " << c.name;
    EXPECT_EQ(t.direction_totals[1][3 - direction], 0) << "case: " << c.name;
    EXPECT_EQ(totals.CategoryTotals[c.category], c.expected) << "case: " << c.name;
  }
}

TEST(LogCountMessagesRecord, SumsBeyond16BitsAreHeldAndBeyond32BitsAreError6) {
  ConferenceTable t;
  SetConferences(t, kConferences);
  TrafficTotals totals;
  t.category_counts[1][7] = 32765;
  t.direction_totals[1][1] = 32765;
  totals.CategoryTotals[7] = 32765;
  CountMessagesRecord(t, totals, Msgs("  7", "GENERAL "), 1, 7);
  EXPECT_EQ(t.category_counts[1][7], 32772);
  EXPECT_EQ(t.direction_totals[1][1], 32772);
  EXPECT_EQ(totals.CategoryTotals[7], 32772);

  t.category_counts[1][7] = std::numeric_limits<std::int32_t>::max() - 3;
  EXPECT_EQ(ErrorOf([&] { CountMessagesRecord(t, totals, Msgs("  7", "GENERAL "), 1, 7); }),
            error::Overflow);
  t.category_counts[1][8] = std::numeric_limits<std::int32_t>::min() + 3;
  EXPECT_EQ(ErrorOf([&] { CountMessagesRecord(t, totals, Msgs(" -7", "GENERAL "), 1, 8); }),
            error::Overflow);
  EXPECT_EQ(ErrorOf([&] { CountMessagesRecord(t, totals, Msgs("9E9", "GENERAL "), 1, 6); }),
            error::Overflow);
}

// --------------------------------------------------------------- scan

// The scan's results in short: "i[c]=v" for every non-zero count of
// conference i in category c, then "Tc=v" for the non-zero category
// totals, then the grand totals. The per-conference OUT and IN totals are
// checked against the categories on the way.
std::string Dump(const ConferenceTable& t, const TrafficTotals& totals) {
  std::string out;
  for (std::int32_t i = 1; i <= t.count; ++i) {
    std::int64_t odd = 0, even = 0;  // the counts of an overflow test add up beyond 32 bits
    for (int c = 1; c <= 8; ++c) {
      const std::int32_t v = t.category_counts[i][c];
      (c % 2 == 1 ? odd : even) += v;
      if (v != 0) out += std::to_string(i) + "[" + std::to_string(c) + "]=" + std::to_string(v) + " ";
    }
    if (t.direction_totals[i][1] != odd || t.direction_totals[i][2] != even) {
      out += "(totals of " + std::to_string(i) + " wrong) ";
    }
  }
  out += "| ";
  for (int c = 1; c <= 8; ++c) {
    if (totals.CategoryTotals[c] != 0) {
      out += "T" + std::to_string(c) + "=" + std::to_string(totals.CategoryTotals[c]) + " ";
    }
  }
  return out + "| out " + std::to_string(totals.grand_out_total) + " in " +
         std::to_string(totals.grand_in_total);
}

struct ScanResult {
  int error = 0;
  std::string dump;
  std::string console;
};

ScanResult Scan(Board& b, const std::string& log,
               const std::vector<std::string>& conferences = kConferences) {
  SetConferences(b.state.conferences, conferences);
  b.state.settings.log_file = "log.txt";
  b.fake.files.files["log.txt"] = log;
  ScanResult r;
  r.error = ErrorOf([&] { LogScanStep(b.state); });
  r.dump = Dump(b.state.conferences, b.state.totals);
  r.console = b.fake.console.out;
  return r;
}

TEST(LogScanner, BlockRules) {
  struct Case {
    const char* name;
    std::string log;
    std::string expected;
  };
  const std::string today_out = Dated("07-05-91", "Export");
  const std::string today_in = Dated("07-05-91", "Import");
  const Case cases[] = {
      {"no dated record of the window",
       CrLf({Dated("07-01-91", "Export"), Msgs(" 12", "GENERAL ")}), "| | out 0 in 0"},
      {"today's export of two conferences",
       CrLf({today_out, Msgs(" 12", "GENERAL "), Msgs("  3", "SYSOPS  ")}),
       "1[7]=12 2[7]=3 | T7=15 | out 15 in 0"},
      {"each window day and direction",
       CrLf({Dated("07-02-91", "Export"), Msgs("  1", "GENERAL "), "Done",
             Dated("07-02-91", "Import"), Msgs("  2", "GENERAL "), "Done",
             Dated("07-03-91", "Export"), Msgs("  3", "GENERAL "), "Done",
             Dated("07-03-91", "Import"), Msgs("  4", "GENERAL "), "Done",
             Dated("07-04-91", "Export"), Msgs("  5", "GENERAL "), "Done",
             Dated("07-04-91", "Import"), Msgs("  6", "GENERAL "), "Done",
             today_out, Msgs("  7", "GENERAL "), "Done", today_in, Msgs("  8", "GENERAL ")}),
       "1[1]=1 1[2]=2 1[3]=3 1[4]=4 1[5]=5 1[6]=6 1[7]=7 1[8]=8 "
       "| T1=1 T2=2 T3=3 T4=4 T5=5 T6=6 T7=7 T8=8 | out 16 in 20"},
      {"an unknown conference keeps the block going",
       CrLf({today_in, Msgs("  5", "GENERAL "), Msgs("  9", "UNKNOWN "), Msgs("  4", "NETMAIL ")}),
       "1[8]=5 3[8]=4 | T8=9 | out 0 in 9"},
      {"a block out of list order",
       CrLf({Dated("07-04-91", "Export"), Msgs("  2", "NETMAIL "), Msgs("  1", "GENERAL "),
             Msgs("  4", "SYSOPS  ")}),
       "1[5]=1 2[5]=4 3[5]=2 | T5=7 | out 7 in 0"},
      {"a name cut short by the record's end is padded",
       CrLf({today_out, Msgs("  6", "SYSOPS")}), "2[7]=6 | T7=6 | out 6 in 0"},
      {"a short name of the list is never counted",
       CrLf({today_out, Msgs("  6", "ADS")}), "| | out 0 in 0"},
      {"the last record of the log, without a line end",
       CrLf({today_out}) + Msgs("  6", "NETMAIL "), "3[7]=6 | T7=6 | out 6 in 0"},
      {"an import right after an export block counts as IN of its own day",
       CrLf({today_out, Msgs(" 12", "GENERAL "), Dated("07-04-91", "Import"), Msgs("  3", "SYSOPS  ")}),
       "1[7]=12 2[6]=3 | T6=3 T7=12 | out 12 in 3"},
      {"a record between block and date changes nothing",
       CrLf({today_out, Msgs(" 12", "GENERAL "), "Session ended", Dated("07-04-91", "Import"),
             Msgs("  3", "SYSOPS  ")}),
       "1[7]=12 2[6]=3 | T6=3 T7=12 | out 12 in 3"},
      {"a purge right after an import block counts nothing",
       CrLf({today_in, Msgs("  4", "GENERAL "), Dated("07-05-91", "Purge"), Msgs(" 50", "GENERAL "),
             Msgs(" 20", "SYSOPS  ")}),
       "1[8]=4 | T8=4 | out 0 in 4"},
      {"a day outside the window right after a block stops the counting",
       CrLf({today_in, Msgs("  1", "GENERAL "), Dated("06-01-91", "Export"), Msgs("  2", "GENERAL ")}),
       "1[8]=1 | T8=1 | out 0 in 1"},
      {"an examined date outside the window stops the counting",
       CrLf({today_out, Msgs("  1", "GENERAL "), "x", Dated("07-01-91", "Export"),
             Msgs("  2", "GENERAL ")}),
       "1[7]=1 | T7=1 | out 1 in 0"},
      {"a window date that is neither Export nor Import",
       CrLf({today_out, "x", Dated("07-05-91", "Polled"), Msgs("  5", "GENERAL ")}), "| | out 0 in 0"},
      {"Messages records before the first dated record",
       CrLf({Msgs("  5", "GENERAL "), today_out, Msgs("  1", "SYSOPS  ")}),
       "2[7]=1 | T7=1 | out 1 in 0"},
      {"a negative count lowers the totals",
       CrLf({today_out, Msgs("  9", "GENERAL "), Msgs("-5 ", "GENERAL "), Msgs(" -7", "SYSOPS  ")}),
       "1[7]=4 2[7]=-7 | T7=-3 | out -3 in 0"},
      {"an empty log", "", "| | out 0 in 0"},
  };
  for (const Case& c : cases) {
    Board b;
    const ScanResult r = Scan(b, c.log);
    EXPECT_EQ(r.error, 0) << "case: " << c.name;
    EXPECT_EQ(r.dump, c.expected) << "case: " << c.name;
  }
}

// The position within the block decides between equal names of the list;
// a record of an unknown conference still takes its position, and a record
// that is not counted starts the positions again.
TEST(LogScanner, BlockPositionReachesTheSecondOfTwoEqualNames) {
  Board b;
  const ScanResult r =
      Scan(b,
           CrLf({Dated("07-05-91", "Export"), Msgs("  1", "GENERAL "), Msgs("  2", "UNKNOWN "),
                 Msgs("  4", "GENERAL "), "x", Msgs(" 16", "SYSOPS  "), Msgs(" 32", "UNKNOWN "),
                 Msgs("  8", "GENERAL ")}),
           {"GENERAL ", "SYSOPS  ", "GENERAL "});
  EXPECT_EQ(r.error, 0);
  // Positions 1 to 3, then, after the break, 1 to 3 again.
  EXPECT_EQ(r.dump, "1[7]=1 2[7]=16 3[7]=12 | T7=29 | out 29 in 0");
}

// With trimming the scan hands every record to the copy: the dated record
// right after a block gets its copy-start test (the copy begins with it)
// and its category, as every dated record does.
TEST(LogScanner, TrimmingSeesTheDateAfterABlock) {
  Board b;
  b.state.settings.keep_days = 1;
  b.state.settings.old_log_name = "log.old";
  b.state.calendar = BuildCalendar(b.fake.clock.today, 1);
  const std::string today_in = Dated("07-05-91", "Import");
  const ScanResult r = Scan(b, CrLf({"Transfer log", Dated("07-04-91", "Export"),
                                     Msgs("  1", "GENERAL "), today_in, Msgs("  2", "SYSOPS  "),
                                     "Session ended"}));
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.dump, "1[5]=1 2[8]=2 | T5=1 T8=2 | out 1 in 2");
  EXPECT_EQ(b.fake.files.files["SCRATCH.LOG"], CrLf({today_in, MailerMsgs("  2", "SYSOPS"), "Session ended"}));
  EXPECT_EQ(b.fake.commands.asked.size(), 3u);
}

TEST(LogScanner, ConsoleLinesWhenRedirected) {
  Board b;
  const ScanResult r = Scan(b, CrLf({Dated("07-05-91", "Export"), Msgs(" 12", "GENERAL "),
                                     Dated("07-05-91", "Import"), Msgs("  3", "SYSOPS  ")}));
  EXPECT_EQ(r.error, 0);
  // Redirected: neither glyphs nor the closing blank.
  EXPECT_EQ(r.console, "\r\nCounting messages in LOG.TXT   \r\n  Messages Out:  12   Messages In:  3 \r\n");
}

// ------------------------------------------------------ counts ahead

// A block's sums in short, " i[c]=v" each, in order.
std::string SumsOf(const std::vector<BlockSum>& block_sums) {
  std::vector<std::string> sums;
  for (const BlockSum& s : block_sums) {
    sums.push_back(" " + std::to_string(s.conference) + "[" + std::to_string(s.category) +
                   "]=" + std::to_string(s.sum));
  }
  std::sort(sums.begin(), sums.end());
  std::string out;
  for (const std::string& sum : sums) out += sum;
  return out;
}

// The counts of one block in short: "none", or the record where they
// begin, where they end (the text there, "block end" at the end), the
// sums "i[c]=v", the state at the end "c/after/position", and with a copy
// the record that starts it.
std::string CountsOf(const std::string& block, bool copy = false) {
  Board b;
  b.state.calendar = BuildCalendar(b.fake.clock.today, 1);  // kept: 07-05-91
  SetConferences(b.state.conferences, kConferences);
  const BlockCounter counter(b.state.conferences, b.state.calendar, copy);
  BlockCounter::Scratch scratch(b.state.conferences.count);
  const std::string buffer = block + std::string(64, '\0');
  BlockCounts counts;
  counter.Count(std::string_view(buffer.data(), block.size()), scratch, counts);
  if (counts.start == BlockCounts::None) return "none";
  const auto at = [&](std::size_t place) {
    return place >= block.size() ? std::string("block end") : block.substr(place, 8);
  };
  std::string out = "from " + at(counts.start) + " to " + at(counts.end) + ":" + SumsOf(counts.sums);
  const ScanState& e = counts.end_state;
  out += " | " + std::to_string(e.category) + "/" + std::to_string(e.after_counted) + "/" +
         std::to_string(e.block_position);
  if (copy) out += " | copy " + (counts.copy_start == BlockCounts::None ? std::string("-") : at(counts.copy_start));
  return out;
}

// A file that gives at most 1000 bytes a read, as a host may.
class ShortReads : public InputFile {
 public:
  explicit ShortReads(InputFile& file) : file_(file) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    return file_.Read(buffer, std::min<std::size_t>(size, 1000));
  }
  std::size_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) override {
    return file_.ReadAt(buffer, std::min<std::size_t>(size, 1000), offset);
  }
  FileIdentity Identity() const override { return file_.Identity(); }

 private:
  InputFile& file_;
};

enum class Reads { Whole, Short };

// The blocks a reader gives, and the counts of each, read with or without
// threads and in whole or short reads.
struct ReadBlock {
  std::string bytes;
  std::size_t data_end;
  BlockCounts counts;
};
std::vector<ReadBlock> ReadBlocks(const std::string& log, unsigned threads, Reads reads) {
  Board b;
  b.state.calendar = BuildCalendar(b.fake.clock.today, 1);
  SetConferences(b.state.conferences, kConferences);
  b.fake.files.files["log"] = log;
  auto file = b.fake.files.OpenForReading("log");
  ShortReads short_reads(*file);
  CountingReader reader(reads == Reads::Short ? static_cast<InputFile&>(short_reads) : *file, DefaultReadBlockSize,
                        threads,
                        BlockCounter(b.state.conferences, b.state.calendar, false), b.state.conferences.count);
  std::vector<ReadBlock> blocks;
  for (BlockSupply::Block block = reader.NextBlock(); !block.bytes.empty(); block = reader.NextBlock()) {
    blocks.push_back({std::string(block.bytes), block.data_end, reader.Counts()});
  }
  return blocks;
}

// The reader's blocks hold the file's bytes in turn, however short its
// reads and wherever the file ends, and the data of a block end at its
// first byte 26, wherever it stands.
TEST(LogCountingReader, ReadsBlocksAndFindsTheDataEndInAny) {
  constexpr std::size_t Block = DefaultReadBlockSize;
  constexpr std::size_t Eighth = Block / 8;  // places inside a block and in the next
  struct Case {
    std::size_t length;
    std::vector<std::size_t> ends_of_data;  // where bytes 26 stand
  };
  const Case cases[] = {{0, {}},
                        {5, {}},
                        {Block, {}},
                        {Block + 5, {}},
                        {3 * Block - 7, {}},
                        {3 * Eighth, {Eighth + 3}},
                        {2 * Block, {Eighth + 3, 3 * Eighth + 5, Block + 2 * Eighth + 1, Block + 2 * Eighth + 2}}};
  for (const Case& c : cases) {
    std::string bytes(c.length, '\0');
    for (std::size_t i = 0; i < c.length; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
    for (const std::size_t end : c.ends_of_data) bytes[end] = '\x1a';
    for (const unsigned threads : {0u, 2u}) {
      for (const Reads reads : {Reads::Whole, Reads::Short}) {
        const std::string label = "length " + std::to_string(c.length) + ", threads " + std::to_string(threads) +
                                  (reads == Reads::Short ? ", short reads" : "");
        std::string back;
        for (const ReadBlock& block : ReadBlocks(bytes, threads, reads)) {
          const std::size_t start = back.size();
          std::size_t end = std::min(Block, c.length - start);
          for (const std::size_t place : c.ends_of_data) {
            if (place >= start && place - start < end) end = place - start;
          }
          EXPECT_EQ(block.data_end, end) << label << ", at " << start;
          EXPECT_EQ(block.bytes.size(), std::min(Block, c.length - start)) << label << ", at " << start;
          back += block.bytes;
        }
        EXPECT_EQ(back, bytes) << label;
      }
    }
  }
}

// A block of records read in short reads is counted whole: the counts run
// from its first dated record to its end, with the sums of every record.
TEST(LogCountingReader, CountsABlockWhole) {
  std::vector<std::string> lines = {"x", Dated("07-05-91", "Export")};
  for (int k = 0; k < 6000; ++k) {
    lines.push_back(Msgs(" 12", "GENERAL "));
    lines.push_back(Msgs("  3", "SYSOPS  "));
  }
  const std::string log = CrLf(lines);
  ASSERT_LT(log.size(), DefaultReadBlockSize);
  for (const unsigned threads : {0u, 2u}) {
    for (const Reads reads : {Reads::Whole, Reads::Short}) {
      const std::vector<ReadBlock> blocks = ReadBlocks(log, threads, reads);
      const std::string label = "threads " + std::to_string(threads) + (reads == Reads::Short ? ", short reads" : "");
      ASSERT_EQ(blocks.size(), 1u) << label;
      const BlockCounts& counts = blocks[0].counts;
      EXPECT_EQ(counts.start, 3u) << label;
      EXPECT_EQ(counts.end, log.size()) << label;
      // 6000 counts of 12 and of 3 in today's export (category 7).
      EXPECT_EQ(SumsOf(counts.sums), " 1[7]=72000 2[7]=18000") << label;
    }
  }
}

// A block's counts begin at its first dated record at the start of a
// line, and need nothing before it: every dated record starts an exchange.
// They end before the first record the scan must read by the full rules.
TEST(LogBlockCounts, FromTheFirstDatedRecordOfALineToTheFirstRecordOfAnotherForm) {
  const std::string today = Dated("07-05-91", "Export");
  const std::string import = Dated("07-05-91", "Import");
  const std::string old = Dated("06-30-91", "Export");
  const std::string general = Msgs(" 12", "GENERAL ");
  const std::string sysops = Msgs("  3", "SYSOPS  ");
  struct Case {
    const char* name;
    std::string block;
    std::string expected;
  };
  const Case cases[] = {
      {"the end of a line, then an exchange", "ages 5 in SYSOPS\r\n" + CrLf({general, today, general, sysops}),
       "from 07-05-91 to block end: 1[7]=12 2[7]=3 | 7/1/2"},
      {"an exchange right after another's run", CrLf({"x", today, general, import, sysops, general}),
       "from 07-05-91 to block end: 1[7]=12 1[8]=12 2[8]=3 | 8/1/2"},
      {"an exchange of another day counts nothing", CrLf({"x", old, general, today, sysops}),
       "from 06-30-91 to block end: 2[7]=3 | 7/1/1"},
      {"an unknown conference keeps its place", CrLf({"x", today, Msgs("  4", "UNKNOWN "), sysops}),
       "from 07-05-91 to block end: 2[7]=3 | 7/1/2"},
      {"no line end", today + general, "none"},
      {"no dated record behind the first line end", CrLf({"x", general, sysops}), "none"},
      {"a count of another form ends them", CrLf({"x", today, general, Msgs("1.5", "SYSOPS  "), sysops}),
       "from 07-05-91 to Messages: 1[7]=12 | 7/1/1"},
      {"a signed count ends them", CrLf({"x", today, general, Msgs("+12", "SYSOPS  "), sysops}),
       "from 07-05-91 to Messages: 1[7]=12 | 7/1/1"},
      // Blanks among the digits are passed over: "1 2" is 12.
      {"counts of digits and blanks in any order",
       CrLf({"x", today, Msgs("1 2", "GENERAL "), Msgs(" 7 ", "SYSOPS  "), Msgs("007", "GENERAL "),
             Msgs("   ", "SYSOPS  ")}),
       "from 07-05-91 to block end: 1[7]=19 2[7]=7 | 7/1/4"},
      {"records between commas are fields like any other", CrLf({"x", today, general, "a,b", sysops}),
       "from 07-05-91 to block end: 1[7]=12 2[7]=3 | 7/1/1"},
      {"a quoted record ends them", CrLf({"x", today, general, "\"q\"", sysops}),
       "from 07-05-91 to \"q\"\r\nMes: 1[7]=12 | 7/1/1"},
      {"a line feed alone ends them", CrLf({"x", today, general}) + "lone\nLF\r\n" + CrLf({sysops}),
       "from 07-05-91 to lone\nLF\r: 1[7]=12 | 7/1/1"},
      {"the last line, without its line end, is the scan's", CrLf({"x", today, general}) + sysops,
       "from 07-05-91 to Messages: 1[7]=12 | 7/1/1"},
      {"a byte 26 ends the data", CrLf({"x", today, general}) + "\x1a" + CrLf({sysops}),
       "from 07-05-91 to \x1aMessage: 1[7]=12 | 7/1/1"},
  };
  for (const Case& c : cases) EXPECT_EQ(CountsOf(c.block), c.expected) << "case: " << c.name;
}

// A line is taken whole wherever it begins against the eight-byte steps of
// the block and wherever its end lies, before, at and past the 57 to 64
// bytes the counting looks ahead for it at once.
TEST(LogBlockCounts, ALineIsTakenWholeWhereverItBeginsAndEnds) {
  const std::string today = Dated("07-05-91", "Export");
  const std::string sysops = Msgs("  3", "SYSOPS  ");
  for (std::size_t shift = 0; shift < 8; ++shift) {
    // The line's end lies 55 to 70 bytes from its start: six blanks, the
    // record of 35 characters, then text after the name.
    for (std::size_t after = 14; after <= 29; ++after) {
      const std::string general = MailerMsgs(" 12", "GENERAL ") + std::string(after, 'x');
      EXPECT_EQ(CountsOf(CrLf({"x" + std::string(shift, 'y'), today, general, sysops})),
                "from 07-05-91 to block end: 1[7]=12 2[7]=3 | 7/1/2")
          << "shift " << shift << ", line end " << general.size() << " bytes on";
    }
    // The CR 64 bytes on, just past the marks read as one word, and a
    // comma before it that lies past them too: two fields, the second a
    // record of its own that ends the run, so SYSOPS is counted at place 1.
    std::string general = MailerMsgs(" 12", "GENERAL ") + std::string(23, 'x');
    general[61] = ',';
    EXPECT_EQ(CountsOf(CrLf({"x" + std::string(shift, 'y'), today, general, sysops})),
              "from 07-05-91 to block end: 1[7]=12 2[7]=3 | 7/1/1")
        << "shift " << shift << ", a comma past the marks read as one word";
  }
}

// For a log copy the counts keep to records that stand as the copy writes
// them, and tell where the copy begins among them.
TEST(LogBlockCounts, ForACopyRecordsAsTheCopyWritesThem) {
  const std::string yesterday = Dated("07-04-91", "Export");
  const std::string today = Dated("07-05-91", "Export");
  const std::string general = "      Messages             12 in GENERAL";
  struct Case {
    const char* name;
    std::string block;
    std::string expected;
  };
  const Case cases[] = {
      {"indented as the copy indents", CrLf({"x", yesterday, general, today, general}),
       "from 07-04-91 to block end: 1[5]=12 1[7]=12 | 7/1/1 | copy 07-05-91"},
      {"before the kept days", CrLf({"x", yesterday, general}), "from 07-04-91 to block end: 1[5]=12 | 5/1/1 | copy -"},
      {"indented otherwise", CrLf({"x", today, general, Msgs(" 12", "GENERAL "), general}),
       "from 07-05-91 to Messages: 1[7]=12 | 7/1/1 | copy 07-05-91"},
      {"blanks behind the record", CrLf({"x", today, general, general + "  ", general}),
       "from 07-05-91 to       Me: 1[7]=12 | 7/1/1 | copy 07-05-91"},
      {"a blank too many before it", CrLf({"x", today, general, " " + general, general}),
       "from 07-05-91 to        M: 1[7]=12 | 7/1/1 | copy 07-05-91"},
      {"a blank moved behind it", CrLf({"x", today, general, general.substr(1) + " ", general}),
       "from 07-05-91 to      Mes: 1[7]=12 | 7/1/1 | copy 07-05-91"},
      // Seven blanks for "sent to", six for the other records.
      {"records with an \"o\", indented as the copy indents",
       CrLf({"x", today, "      File Received foo.zip", "       Mail sent to 1:234/5", general}),
       "from 07-05-91 to block end: 1[7]=12 | 7/1/1 | copy 07-05-91"},
      {"\"sent to\" under six blanks", CrLf({"x", today, general, "      Mail sent to 1:234/5", general}),
       "from 07-05-91 to       Ma: 1[7]=12 | 7/1/1 | copy 07-05-91"},
      {"\"sent to\" at the line's start", CrLf({"x", today, general, "Mail sent to 1:234/5", general}),
       "from 07-05-91 to Mail sen: 1[7]=12 | 7/1/1 | copy 07-05-91"},
      // No blanks for any other record, and none for an empty line.
      {"blanks before a record of no indentation", CrLf({"x", today, general, "  Hub 1:234/5", general}),
       "from 07-05-91 to   Hub 1:: 1[7]=12 | 7/1/1 | copy 07-05-91"},
      {"records of each indentation without an \"o\"",
       CrLf({"x", today, general, "Hub 1:234/5", "", "ERROR : TIMEOUT"}),
       "from 07-05-91 to ERROR : : 1[7]=12 | 7/0/1 | copy 07-05-91"},
  };
  for (const Case& c : cases) EXPECT_EQ(CountsOf(c.block, true), c.expected) << "case: " << c.name;
}

// The scan by the plain rules, field by field with ReadText: what the scan
// must come to however its blocks fall and whatever it takes from counts
// worked out ahead.
ScanResult PlainScan(const std::string& log, const std::vector<std::string>& conferences) {
  Board b;
  ConferenceTable& t = b.state.conferences;
  SetConferences(t, conferences);
  b.fake.files.files["log.txt"] = log;
  ScanResult r;
  r.error = ErrorOf([&] {
    b.state.reader.OpenForReading("log.txt", 1);
    ScanState scan;
    while (!b.state.reader.AtEnd(1)) {
      const std::string record = b.state.reader.ReadText(1);
      if (IsDatedRecord(record)) scan.category = ClassifyTransfer(record, b.state.calendar);
      if (scan.category > 0 && IsMessagesRecord(record)) {
        scan.block_position = scan.after_counted ? scan.block_position + 1 : 1;
        CountMessagesRecord(t, b.state.totals, record, scan.block_position, scan.category);
        scan.after_counted = true;
      } else {
        scan.after_counted = false;
      }
    }
    for (std::int32_t i = 1; i <= t.count; ++i) {
      b.state.totals.grand_out_total += t.direction_totals[i][1];
      b.state.totals.grand_in_total += t.direction_totals[i][2];
    }
  });
  r.dump = Dump(t, b.state.totals);
  return r;
}

// Trimming to the last day, which copies every record from the first
// dated record of 07-05-91 on.
void Trim(Board& b) {
  b.state.settings.keep_days = 1;
  b.state.settings.old_log_name = "log.old";
  b.state.calendar = BuildCalendar(b.fake.clock.today, 1);
}

// Random logs of exchanges, with every kind of field the reader knows and
// unusual counts among the usual ones, scanned in blocks of many sizes:
// the blocks then begin anywhere, inside runs of counted records, inside
// quoted fields and behind lone line ends. Lists with all names different
// and with two equal ones. A trimmed scan comes to the same counts, and
// to the same copy whether its blocks are copied in one piece or record
// by record.
TEST(LogScanner, CountsTakenAheadAreTheCountsOfEveryRecord) {
  std::mt19937 random(20261222);
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
  const std::vector<std::string> dates = {"07-01-91", "07-02-91", "07-03-91", "07-04-91", "07-05-91", "07-05-91"};
  const std::vector<std::string> words = {"Export", "Import", "Export", "Import", "Polled"};
  const std::vector<std::string> usual = {"  1", " 12", "999", "  0", " 7 ", "   ", "1 2", "4  ", "010", "9 9"};
  const std::vector<std::string> unusual = {"1.5", " -3", "9E1", "ab ", "+4 ", "2.5"};
  const std::vector<std::string> names = {"GENERAL ", "SYSOPS  ", "NETMAIL ", "UNKNOWN ", "ADS", "GENERAL", "SYSOPS"};
  const std::vector<std::string> others = {
      "x",        "Session ended",      "\"quoted, \r\n with a line end\" after", "a,b",
      "lone\nLF", std::string("nul\0here", 8), "\tMessages            3   in GENERAL ", "  ",
      "      Messages            2    GEN\"RAL ", "an \"inner\" quote"};
  const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\r\n", "\r", "\n", ","};
  const std::vector<std::vector<std::string>> lists = {kConferences,
                                                       {"GENERAL ", "SYSOPS  ", "GENERAL ", "NETMAIL "}};
  for (int n = 0; n < 150; ++n) {
    std::string log;
    while (log.size() < 3000) {
      if (chance(70)) {
        log += Dated(pick(dates), pick(words)) + pick(ends);
        const int run = std::uniform_int_distribution<int>(0, 40)(random);
        for (int k = 0; k < run; ++k) {
          const std::string count = chance(97) ? pick(usual) : pick(unusual);
          // Most often as the mailer writes it, indented by six blanks,
          // which the copy keeps as it stands.
          std::string record = (chance(70) ? Blanks(6) : "") + Msgs(count, pick(names));
          if (chance(3)) record.resize(std::uniform_int_distribution<std::size_t>(8, record.size())(random));
          log += record + (chance(95) ? std::string("\r\n") : pick(ends));
        }
      } else {
        log += pick(others) + pick(ends);
      }
    }
    if (chance(10)) log.insert(std::uniform_int_distribution<std::size_t>(0, log.size())(random), "\x1a");
    const std::vector<std::string>& list = lists[n % 2];
    const ScanResult expected = PlainScan(log, list);
    // The copy of blocks of one byte, where no block holds a whole
    // field and each record is copied by its own step.
    std::string trimmed;
    for (const std::size_t block : {1, 3, 16, 61, 97, 256, 1 << 16}) {
      for (const bool trimming : {false, true}) {
        Board b;
        b.state.channels.set_read_block_size(block);
        b.state.counting_threads = block >= 61 ? 2 : 0;
        if (trimming) Trim(b);
        const ScanResult r = Scan(b, log, list);
        ASSERT_EQ(r.error, expected.error) << "log " << n << ", blocks of " << block << ", trimming " << trimming;
        ASSERT_EQ(r.dump, expected.dump) << "log " << n << ", blocks of " << block << ", trimming " << trimming;
        if (!trimming || r.error != 0) continue;
        if (block == 1) trimmed = b.fake.files.files["SCRATCH.LOG"];
        ASSERT_EQ(b.fake.files.files["SCRATCH.LOG"], trimmed) << "log " << n << ", blocks of " << block;
      }
    }
  }
}

// A copy of a log of a few hundred kilobytes, most of it lines as the
// mailer writes them (copied a block at a time, in one piece), now and
// then a line laid out anew: the same bytes whatever the blocks and the
// threads that count them.
TEST(LogScanner, ACopyInOnePieceHoldsTheBytesOfTheCopyRecordByRecord) {
  const std::string sent = "       Bundle sent to 1:234/5";
  std::vector<std::string> lines;
  std::vector<std::string> kept;  // every line is of the kept day
  const auto line = [&](const std::string& log_line, const std::string& kept_line) {
    lines.push_back(log_line);
    kept.push_back(kept_line);
  };
  for (int exchange = 0; exchange < 900; ++exchange) {
    line(Dated("07-05-91", exchange % 2 == 0 ? "Export" : "Import"), Dated("07-05-91", exchange % 2 == 0 ? "Export" : "Import"));
    for (int k = 0; k < 8; ++k) {
      const std::string record = testing::MailerMsgs(" 1" + std::to_string(k), k % 2 ? "SYSOPS" : "ADS");
      line(record, record);
    }
    // In the first and the last exchange, a line the copy indents anew.
    if (exchange == 0 || exchange == 899) line("   " + Msgs("  2", "NETMAIL"), testing::MailerMsgs("  2", "NETMAIL"));
    line(sent, sent);
  }
  const std::string log = CrLf(lines);
  ASSERT_GT(log.size(), std::size_t{4} << 16);
  std::string counts;  // as read record by record, in blocks of one byte
  for (const std::size_t block : {std::size_t{1}, std::size_t{61}, std::size_t{4096}, std::size_t{20000},
                                  std::size_t{1} << 16, DefaultReadBlockSize}) {
    for (const int threads : {0, 2}) {
      if (threads != 0 && block < 4096) continue;  // a thread a byte: slow, and nothing more to see
      Board b;
      b.state.channels.set_read_block_size(block);
      b.state.counting_threads = threads;
      Trim(b);
      const ScanResult r = Scan(b, log);
      ASSERT_EQ(r.error, 0) << "blocks of " << block;
      if (block == 1) counts = r.dump;
      EXPECT_EQ(r.dump, counts) << "blocks of " << block << ", threads " << threads;
      EXPECT_EQ(b.fake.files.files["SCRATCH.LOG"], CrLf(kept)) << "blocks of " << block << ", threads " << threads;
    }
  }
}

// Counts near the top of the range, read by the full rules ("9E5"), then
// counts of 999 in blocks that are counted ahead, until a sum would leave
// the 32-bit range. The scan stops at the record where that happens, trimming
// or not, with the category totals of the records before it, and every
// conference's counts as when the log is read record by record (blocks of
// one byte, where nothing is counted ahead): a block whose sums do not fit
// adds nothing, also where some of its sums would fit.
TEST(LogScanner, AnOverflowBehindCountsTakenAheadIsMetAtItsRecord) {
  // The lines of a log: each run of records, as many times as it says.
  using Run = std::pair<int, std::vector<std::string>>;
  const auto lines_of = [](const std::vector<Run>& runs) {
    std::vector<std::string> lines;
    for (const auto& [times, records] : runs) {
      for (int k = 0; k < times; ++k) lines.insert(lines.end(), records.begin(), records.end());
    }
    return lines;
  };
  const std::string today_out = Dated("07-05-91", "Export");
  const std::string general = Msgs("999", "GENERAL ");
  const std::string sysops = Msgs("999", "SYSOPS  ");
  const std::string general_nines = Msgs("9E5", "GENERAL ");
  const std::string sysops_nines = Msgs("9E5", "SYSOPS  ");
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string totals;  // the dump from its category totals on
  };
  // 2385 counts of 900,000 are 2,146,500,000, which leaves 983,647 below
  // 2^31: 984 counts of 999 (983,016) fit, the 985th does not.
  const Case cases[] = {
      {"one conference: its count and the category total overflow at the 985th count",
       lines_of({{1, {today_out}}, {2385, {general_nines}}, {1200, {general}}}),
       "| T7=2147483016 | out 0 in 0"},
      {"two conferences: the category total overflows at the 985th count",
       lines_of({{1, {today_out}}, {1193, {general_nines}}, {1192, {sysops_nines}}, {1200, {general, sysops}}}),
       "| T7=2147483016 | out 0 in 0"},
      // SYSOPS's OUT total: 1193 and 1192 counts of 900,000 in yesterday's
      // and today's export, 2,146,500,000, then its 985th count of 999
      // overflows, behind 985 of GENERAL's: T7 is 1,072,800,000 and 1969
      // counts of 999.
      {"one conference's OUT total overflows, behind another's count",
       lines_of({{1, {Dated("07-04-91", "Export")}},
                 {1193, {sysops_nines}},
                 {1, {today_out}},
                 {1192, {sysops_nines}},
                 {1200, {general, sysops}}}),
       "| T5=1073700000 T7=1074767031 | out 0 in 0"},
  };
  const auto counts_part = [](const std::string& dump) { return dump.substr(0, dump.find("| ")); };
  const auto totals_part = [](const std::string& dump) { return dump.substr(dump.find("| ")); };
  for (const Case& c : cases) {
    const std::string log = CrLf(c.lines);
    Board in_turn;
    in_turn.state.channels.set_read_block_size(1);
    in_turn.state.counting_threads = 0;
    const ScanResult reference = Scan(in_turn, log);
    EXPECT_EQ(reference.error, error::Overflow) << c.name << ", read record by record";
    EXPECT_EQ(totals_part(reference.dump), c.totals) << c.name << ", read record by record";
    for (const std::size_t block : {61, 4096, 1 << 16}) {
      for (const bool trimming : {false, true}) {
        Board b;
        b.state.channels.set_read_block_size(block);
        b.state.counting_threads = 2;
        if (trimming) Trim(b);
        const ScanResult r = Scan(b, log);
        EXPECT_EQ(r.error, error::Overflow) << c.name << ", blocks of " << block << ", trimming " << trimming;
        EXPECT_EQ(totals_part(r.dump), c.totals) << c.name << ", blocks of " << block << ", trimming " << trimming;
        EXPECT_EQ(counts_part(r.dump), counts_part(reference.dump))
            << c.name << ", blocks of " << block << ", trimming " << trimming;
      }
    }
  }
}

TEST(LogScanner, MissingLogFailsAfterTheLabel) {
  Board b;
  SetConferences(b.state.conferences, kConferences);
  b.state.settings.log_file = "log.txt";
  EXPECT_EQ(ErrorOf([&] { LogScanStep(b.state); }), error::FileNotFound);
  EXPECT_EQ(b.fake.console.out, "\r\nCounting messages in LOG.TXT   ");
}

TEST(LogScanner, GrandTotalBeyond32BitsIsError6) {
  Board b;
  SetConferences(b.state.conferences, kConferences);
  b.state.conferences.direction_totals[1][2] = std::numeric_limits<std::int32_t>::max() - 1;
  b.state.conferences.direction_totals[2][2] = 2;
  b.state.settings.log_file = "log.txt";
  b.fake.files.files["log.txt"] = "";
  EXPECT_EQ(ErrorOf([&] { LogScanStep(b.state); }), error::Overflow);
}

// ------------------------------------------------------------ spinner

// The console with each spinner glyph shown as "*"; glyphs outside 224 to
// 237 are left as they are, and so fail the comparison.
std::string MaskGlyphs(const std::string& console) {
  std::string out = console;
  for (char& ch : out) {
    const int code = static_cast<unsigned char>(ch);
    if (code >= 224 && code <= 237) ch = '*';
  }
  return out;
}

TEST(LogSpinner, OneGlyphPerCountedRecordOnATerminal) {
  Board b;
  b.fake.console.terminal = true;
  // Three counted records (one of an unknown conference), one passed over.
  const ScanResult r = Scan(b, CrLf({Dated("07-05-91", "Export"), Msgs("  1", "GENERAL "),
                                     Msgs("  1", "UNKNOWN "), Msgs("  1", "SYSOPS  "), "x",
                                     Dated("07-01-91", "Export"), Msgs("  1", "GENERAL ")}));
  EXPECT_EQ(r.error, 0);
  // log.txt has 7 characters: the spinner stands in column 33.
  EXPECT_EQ(MaskGlyphs(r.console),
            "\r\nCounting messages in LOG.TXT   <COL33>*<COL33>*<COL33>*<COL33> "
            "\r\n  Messages Out:  2   Messages In:  0 \r\n");
}

TEST(LogSpinner, ColumnBeyondTheWidthShowsNothing) {
  struct Case {
    const char* name;
    std::size_t path_length;
    int width;
    bool shown;
  };
  const Case cases[] = {
      {"a path of 54 characters: column 80 of 80", 54, 80, true},
      {"a path of 55 characters: column 81 of 80", 55, 80, false},
  };
  for (const Case& c : cases) {
    Board b;
    b.fake.console.terminal = true;
    b.fake.console.width = c.width;
    SetConferences(b.state.conferences, kConferences);
    const std::string path = std::string(c.path_length - 4, 'x') + ".log";
    b.state.settings.log_file = path;
    b.fake.files.files[path] = CrLf({Dated("07-05-91", "Export"), Msgs("  1", "GENERAL ")});
    EXPECT_EQ(ErrorOf([&] { LogScanStep(b.state); }), 0) << "case: " << c.name;
    const std::string column = "<COL" + std::to_string(c.path_length + 26) + ">";
    const std::string spinner = c.shown ? column + "*" + column + " " : "";
    std::string upper = path;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(MaskGlyphs(b.fake.console.out), "\r\nCounting messages in " + upper + "   " + spinner +
                                                  "\r\n  Messages Out:  1   Messages In:  0 \r\n")
        << "case: " << c.name;
  }
}

TEST(LogSpinner, GlyphsCoverTheFourteenCodesAsTheClockMoves) {
  Board b;
  b.fake.console.terminal = true;
  std::set<int> seen;
  for (int tick = 0; tick < 2000; ++tick) {
    b.fake.clock.seconds = 36000.0 + tick * 0.05;
    b.fake.console.out.clear();
    ProgressSpinner(b.state.writer, b.fake.clock, 33);
    ASSERT_EQ(b.fake.console.out.size(), 8u);  // "<COL33>" and the glyph
    seen.insert(static_cast<unsigned char>(b.fake.console.out.back()));
  }
  EXPECT_EQ(seen.size(), 14u);
  EXPECT_EQ(*seen.begin(), 224);
  EXPECT_EQ(*seen.rbegin(), 237);
}

// ------------------------------------------------------- last transfer

TEST(LogLastTransfer, LineAndPad) {
  // The second field: 24 characters, then the description from 25.
  const std::string lead = "Last transfer completed:";
  const std::string description = "07-05-91 03:12:44 OK";  // 20 characters
  struct Case {
    const char* name;
    std::string network;
    std::string status;  // empty: no file
    std::string line;
    int pad;
    int error;
  };
  // With a 20-character description the line has 37 + m characters.
  auto net = [](std::size_t m) { return std::string(m, 'N'); };
  const std::string two = CrLf({"Status OK", lead + description});
  const Case cases[] = {
      {"L = 50", net(13), two, "Last Successful " + net(13) + " " + description, 14, 0},
      {"L = 51", net(14), two, "Last Successful " + net(14) + " " + description, 14, 0},
      {"L = 52", net(15), two, "Last Successful " + net(15) + " " + description, 13, 0},
      {"L = 53", net(16), two, "Last Successful " + net(16) + " " + description, 12, 0},
      {"L = 78", net(41), two, "Last Successful " + net(41) + " " + description, 0, 0},
      {"L = 79", net(42), two, "Last Successful " + net(42) + " " + description, 0, 0},
      {"L = 80: error 5", net(43), two, "", 0, 5},
      {"a second field of 24 characters", "DemoNet", CrLf({"Status OK", lead}),
       "Last Successful DemoNet ", 27, 0},
      {"only characters 25 to 58 of a longer field", "DemoNet",
       CrLf({"Status OK", lead + "0123456789012345678901234567890123EXTRA TEXT"}),
       "Last Successful DemoNet 0123456789012345678901234567890123", 10, 0},
      {"later fields are not read", "DemoNet",
       CrLf({"Status OK", lead + description}) + "   ",
       "Last Successful DemoNet " + description, 17, 0},
      {"one field: error 62", "DemoNet", CrLf({"Status OK"}), "", 0, 62},
      {"no status file: error 53", "DemoNet", "", "", 0, 53},
  };
  for (const Case& c : cases) {
    Board b;
    b.state.settings.network_name = c.network;
    b.state.settings.status_file = "status.dat";
    if (!c.status.empty()) b.fake.files.files["status.dat"] = c.status;
    EXPECT_EQ(ErrorOf([&] { LastTransferStep(b.state); }), c.error) << "case: " << c.name;
    EXPECT_EQ(b.fake.console.out, "") << "case: " << c.name;
    if (c.error != 0) continue;
    EXPECT_EQ(b.state.last_transfer.LastTransferLine, c.line) << "case: " << c.name;
    EXPECT_EQ(b.state.last_transfer.LastTransferPad, std::string(static_cast<std::size_t>(c.pad), ' '))
        << "case: " << c.name;
  }
}

}  // namespace
}  // namespace xfersum
