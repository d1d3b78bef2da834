// Date texts, packed dates, day numbers and the four-day window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "calendar/calendar.h"

namespace xfersum {
namespace {

// A plain integer Julian Day Number of a Gregorian date, as a reference
// the floor formulas are checked against.
std::int32_t GregorianJdn(int year, int month, int day) {
  // January and February count as months 10 and 11 of the year before, so the leap day comes last
  // in the shifted year and (153 * m + 2) / 5 can give the days before any month. For 5 July 1991,
  // a is 0, y is 6791 and m is 4: 5 + 122 + 2478715 + 1697 - 67 + 16 - 32045 = 2448443.
  const int a = (14 - month) / 12;
  const int y = year + 4800 - a;
  const int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// The calendar's day number of 19yy-mm-dd: the Julian Day Number, except
// that year 00 is a leap year here, so its January and February (and its
// 29 February, which the Gregorian formula counts as 1 March) sit one day
// lower.
std::int32_t ReferenceDay(int yy, int mm, int dd) {
  // For 02-29-00 the formula gives 2415080, the same as for 03-01-00; taking one off gives
  // 2415079, so the two dates stay distinct and consecutive.
  return GregorianJdn(1900 + yy, mm, dd) - (yy == 0 && mm <= 2 ? 1 : 0);
}

std::string Text(int mm, int dd, int yy) {
  // Three 32-bit numbers of at most 11 characters, two hyphens and the closing null need 36 bytes,
  // so even odd arguments are not cut short.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%02d", mm, dd, yy);
  return buffer;
}

TEST(NumericValue, ReadsTheLeadingNumberSkippingBlanksTabsAndLineEnds) {
  struct Case {
    const char* name;
    std::string text;
    double expected;
  };
  // Blanks, tabs and line ends are dropped wherever they stand, even inside an exponent: "1 E - 2"
  // reads as 1E-2. An exponent letter with no digits after it leaves the mantissa as it was, so
  // "4E+" is 4.
  const Case cases[] = {
      {"empty", "", 0},
      {"digits", "12", 12},
      {"blanks between digits", " 1 2", 12},
      {"tab, CR and LF between digits", "\t3\r\n4", 34},
      {"blank after the sign", "- 5", -5},
      {"plus sign", "+7", 7},
      {"letters", "ab", 0},
      {"lone minus", "-", 0},
      {"lone point", ".", 0},
      {"decimal point", "1.5", 1.5},
      {"no digit before the point", ".25", 0.25},
      {"exponent E", "1E3", 1000},
      {"exponent d, lower case", "2d2", 200},
      {"negative exponent", "15e-1", 1.5},
      {"blanks inside the exponent", "1 E - 2", 0.01},
      {"exponent letter without digits", "4E", 4},
      {"exponent letter and sign without digits", "4E+", 4},
      {"an exponent without a mantissa", "e5", 0},
      {"a sign and a point before an exponent", "-.e5", 0},
      {"a sign and a point", "-.", 0},
      {"stops at the first other character", "12abc", 12},
      {"a minus ends the number", "3-4", 3},
  };
  for (const Case& c : cases) {
    const double value = NumericValue(c.text);
    // This comparison allows a few units in the last place, which fractions such as 0.01 may need,
    // but it takes 0 and -0 as equal; that is why the sign is compared separately.
    EXPECT_DOUBLE_EQ(value, c.expected) << "case: " << c.name;
    // Without a digit, 0 and never -0 (which the Windows build's strtod
    // reads of a sign with no digit).
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << "case: " << c.name;
  }
}

TEST(DateTextToPacked, CombinesTheThreeParts) {
  struct Case {
    const char* name;
    std::string text;
    PackedDate expected;
  };
  // The month is in characters 1 and 2, the day in 4 and 5, the year in 7 and 8, and the result is
  // year * 10000 + month * 100 + day. A part that is missing or not numeric counts as 0, so
  // "07-05-ab" gives 705. The rounding cases lie at 910100.5, which goes to the even 910100, and
  // at 910100.9, which goes to 910101.
  const Case cases[] = {
      {"ordinary date", "07-05-91", 910705},
      {"year 00", "01-01-00", 101},
      {"year part not numeric", "07-05-ab", 705},
      {"separators are not looked at", "12/31x99", 991231},
      {"text ends after the day", "07-05", 705},
      {"empty text", "", 0},
      {"only characters 1 to 8 count", "03-15-9107", 910315},
      {"half a day rounds to the even neighbour", "01-.5-91", 910100},
      {"more than half a day rounds up", "01-.9-91", 910101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTextToPacked(c.text), c.expected) << "case: " << c.name;
  }
}

TEST(PackedParts, SplitByFloorDivision) {
  struct Case {
    const char* name;
    PackedDate p;
    std::int32_t yy, mm, dd;
  };
  // Negative dates need division that rounds down: -8771 is -1 * 10000 + 1229, hence year -1,
  // month 12, day 29. Division that truncates toward zero would give year 0 and a negative month
  // and day.
  const Case cases[] = {
      {"ordinary date", 910705, 91, 7, 5},
      {"year 00", 705, 0, 7, 5},
      {"year -1", -8771, -1, 12, 29},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackedYear(c.p), c.yy) << "case: " << c.name;
    EXPECT_EQ(PackedMonth(c.p), c.mm) << "case: " << c.name;
    EXPECT_EQ(PackedDay(c.p), c.dd) << "case: " << c.name;
  }
}

TEST(PackedToDayNumber, FixedPointsOfTheCount) {
  struct Case {
    const char* name;
    PackedDate p;
    DayNumber expected;
  };
  const Case cases[] = {
      {"12-31-99", 991231, 2451544},
      {"07-05-91", 910705, 2448443},
      {"06-29-91", 910629, 2448437},
      {"02-28-00", 228, 2415078},
      {"02-29-00 exists", 229, 2415079},
      {"03-01-00", 301, 2415080},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackedToDayNumber(c.p), c.expected) << "case: " << c.name;
  }
}

TEST(PackedToDayNumber, CarriesDatesThatDoNotExist) {
  struct Case {
    const char* name;
    PackedDate p;
    PackedDate same_day_as;
  };
  // Surplus days run on into the next month, day 0 is the last day of the month before, and month
  // 0 is December of the year before. So 910000 is day 0 of December 1990, which is 30 November.
  // Both sides come from the same function; the absolute values are pinned by the fixed points
  // above.
  const Case cases[] = {
      {"02-30-91 is 03-02-91", 910230, 910302},
      {"04-31-91 is 05-01-91", 910431, 910501},
      {"day 00: 01-00-91 is 12-31-90", 910100, 901231},
      {"month 00: 00-00-91 is 11-30-90", 910000, 901130},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackedToDayNumber(c.p), PackedToDayNumber(c.same_day_as)) << "case: " << c.name;
  }
}

// Every date of the model, in order: the day number matches the reference,
// each day is one more than the day before, and the day number, the packed
// date and the date text all convert back.
TEST(DayNumber, EveryDateFrom010100To123199RoundTrips) {
  const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // One below the first date, so that the step check in the loop also holds for 01-01-00.
  DayNumber previous = PackedToDayNumber(101) - 1;
  int dates = 0;
  for (int yy = 0; yy <= 99; ++yy) {
    for (int mm = 1; mm <= 12; ++mm) {
      // Year 00 passes yy % 4 == 0 and so has its 29 February, unlike 1900 in the Gregorian
      // calendar.
      const int days = month_days[mm - 1] + (mm == 2 && yy % 4 == 0 ? 1 : 0);
      for (int dd = 1; dd <= days; ++dd) {
        const PackedDate p = yy * 10000 + mm * 100 + dd;
        const std::string text = Text(mm, dd, yy);
        // Puts the date into any failure message. The checks below are ASSERTs, so the walk ends
        // at the first wrong date instead of reporting thousands.
        SCOPED_TRACE(text);
        const DayNumber n = PackedToDayNumber(p);
        ASSERT_EQ(n, ReferenceDay(yy, mm, dd));
        ASSERT_EQ(n, previous + 1);
        ASSERT_EQ(DayNumberToPacked(n), p);
        ASSERT_EQ(PackedToDateText(p), text);
        ASSERT_EQ(DateTextToPacked(text), p);
        previous = n;
        ++dates;
      }
    }
  }
  // 100 years of 365 days plus 25 leap days, for the years 00, 04 and so on to 96.
  EXPECT_EQ(dates, 36525);
}

TEST(PackedToDateText, WritesTwoDigitsWithLeadingZeros) {
  struct Case {
    const char* name;
    PackedDate p;
    const char* expected;
  };
  // A year of -1 fills its two places with the sign and the digit, which is why the text shows two
  // hyphens in a row and is still 8 characters long.
  const Case cases[] = {
      {"ordinary date", 910705, "07-05-91"},
      {"year 00", 101, "01-01-00"},
      {"year below ten", 41231, "12-31-04"},
      {"year -1 keeps its sign and stays 8 wide", -8771, "12-29--1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackedToDateText(c.p), c.expected) << "case: " << c.name;
  }
}

TEST(BuildCalendar, WindowTodayAndCutoff) {
  struct Case {
    const char* name;
    LocalDate today;
    std::int32_t keep_days;
    const char* window[4];
    PackedDate today_packed;
    DayNumber today_day;
    DayNumber cutoff_day;
  };
  // The window runs from three days before today to today, oldest first. The cut-off is today_day
  // - keep_days + 1, so today counts as one of the days kept: 2448443 - 7 + 1 = 2448437. With 0 or
  // fewer days it lies after today.
  const Case cases[] = {
      {"5 July 1991, 7 days kept", {1991, 7, 5}, 7,
       {"07-02-91", "07-03-91", "07-04-91", "07-05-91"}, 910705, 2448443, 2448437},
      {"one day kept: the cut-off is today", {1991, 7, 5}, 1,
       {"07-02-91", "07-03-91", "07-04-91", "07-05-91"}, 910705, 2448443, 2448443},
      {"no day kept: the cut-off is after today", {1991, 7, 5}, 0,
       {"07-02-91", "07-03-91", "07-04-91", "07-05-91"}, 910705, 2448443, 2448444},
      {"negative days kept", {1991, 7, 5}, -5,
       {"07-02-91", "07-03-91", "07-04-91", "07-05-91"}, 910705, 2448443, 2448449},
      {"across a month and year end", {1991, 1, 2}, 7,
       {"12-30-90", "12-31-90", "01-01-91", "01-02-91"}, 910102, 2448259, 2448253},
      {"leap year", {1992, 3, 1}, 3,
       {"02-27-92", "02-28-92", "02-29-92", "03-01-92"}, 920301, 2448683, 2448681},
      {"year 00 is a leap year", {1900, 3, 1}, 7,
       {"02-27-00", "02-28-00", "02-29-00", "03-01-00"}, 301, 2415080, 2415074},
      {"year below ten", {1905, 1, 1}, 7,
       {"12-29-04", "12-30-04", "12-31-04", "01-01-05"}, 50101, 2416847, 2416841},
      {"2000 counts as 00, and 29 February exists", {2000, 3, 1}, 7,
       {"02-27-00", "02-28-00", "02-29-00", "03-01-00"}, 301, 2415080, 2415074},
      // 2026 is read as 1926, whose 22 December has the JDN 2424872.
      {"2026 counts as 26", {2026, 12, 22}, 14,
       {"12-19-26", "12-20-26", "12-21-26", "12-22-26"}, 261222, 2424872, 2424859},
      // 1 January 00 is JDN 2415021 less the one day that 29 February 00
      // adds; the three days before it fall in year -1.
      {"days before 01-01-00", {2000, 1, 1}, 7,
       {"12-29--1", "12-30--1", "12-31--1", "01-01-00"}, 101, 2415020, 2415014},
  };
  for (const Case& c : cases) {
    const Calendar calendar = BuildCalendar(c.today, c.keep_days);
    for (int k = 1; k <= 4; ++k) {
      // The calendar's window is indexed from 1 and the table's from 0.
      EXPECT_EQ(calendar.window[k], c.window[k - 1]) << "case: " << c.name << ", entry " << k;
    }
    EXPECT_EQ(calendar.today_packed, c.today_packed) << "case: " << c.name;
    EXPECT_EQ(calendar.today_day, c.today_day) << "case: " << c.name;
    EXPECT_EQ(calendar.cutoff_day, c.cutoff_day) << "case: " << c.name;
  }
}

TEST(DayNumberToPacked, DayBeforeTheModelGivesYearMinusOne) {
  // Three days before 01-01-00 is 29 December of year -1, packed as -10000 + 1229 = -8771.
  EXPECT_EQ(DayNumberToPacked(PackedToDayNumber(101) - 3), -8771);
}

}  // namespace
}  // namespace xfersum
