// Files of a Windows host. Names are used as written; every file is opened
// sharing reading, writing and deletion with other processes, so that the
// mailer can go on writing the log while a run reads and rotates it. Every
// failure is thrown as the run-time error of the Windows error table
// (win32_errors.h).
#pragma once

#include "platform/file_system.h"

namespace xfersum {

class Win32FileSystem : public FileSystem {
 public:
  // Anything but a disk file (a directory, a device such as CON, AUX,
  // COM1 or NUL, a pipe) is refused with error 75, before it is read.
  std::unique_ptr<InputFile> OpenForReading(const std::string& name) override;
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& name) override;
  std::unique_ptr<OutputFile> CreateNew(const std::string& name) override;
  std::unique_ptr<OutputFile> OpenForAppending(const std::string& name) override;
  std::optional<FileIdentity> IdentityOf(const std::string& name) override;
  // A reparse point (a symbolic link or a junction) is a link.
  NameKind KindOf(const std::string& name) override;
  // Full paths (GetFullPathName) compared ignoring letter case, or the
  // same volume and file index.
  bool SameFile(const std::string& a, const std::string& b) override;
  // The same full path, or the same last part (letter case ignored) in
  // one directory reached by two paths.
  bool SameEntry(const std::string& a, const std::string& b) override;
  // Replaces what stands under `to`, written through to the disk.
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& name) override;
  // From the attributes alone: a directory or a read-only file under the
  // name is 75, a missing directory 76. What the access control lists
  // allow is found only when the run opens the file.
  void ProbeWriting(const std::string& name, WriteKind kind) override;
  // No directory keeps its names for their owners: false.
  bool KeptForItsOwner(const std::string&) override { return false; }
  // Letter case does not tell names apart: nothing.
  std::optional<std::string> NameInOtherCase(const std::string& name) override;
  bool TakesDriveLetters() const override { return true; }
};

}  // namespace xfersum
