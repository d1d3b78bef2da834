// Date texts (mm-dd-yy), packed dates (yymmdd) and day numbers, and the
// calendar phase that fixes today's four-day window and the trimming
// cut-off. Two-digit years always mean 19yy; every year whose two digits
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

struct ProgramState;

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

PackedDate DateTextToPacked(std::string_view text);
std::int32_t PackedYear(PackedDate p);
std::int32_t PackedMonth(PackedDate p);
std::int32_t PackedDay(PackedDate p);
DayNumber PackedToDayNumber(PackedDate p);
PackedDate DayNumberToPacked(DayNumber n);
DateText PackedToDateText(PackedDate p);

Calendar BuildCalendar(const LocalDate& today, std::int32_t keep_days);

// The calendar phase: fills state.calendar from the host's clock.
void CalendarPhase(ProgramState& state);

}  // namespace xfersum
