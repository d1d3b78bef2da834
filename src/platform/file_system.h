// Files as the program sees them. Names are passed as written in the
// settings; the host layer turns DOS separators into its own, and throws
// every failure as the run-time error it maps it to.
#pragma once

#include <cstddef>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace xfersum {

// Identifies a file independently of the name it was reached by; ordered
// by device, then inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes; 0 only at the physical end. EIO is error 57.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // Reads up to `size` bytes at `offset`, leaving Read where it is: 0 only
  // at or beyond the physical end, which moves on as the file grows. For
  // blocks read out of order, bytes read again, and bytes the file gains.
  virtual std::size_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) = 0;
  virtual FileIdentity Identity() const = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all bytes; ENOSPC/EDQUOT/EFBIG are error 61, EIO 57.
  virtual void Write(const char* data, std::size_t size) = 0;
  // Forces the written bytes to the disk; a failure is a failed write.
  virtual void Sync() = 0;
  // Releases the file; a failure to close is a failed write.
  virtual void Close() = 0;
  virtual FileIdentity Identity() const = 0;
};

// What a name stands for, the name itself not followed when it is a link.
enum class NameKind { Missing, File, Directory, Link, Other };

// How a run comes to write a file, for ProbeWriting: a file opened for
// writing (created, or replaced when it exists); a new file or name made in
// the name's directory, whatever stands under the name gone by then; or
// the same after the run itself removes what stands under the name
// (Remove, then CreateNew), which fails where that removal is refused.
enum class WriteKind { Overwrite, NewInDirectory, ReplaceInDirectory };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing regular file for reading; anything else (a FIFO, a
  // device, a directory) is error 75, found without waiting on it.
  virtual std::unique_ptr<InputFile> OpenForReading(const std::string& name) = 0;
  // Creates the file, or replaces what it holds when it exists: it never
  // holds old bytes behind new ones, and once let go, closed or not, it
  // holds what was written and nothing after it.
  virtual std::unique_ptr<OutputFile> OpenForWriting(const std::string& name) = 0;
  // Creates a new file under a name that nothing stands under, never
  // through a link; every write goes to the file's end. Anything under the
  // name already is error 75.
  virtual std::unique_ptr<OutputFile> CreateNew(const std::string& name) = 0;
  // Opens an existing file for writing at its end, not through a link.
  virtual std::unique_ptr<OutputFile> OpenForAppending(const std::string& name) = 0;
  // The identity of the file the name reaches, if it exists.
  virtual std::optional<FileIdentity> IdentityOf(const std::string& name) = 0;
  // What stands under the name itself.
  virtual NameKind KindOf(const std::string& name) = 0;
  // Whether two names reach the same file: the same path once both are
  // made absolute, separators and "." and ".." resolved (letter case
  // ignored where the host ignores it), or existing names of one file.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  // Whether two names are one name of a file (removing one removes the
  // other): the same path as above, or the same name in one directory.
  // Two hard links of a file are two names.
  virtual bool SameEntry(const std::string& a, const std::string& b) = 0;
  // Gives the file `from` the name `to`, replacing what stands there.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Removes the file where the host allows it. Nothing depends on the
  // removal, so a file that does not exist or cannot be removed is left as
  // it is, without a failure.
  virtual void Remove(const std::string& name) = 0;

  // Raises the error that writing `name` in that way would raise now,
  // found without creating, opening or changing anything: 76 when a
  // directory of the path is missing, 75 when the file (or, for a new
  // file, its directory) may not be written by this process or the name is
  // a directory, or, replacing, when what stands under the name may not be
  // removed. Raises nothing when the writing could go ahead.
  virtual void ProbeWriting(const std::string& name, WriteKind kind) = 0;
  // Whether the name's directory lets only the owner of what stands under
  // the name (or the directory's owner) remove or replace it, and this
  // process may not: the sticky bit on POSIX, as on /tmp. False when
  // nothing stands there.
  virtual bool KeptForItsOwner(const std::string& name) = 0;
  // For a name that does not exist, on a host whose names have letter
  // case: the existing name that differs from it only in the case of its
  // letters, written as the name is (its separators kept); else nothing.
  virtual std::optional<std::string> NameInOtherCase(const std::string& name) = 0;
  // Whether a name may begin with a drive letter ("C:").
  virtual bool TakesDriveLetters() const = 0;
};

}  // namespace xfersum
