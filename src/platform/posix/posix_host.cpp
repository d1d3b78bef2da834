// Process-wide settings of the POSIX host, and what it offers the run.
#include "platform/posix/posix_host.h"

#include <unistd.h>

#include <csignal>
#if defined(__linux__)
#include <sched.h>
#endif

namespace xfersum {

void PrepareHost() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // A parent that ignores SIGCHLD would leave us unable to wait for the
  // command interpreter of the log rotation.
  std::signal(SIGCHLD, SIG_DFL);
}

unsigned UsableCores() {
#if defined(__linux__)
  // The cores of the affinity mask, which taskset and cgroups narrow.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace xfersum
