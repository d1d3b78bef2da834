// Process-wide settings of the Windows host.
#include "platform/win32/win32_host.h"

#include <windows.h>

namespace xfersum {

void PrepareHost() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

}  // namespace xfersum
