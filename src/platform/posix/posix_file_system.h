// Files of a POSIX host, whose names take a backslash as '/'
// (host_name.h).
#pragma once

#include "platform/file_system.h"

namespace xfersum {

class PosixFileSystem : public FileSystem {
 public:
  // Reading: a missing file is 53 when its directory exists and 76 when
  // not; anything but a regular file, or access refused, is 75; a lock conflict 70; no
  // free descriptor 67; EIO 57; any other failure 53.
  std::unique_ptr<InputFile> OpenForReading(const std::string& name) override;
  // Writing: a missing directory is 76; a directory, a read-only file or
  // access refused 75; a lock conflict 70; no free descriptor 67; EIO 57;
  // any other failure 75.
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& name) override;
  std::unique_ptr<OutputFile> CreateNew(const std::string& name) override;
  std::unique_ptr<OutputFile> OpenForAppending(const std::string& name) override;
  std::optional<FileIdentity> IdentityOf(const std::string& name) override;
  NameKind KindOf(const std::string& name) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool SameEntry(const std::string& a, const std::string& b) override;
  // A failure is the error of opening for writing.
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& name) override;
  // Asks the host whether this process may write (access(2) with the
  // effective ids), so that a read-only file system counts too.
  void ProbeWriting(const std::string& name, WriteKind kind) override;
  bool KeptForItsOwner(const std::string& name) override;
  // Each part of the name that does not exist is looked for in its
  // directory with ASCII letter case ignored.
  std::optional<std::string> NameInOtherCase(const std::string& name) override;
  // A name such as C:\NET\TRANSFER.LOG is a relative name beginning with
  // a directory "C:".
  bool TakesDriveLetters() const override { return false; }
};

}  // namespace xfersum
