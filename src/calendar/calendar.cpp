// Date texts, packed dates and day numbers. The day-number formulas work
// on doubles and take the floor of every product and quotient, so a day
// 0, a day 31 of a short month or a month 0 is carried into the
// neighbouring month instead of being refused.
#include "calendar/calendar.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "text/number_syntax.h"

namespace xfersum {

namespace {

constexpr double DaysPerYear = 365.25;
constexpr double DaysPerMonth = 30.6001;
constexpr double MarchOffset = 122.1;
constexpr double DayNumberBase = 1720982.0;

std::int32_t FloorToInt(double x) { return static_cast<std::int32_t>(std::floor(x)); }

// Characters `start` (from 1) and `start` + 1 of the text; empty beyond
// its end.
std::string_view TwoCharacters(std::string_view text, std::size_t start) {
  if (start > text.size()) return {};
  return text.substr(start - 1, 2);
}

// One part of a date text: two digits for 0 to 9 with a leading zero,
// otherwise the plain decimal digits with their sign.
std::string DatePart(std::int32_t value) {
  std::string digits = std::to_string(value);
  if (value >= 0 && value <= 9) digits.insert(digits.begin(), '0');
  return digits;
}

}  // namespace

double NumericValue(std::string_view text) {
  return LeadingNumber(text, SkipSet::BlanksTabsLineEnds);
}

PackedDate DateTextToPacked(std::string_view text) {
  const double mm = NumericValue(TwoCharacters(text, 1));
  const double dd = NumericValue(TwoCharacters(text, 4));
  const double yy = NumericValue(TwoCharacters(text, 7));
  // Each part is at most two characters, so the sum stays far inside
  // the 32-bit range.
  return static_cast<PackedDate>(std::nearbyint(yy * 10000.0 + mm * 100.0 + dd));
}

std::int32_t PackedYear(PackedDate p) { return FloorToInt(p / 10000.0); }

std::int32_t PackedDay(PackedDate p) { return p - FloorToInt(p / 100.0) * 100; }

std::int32_t PackedMonth(PackedDate p) {
  const std::int32_t yy = PackedYear(p);
  const std::int32_t dd = PackedDay(p);
  return FloorToInt((p - yy * 10000 - dd) / 100.0);
}

DayNumber PackedToDayNumber(PackedDate p) {
  const std::int32_t yy = PackedYear(p);
  const std::int32_t mm = PackedMonth(p);
  const std::int32_t dd = PackedDay(p);
  // Count the year from March, so that February's length only matters at
  // the end of the counted year.
  std::int32_t month = mm + 1;
  std::int32_t year = yy;
  if (mm <= 2) {
    month = mm + 13;
    year = yy - 1;
  }
  return FloorToInt((year + 1900) * DaysPerYear) + FloorToInt(month * DaysPerMonth) + dd +
         static_cast<std::int32_t>(DayNumberBase);
}

PackedDate DayNumberToPacked(DayNumber n) {
  const double a = n - DayNumberBase;
  // b: the year, counted from March, that holds the day.
  const double b = std::floor((a - MarchOffset) / DaysPerYear);
  // r: the day within that year's count; c: its month, 4 for March up to
  // 15 for February of the next calendar year.
  const double r = a - std::floor(b * DaysPerYear);
  const double c = std::floor(r / DaysPerMonth);
  const auto day = static_cast<std::int32_t>(r - std::floor(c * DaysPerMonth));
  const auto month = static_cast<std::int32_t>(c < 14 ? c - 1 : c - 13);
  const auto year = static_cast<std::int32_t>(month < 3 ? b + 1 : b);
  return year * 10000 + month * 100 + day - 19000000;
}

DateText PackedToDateText(PackedDate p) {
  const std::int32_t yy = FloorToInt(p / 10000.0);
  const std::int32_t r = p - yy * 10000;
  const std::int32_t mm = FloorToInt(r / 100.0);
  const std::int32_t dd = r - mm * 100;
  return DatePart(mm) + "-" + DatePart(dd) + "-" + DatePart(yy);
}

Calendar BuildCalendar(const LocalDate& today, std::int32_t keep_days) {
  Calendar calendar;
  calendar.window[4] = DatePart(today.month) + "-" + DatePart(today.day) + "-" +
                       DatePart(today.year % 100);
  calendar.today_packed = DateTextToPacked(calendar.window[4]);
  calendar.today_day = PackedToDayNumber(calendar.today_packed);
  // 32-bit arithmetic that wraps rather than overflows; keep_days comes
  // from a 16-bit setting, so no real value reaches the wrap.
  calendar.cutoff_day = static_cast<DayNumber>(static_cast<std::uint32_t>(calendar.today_day) -
                                               static_cast<std::uint32_t>(keep_days) + 1u);
  for (int k = 1; k <= 3; ++k) {
    calendar.window[k] = PackedToDateText(DayNumberToPacked(calendar.today_day - 4 + k));
  }
  return calendar;
}

Calendar TodaysCalendar(Clock& clock, std::int32_t keep_days) { return BuildCalendar(clock.Today(), keep_days); }

}  // namespace xfersum
