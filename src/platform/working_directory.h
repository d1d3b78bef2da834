// The current directory, which every relative name is taken from: the
// settings file, every file the settings name and the command interpreter
// of the log rotation. The command line may change it before anything
// else happens.
#pragma once

#include <string>

namespace xfersum {

struct DirectoryChange {
  bool done = true;
  std::string reason;  // why it could not be entered, in the host's words
};

class WorkingDirectory {
 public:
  virtual ~WorkingDirectory() = default;
  // Makes `directory`, taken from the current directory when it is
  // relative, the current directory; the name is the host's own, as typed
  // on the command line. When it cannot be entered the current directory
  // stays, and the outcome says why, such as "No such file or directory".
  virtual DirectoryChange Enter(const std::string& directory) = 0;
};

}  // namespace xfersum
