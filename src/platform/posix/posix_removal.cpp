// Removing a name on a POSIX host, foreseen.
#include "platform/posix/posix_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#if defined(__linux__)
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

#include "platform/posix/host_name.h"

namespace xfersum {
namespace {

// Whether the process may remove the names of other users' files from a
// directory with the sticky bit.
bool OverridesOwners() {
#if defined(__linux__)
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the call fills two 32-bit words per set, so both elements must be there.
  // CAP_FOWNER is number 3: word 3 / 32 = 0, bit 3.
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return ((data[CAP_FOWNER / 32].effective >> (CAP_FOWNER % 32)) & 1U) != 0;
#else
  return ::geteuid() == 0;
#endif
}

}  // namespace

bool KeptForItsOwner(const std::string& host_name) {
  struct stat name {};
  struct stat directory {};
  if (::lstat(host_name.c_str(), &name) != 0) return false;
  // Unlike the lstat above, this follows a link, since the sticky bit and owner that count are
  // those of the directory reached.
  if (::stat(DirectoryOf(host_name).c_str(), &directory) != 0) return false;
  if ((directory.st_mode & S_ISVTX) == 0) return false;
  const uid_t self = ::geteuid();
  if (name.st_uid == self || directory.st_uid == self) return false;
  return !OverridesOwners();
}

int RemovalFailure(const std::string& host_name) {
  struct stat name {};
  if (::lstat(host_name.c_str(), &name) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  // Removal needs write and search permission on the directory, not on the file. Without
  // AT_EACCESS the real ids would be tested, while unlink goes by the effective ones.
  if (::faccessat(AT_FDCWD, DirectoryOf(host_name).c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  if (KeptForItsOwner(host_name)) return EPERM;
  // The mode comes from lstat, so a symbolic link to a directory passes and gives 0.
  if (S_ISDIR(name.st_mode)) return EISDIR;
  return 0;
}

}  // namespace xfersum
