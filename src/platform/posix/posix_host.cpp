// Process-wide signal settings of the POSIX host.
#include "platform/posix/posix_host.h"

#include <csignal>

namespace xfersum {

void PrepareHost() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // A parent that ignores SIGCHLD would leave us unable to wait for the
  // command interpreter of the log rotation.
  std::signal(SIGCHLD, SIG_DFL);
}

}  // namespace xfersum
