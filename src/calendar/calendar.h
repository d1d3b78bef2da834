// Date texts (mm-dd-yy), packed dates (yymmdd) and day numbers, and the
// calendar of a run: today's four-day window and the trimming cut-off. Two-digit years always mean 19yy; every year whose two digits
// divide by four is a leap year (00 included), so the day counting also
// holds for the years 2000 to 2099 read as 19yy. Dates before 01-01-00
// are outside the model.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace xfersum {

using DateText = std::string;       // 8 bytes, mm-dd-yy
using PackedDate = std::int32_t;    // yy * 10000 + mm * 100 + dd
using DayNumber = std::int32_t;     // equals the Julian Day Number

struct Calendar {
  std::array<DateText, 5> window;   // entries 1..4, oldest first; [0] unused
  PackedDate today_packed = 0;
  DayNumber today_day = 0;
  DayNumber cutoff_day = 0;         // today_day - keep_days + 1
};

// The number a text begins with, after skipping blanks, tabs, CR and LF
// anywhere (also between digits); 0 when there is none.
double NumericValue(std::string_view text);

// Any text: the numeric values of characters 1-2 (month), 4-5 (day) and
// 7-8 (year), a part beyond the end counting 0, combined as yymmdd and
// rounded half to even. Characters 3 and 6 are not looked at.
PackedDate DateTextToPacked(std::string_view text);

// The parts of a packed date, each by floor division: yy, mm and dd.
std::int32_t PackedYear(PackedDate p);
std::int32_t PackedMonth(PackedDate p);
std::int32_t PackedDay(PackedDate p);

// The day number of a packed date. A date that does not exist is carried
// on by the arithmetic: 02-30-91 counts as 03-02-91, day 00 as the last
// day of the month before, month 00 as November of the year before.
DayNumber PackedToDayNumber(PackedDate p);
// The inverse of PackedToDayNumber on every date from 01-01-00 to
// 12-31-99. Days before 01-01-00 give a negative packed date (year -1).
PackedDate DayNumberToPacked(DayNumber n);
// mm-dd-yy with leading zeros. A negative year (only days before 01-01-00)
// is written as its sign and digits, so 12-29 of year -1 is "12-29--1":
// still 8 bytes wide, and a text that no log record's date can equal.
DateText PackedToDateText(PackedDate p);

// The calendar for a run whose date is `today`: window entry 4 from the
// date itself (a year 2000 or later gives its last two digits, counted
// as 19yy), entries 1 to 3 for the three days before it, and the first
// day that log trimming keeps, today_day - keep_days + 1.
Calendar BuildCalendar(const LocalDate& today, std::int32_t keep_days);

// The calendar phase: the calendar of today as the clock gives it, read
// once, so that a run that passes midnight keeps the date it started
// with. It prints nothing.
Calendar TodaysCalendar(Clock& clock, std::int32_t keep_days);

}  // namespace xfersum
