// Opening, reading and writing host files, and the errno mapping.
#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/posix/host_name.h"
#include "platform/posix/read_ahead.h"
#include "platform/posix/write_behind.h"
#include "base/run_error.h"

namespace xfersum {
namespace {

bool DirectoryOfExists(const std::string& host_name) {
  const auto slash = host_name.find_last_of('/');
  std::string directory;
  if (slash == std::string::npos) {
    directory = ".";
  } else if (slash == 0) {
    directory = "/";
  } else {
    directory = host_name.substr(0, slash);
  }
  struct stat info {};
  return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsLockConflict(int failure) {
  return failure == EAGAIN || failure == EWOULDBLOCK || failure == EBUSY || failure == ETXTBSY;
}

bool IsAccessRefused(int failure) {
  return failure == EACCES || failure == EPERM || failure == EROFS || failure == EISDIR;
}

[[noreturn]] void ThrowOpenForReading(int failure, const std::string& host_name) {
  if (failure == ENOENT) {
    throw RunError(DirectoryOfExists(host_name) ? error::FileNotFound : error::PathNotFound);
  }
  if (failure == ENOTDIR) throw RunError(error::PathNotFound);
  if (IsAccessRefused(failure)) throw RunError(error::PathFileAccessError);
  if (IsLockConflict(failure)) throw RunError(error::PermissionDenied);
  if (failure == EMFILE || failure == ENFILE) throw RunError(error::TooManyFiles);
  if (failure == EIO) throw RunError(error::DeviceIoError);
  throw RunError(error::FileNotFound);
}

[[noreturn]] void ThrowOpenForWriting(int failure) {
  if (failure == ENOENT || failure == ENOTDIR) throw RunError(error::PathNotFound);
  if (IsAccessRefused(failure)) throw RunError(error::PathFileAccessError);
  if (IsLockConflict(failure)) throw RunError(error::PermissionDenied);
  if (failure == EMFILE || failure == ENFILE) throw RunError(error::TooManyFiles);
  if (failure == EIO) throw RunError(error::DeviceIoError);
  throw RunError(error::PathFileAccessError);
}

// A failed write, sync or close: the disk is full or the device failed.
[[noreturn]] void ThrowWriteFailure(int failure) {
  if (failure == ENOSPC || failure == EDQUOT || failure == EFBIG) throw RunError(error::DiskFull);
  throw RunError(error::DeviceIoError);
}

int OpenRetrying(const std::string& host_name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(host_name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

FileIdentity IdentityFromStat(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// A read that failed: the device (EIO), or anything else that means the
// file cannot be read.
[[noreturn]] void ThrowReadFailure(int failure) {
  throw RunError(failure == EIO ? error::DeviceIoError : error::PathFileAccessError);
}

// Bytes read from the descriptor, 0 at the end of the file, or -errno.
long ReadRetrying(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -static_cast<long>(errno);
  }
}

long ReadAtRetrying(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -static_cast<long>(errno);
  }
}

// Files at least this long are read ahead of the reader by threads of
// their own; shorter ones are read as they are asked for.
constexpr std::uint64_t LongFile = 1 << 20;

// The reading threads of a long file. One keeps ahead of a reader that
// reads every field itself; blocks that are examined as they are read
// want more, as many as the cores leave beside the reader's (six at most:
// more gave no more on the machines measured, bench/README.md). Several
// threads reading at once slowed a reader that also writes a copy.
std::size_t ReadingThreads(bool examined) {
  if (!examined) return 1;
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 6);
}

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, FileIdentity identity, bool long_regular_file)
      : fd_(fd), identity_(identity), read_ahead_wanted_(long_regular_file) {}
  ~PosixInputFile() override {
    ahead_.reset();  // the reading threads end before the descriptor closes
    ::close(fd_);
  }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  std::size_t Read(char* buffer, std::size_t size) override {
    const long got = ReadRetrying(fd_, buffer, size);
    if (got < 0) ThrowReadFailure(static_cast<int>(-got));
    return static_cast<std::size_t>(got);
  }

  Block ReadBlock(std::size_t size, char mark) override {
    if (read_ahead_wanted_) {
      read_ahead_wanted_ = false;
      try {
        const int fd = fd_;
        const std::size_t readers = ReadingThreads(examiner_ != nullptr);
        ahead_ = std::make_unique<ReadAhead>(
            [fd](char* buffer, std::size_t n, std::uint64_t offset) {
              return ReadAtRetrying(fd, buffer, n, offset);
            },
            ThrowReadFailure, size, mark, examiner_, readers, readers + 3);
      } catch (const std::system_error&) {
        // No thread to be had: the file is read as it is asked for.
      }
    }
    if (ahead_) return ahead_->Next();
    return InputFile::ReadBlock(size, mark);
  }

  void ExamineBlocks(const BlockExaminer* examiner) override {
    examiner_ = examiner;
    InputFile::ExamineBlocks(examiner);
    if (ahead_) ahead_->ExamineBlocks(examiner);
  }

  std::size_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) override {
    const long got = ReadAtRetrying(fd_, buffer, size, offset);
    if (got < 0) ThrowReadFailure(static_cast<int>(-got));
    return static_cast<std::size_t>(got);
  }

  FileIdentity Identity() const override { return identity_; }

 private:
  int fd_;
  FileIdentity identity_;
  bool read_ahead_wanted_;
  const BlockExaminer* examiner_ = nullptr;
  std::unique_ptr<ReadAhead> ahead_;
};

// Writes all the bytes: 0, or the errno of the failure (a write that
// takes nothing is a full disk).
int WriteRetrying(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done > 0) {
      data += done;
      size -= static_cast<std::size_t>(done);
    } else if (done == 0) {
      return ENOSPC;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// Forces the written bytes to the disk: 0, or the errno of the failure. A
// device or pipe (the NUL device among them) has nothing to force out.
int SyncData(int fd) {
  if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

// Starts the host writing the file's bytes to the disk, without waiting for
// them. Where the host has no such call, nothing is done. A failure of the
// disk shows at the sync, which waits for every byte.
void StartWriteback(int fd) {
#if defined(__linux__)
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}

// A file written at once, or, while its failures are deferred, behind the
// program by threads of their own (WriteBehind). Written at once, its
// bytes are started on their way to the disk every few megabytes; written
// behind, they are synced every few tens of megabytes while the program
// goes on. Either way a sync at its end has little left to wait for.
class PosixOutputFile : public OutputFile {
 public:
  PosixOutputFile(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}
  ~PosixOutputFile() override {
    behind_.reset();  // what is queued is written before the descriptor closes
    if (fd_ >= 0) ::close(fd_);
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  void Write(const char* data, std::size_t size) override {
    if (behind_) {
      behind_->Write(data, size);
      return;
    }
    if (const int failure = WriteRetrying(fd_, data, size); failure != 0) ThrowWriteFailure(failure);
    unstarted_ += size;
    if (unstarted_ >= WritebackEvery) {
      StartWriteback(fd_);
      unstarted_ = 0;
    }
  }

  void WriteTaking(std::string& bytes) override {
    if (behind_) {
      behind_->WriteTaking(bytes);
      return;
    }
    Write(bytes.data(), bytes.size());
    bytes.clear();
  }

  void DeferFailures(bool defer) override {
    if (!defer) {
      // A failure met here stays with the file: nothing after it is
      // written, and every later call meets it again.
      if (behind_) {
        behind_->Drain();
        KeepSyncFailure();
        behind_.reset();
      }
      return;
    }
    if (behind_) return;
    try {
      const int fd = fd_;
      behind_ = std::make_unique<WriteBehind>(
          [fd](const char* bytes, std::size_t n) { return WriteRetrying(fd, bytes, n); },
          [fd] { return SyncData(fd); }, ThrowWriteFailure, SyncBehindEvery);
    } catch (const std::system_error&) {
      // No thread to be had: the file goes on being written at once.
    }
  }

  void Settle() override {
    if (behind_) behind_->Drain();
  }

  void Sync() override {
    Settle();
    KeepSyncFailure();
    // A failed sync behind the program is this sync's failure: the host
    // reports it once, so the sync below would not.
    if (sync_failure_ != 0) ThrowWriteFailure(sync_failure_);
    if (const int failure = SyncData(fd_); failure != 0) ThrowWriteFailure(failure);
  }

  void Close() override {
    if (fd_ < 0) return;
    if (behind_) {
      // Every queued byte is written, or has failed, before the close.
      std::unique_ptr<WriteBehind> behind = std::move(behind_);
      try {
        behind->Drain();
      } catch (...) {
        behind.reset();
        ::close(fd_);
        fd_ = -1;
        throw;
      }
    }
    const int fd = fd_;
    fd_ = -1;  // released whatever close reports, EINTR included
    if (::close(fd) == 0 || errno == EINTR) return;
    ThrowWriteFailure(errno);
  }

  FileIdentity Identity() const override { return identity_; }

 private:
  void KeepSyncFailure() {
    if (behind_ && sync_failure_ == 0) sync_failure_ = behind_->SyncFailure();
  }

  static constexpr std::size_t WritebackEvery = 2 << 20;
  static constexpr std::size_t SyncBehindEvery = 32 << 20;
  int fd_;
  FileIdentity identity_;
  std::size_t unstarted_ = 0;  // bytes written since the disk writes were last started
  int sync_failure_ = 0;       // of a sync behind the program
  std::unique_ptr<WriteBehind> behind_;
};

}  // namespace

std::unique_ptr<InputFile> PosixFileSystem::OpenForReading(const std::string& name) {
  const std::string host_name = HostName(name);
  // Not blocking at the open, so that a FIFO without a writer cannot hang
  // the run before it is found not to be a regular file.
  const int fd = OpenRetrying(host_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) ThrowOpenForReading(errno, host_name);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw RunError(error::PathFileAccessError);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    throw RunError(error::PathFileAccessError);
  }
  const bool long_file = static_cast<std::uint64_t>(info.st_size) >= LongFile;
  return std::make_unique<PosixInputFile>(fd, IdentityFromStat(info), long_file);
}

namespace {

std::unique_ptr<OutputFile> OpenOutput(const std::string& name, int flags) {
  const int fd = OpenRetrying(HostName(name), flags | O_CLOEXEC, 0666);
  if (fd < 0) ThrowOpenForWriting(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    throw RunError(error::PathFileAccessError);
  }
  return std::make_unique<PosixOutputFile>(fd, IdentityFromStat(info));
}

// A path made absolute from the current directory, with ".", ".." and
// doubled slashes resolved by the text alone.
std::string LexicalAbsolute(const std::string& host_name) {
  std::string path = host_name;
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
    path = std::string(cwd) + "/" + path;
  }
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

}  // namespace

std::unique_ptr<OutputFile> PosixFileSystem::OpenForWriting(const std::string& name) {
  return OpenOutput(name, O_WRONLY | O_CREAT | O_TRUNC);
}

std::unique_ptr<OutputFile> PosixFileSystem::CreateNew(const std::string& name) {
  return OpenOutput(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND);
}

std::unique_ptr<OutputFile> PosixFileSystem::OpenForAppending(const std::string& name) {
  return OpenOutput(name, O_WRONLY | O_APPEND | O_NOFOLLOW);
}

std::optional<FileIdentity> PosixFileSystem::IdentityOf(const std::string& name) {
  struct stat info {};
  if (::stat(HostName(name).c_str(), &info) != 0) return std::nullopt;
  return IdentityFromStat(info);
}

NameKind PosixFileSystem::KindOf(const std::string& name) {
  struct stat info {};
  if (::lstat(HostName(name).c_str(), &info) != 0) return NameKind::Missing;
  if (S_ISLNK(info.st_mode)) return NameKind::Link;
  if (S_ISDIR(info.st_mode)) return NameKind::Directory;
  if (S_ISREG(info.st_mode)) return NameKind::File;
  return NameKind::Other;
}

bool PosixFileSystem::SameFile(const std::string& a, const std::string& b) {
  if (LexicalAbsolute(HostName(a)) == LexicalAbsolute(HostName(b))) return true;
  const std::optional<FileIdentity> first = IdentityOf(a);
  const std::optional<FileIdentity> second = IdentityOf(b);
  return first && second && *first == *second;
}

void PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  if (::rename(HostName(from).c_str(), HostName(to).c_str()) != 0) ThrowOpenForWriting(errno);
}

void PosixFileSystem::Remove(const std::string& name) { ::unlink(HostName(name).c_str()); }

}  // namespace xfersum
