// System calls on descriptors of the POSIX host, tried again when a signal
// interrupts them, and the identity of a file.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace xfersum {

// Makes the call again while a signal interrupts it: its result, negative
// with errno set when it fails.
template <typename Call>
auto Retrying(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// A descriptor, closed on exec, or -1 with errno set.
inline int OpenRetrying(const std::string& host_name, int flags, mode_t mode = 0) {
  return Retrying([&] { return ::open(host_name.c_str(), flags | O_CLOEXEC, mode); });
}

// Writes all the bytes: 0, or the errno of the failure (a write that
// takes nothing is a full disk). A descriptor left non-blocking by whoever
// started the program (standard output) is waited for.
inline int WriteRetrying(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done > 0) {
      data += done;
      size -= static_cast<std::size_t>(done);
    } else if (done == 0) {
      return ENOSPC;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// Closes the descriptor, never twice: 0, or the errno of the failure. An
// interrupted close has released the descriptor all the same, and is no
// failure.
inline int CloseOnce(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

inline FileIdentity IdentityFromStat(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The file a host name reaches (links followed), if any.
inline std::optional<FileIdentity> IdentityOfHostName(const std::string& host_name) {
  struct stat info {};
  if (::stat(host_name.c_str(), &info) != 0) return std::nullopt;
  return IdentityFromStat(info);
}

}  // namespace xfersum
