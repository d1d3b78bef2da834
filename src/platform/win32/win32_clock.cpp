// Local date and time of day from GetLocalTime.
#include "platform/win32/win32_clock.h"

#include <windows.h>

namespace xfersum {

LocalDate Win32Clock::Today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return LocalDate{now.wYear, now.wMonth, now.wDay};
}

double Win32Clock::SecondsSinceMidnight() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const int whole = now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
  return whole + now.wMilliseconds / 1000.0;
}

}  // namespace xfersum
