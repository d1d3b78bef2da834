// Local date and time of day from the C library's view of the time zone.
#include "platform/posix/posix_clock.h"

#include <ctime>

namespace xfersum {

// localtime_r need not read TZ by itself; tzset makes sure it has.
PosixClock::PosixClock() { tzset(); }

LocalDate PosixClock::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

double PosixClock::SecondsSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  const int whole = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return whole + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace xfersum
