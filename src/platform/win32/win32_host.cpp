// Process-wide settings of the Windows host.
#include "platform/win32/win32_host.h"

#include <windows.h>

namespace xfersum {

void PrepareHost() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

unsigned UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  unsigned cores = 0;
  // Each pass clears the lowest set bit, so the loop runs once per processor in the mask: 1011
  // becomes 1010, 1000, then 0, giving 3.
  for (; process != 0; process &= process - 1) ++cores;
  return cores;
}

}  // namespace xfersum
