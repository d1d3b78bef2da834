// The local clock of a Windows host (GetLocalTime: the system's time zone
// and daylight saving rules).
#pragma once

#include "platform/clock.h"

namespace xfersum {

class Win32Clock : public Clock {
 public:
  LocalDate Today() override;
  // To the millisecond.
  double SecondsSinceMidnight() override;
};

}  // namespace xfersum
