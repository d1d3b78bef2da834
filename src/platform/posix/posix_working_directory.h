// The current directory of a POSIX process.
#pragma once

#include "platform/working_directory.h"

namespace xfersum {

class PosixWorkingDirectory : public WorkingDirectory {
 public:
  // chdir(2); the reason of a failure is the text of its errno.
  DirectoryChange Enter(const std::string& directory) override;
};

}  // namespace xfersum
