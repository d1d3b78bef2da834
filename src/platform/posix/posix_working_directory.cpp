// Changing the process's current directory.
#include "platform/posix/posix_working_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace xfersum {

DirectoryChange PosixWorkingDirectory::Enter(const std::string& directory) {
  if (::chdir(directory.c_str()) == 0) return {};
  return DirectoryChange{false, std::strerror(errno)};
}

}  // namespace xfersum
