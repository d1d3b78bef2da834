// Files of a POSIX host. A backslash in a name is a directory separator
// and becomes '/' before the name reaches the host; every failure is
// thrown as the run-time error the host's errno maps to.
#pragma once

#include "platform/file_system.h"

namespace xfersum {

class PosixFileSystem : public FileSystem {
 public:
  // Reading: a missing file is 53 when its directory exists and 76 when
  // not; a directory, or access refused, is 75; a lock conflict 70; no
  // free descriptor 67; EIO 57; any other failure 53.
  std::unique_ptr<InputFile> OpenForReading(const std::string& name) override;
  // Writing: a missing directory is 76; a directory, a read-only file or
  // access refused 75; a lock conflict 70; no free descriptor, or no room
  // for a new file in the directory, 67; EIO 57; any other failure 75.
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& name) override;
  std::optional<FileIdentity> IdentityOf(const std::string& name) override;
  // A missing file is no failure; otherwise the errors of opening for
  // writing (a missing directory is no failure either).
  void Remove(const std::string& name) override;
};

}  // namespace xfersum
