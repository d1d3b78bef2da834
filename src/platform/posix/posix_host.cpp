// Process-wide signal settings of the POSIX host.
#include "platform/posix/posix_host.h"

#include <csignal>

namespace xfersum {

void PrepareHost() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace xfersum
