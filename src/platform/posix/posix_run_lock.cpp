// Locking the run's directories with flock, waiting for another run by
// trying again every few hundredths of a second against a steady clock.
#include "platform/posix/posix_run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "base/run_error.h"
#include "platform/posix/host_name.h"
#include "platform/posix/posix_io.h"

namespace xfersum {
namespace {

constexpr std::chrono::milliseconds RetryInterval{50};

// Takes the lock if it is free; gives whether another holder keeps it.
bool HeldByAnother(int fd) {
  if (Retrying([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return false;
  // Any other failure (ENOLCK, EBADF, EOPNOTSUPP: a file system without
  // such locks) leaves the directory unlocked: no run stops for want of a lock.
  return errno == EWOULDBLOCK || errno == EAGAIN;
}

}  // namespace

PosixRunLock::PosixRunLock(std::chrono::milliseconds wait_limit) : wait_limit_(wait_limit) {}

PosixRunLock::~PosixRunLock() { Release(); }

void PosixRunLock::Acquire(const std::vector<std::string>& directories,
                           const std::function<void()>& on_wait) {
  // Every descriptor goes to held_ as soon as it is open (the room is made
  // first), so that Release closes it whatever happens. A directory that
  // is there already, by another name or from an earlier call, is not
  // opened twice: a second descriptor would wait for the first one's lock.
  held_.reserve(held_.size() + directories.size());
  const std::size_t first = held_.size();
  for (const std::string& name : directories) {
    const int fd = OpenRetrying(name.empty() ? std::string(".") : HostName(name), O_RDONLY | O_DIRECTORY);
    if (fd < 0) continue;
    struct stat info {};
    const auto known = [&](const Directory& d) { return d.identity == IdentityFromStat(info); };
    if (::fstat(fd, &info) != 0 || std::any_of(held_.begin(), held_.end(), known)) {
      ::close(fd);
      continue;
    }
    held_.push_back(Directory{IdentityFromStat(info), fd});
  }
  const auto wanted = held_.begin() + static_cast<std::ptrdiff_t>(first);
  std::sort(wanted, held_.end(), [](const Directory& a, const Directory& b) { return a.identity < b.identity; });

  std::optional<std::chrono::steady_clock::time_point> give_up;  // set when the wait begins
  for (std::size_t k = first; k < held_.size(); ++k) {
    while (HeldByAnother(held_[k].fd)) {
      if (!give_up) {
        give_up = std::chrono::steady_clock::now() + wait_limit_;
        on_wait();
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= *give_up) {
        Release();
        throw RunError(error::PermissionDenied);
      }
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(RetryInterval, *give_up - now));
    }
  }
}

void PosixRunLock::Release() noexcept {
  for (const Directory& directory : held_) {
    ::flock(directory.fd, LOCK_UN);
    ::close(directory.fd);
  }
  held_.clear();
}

}  // namespace xfersum
