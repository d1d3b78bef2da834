// The host's local clock: today's date and the time of day.
#pragma once

namespace xfersum {

struct LocalDate {
  int year = 0;   // full year, e.g. 1991
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDate Today() = 0;
  // Seconds since local midnight, to the clock's resolution.
  virtual double SecondsSinceMidnight() = 0;
};

}  // namespace xfersum
