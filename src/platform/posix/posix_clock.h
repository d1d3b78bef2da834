// The host's local clock (localtime of the process's time zone).
#pragma once

#include "platform/clock.h"

namespace xfersum {

class PosixClock : public Clock {
 public:
  PosixClock();
  LocalDate Today() override;
  // Whole seconds from the local time, the fraction from the real-time
  // clock's nanoseconds.
  double SecondsSinceMidnight() override;
};

}  // namespace xfersum
