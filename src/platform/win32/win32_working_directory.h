// The current directory of a Windows process (its current directory on
// its current drive).
#pragma once

#include "platform/working_directory.h"

namespace xfersum {

class Win32WorkingDirectory : public WorkingDirectory {
 public:
  // SetCurrentDirectory of the name as typed (a drive letter enters that
  // drive too); the reason of a failure is the system's text.
  DirectoryChange Enter(const std::string& directory) override;
};

}  // namespace xfersum
