// Opening, reading and writing host files, and the errno mapping.
#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/posix/host_name.h"
#include "platform/posix/posix_io.h"
#include "platform/posix/posix_removal.h"
#include "base/run_error.h"

namespace xfersum {
namespace {

// The error of an open that failed, `otherwise` where the failure is of
// none of the kinds the mapping names.
[[noreturn]] void ThrowOpenFailure(int failure, int otherwise = error::PathFileAccessError) {
  if (failure == ENOENT || failure == ENOTDIR) throw RunError(error::PathNotFound);
  if (failure == EACCES || failure == EPERM || failure == EROFS || failure == EISDIR) {
    throw RunError(error::PathFileAccessError);
  }
  if (failure == EAGAIN || failure == EWOULDBLOCK || failure == EBUSY || failure == ETXTBSY) {
    throw RunError(error::PermissionDenied);
  }
  if (failure == EMFILE || failure == ENFILE) throw RunError(error::TooManyFiles);
  if (failure == EIO) throw RunError(error::DeviceIoError);
  throw RunError(otherwise);
}

// A missing file is 53 only where its directory exists.
[[noreturn]] void ThrowOpenForReading(int failure, const std::string& host_name) {
  struct stat directory {};
  if (failure == ENOENT && ::stat(DirectoryOf(host_name).c_str(), &directory) == 0 && S_ISDIR(directory.st_mode)) {
    throw RunError(error::FileNotFound);
  }
  ThrowOpenFailure(failure, error::FileNotFound);
}

// A failed write, sync or close: the disk is full or the device failed.
[[noreturn]] void ThrowWriteFailure(int failure) {
  if (failure == ENOSPC || failure == EDQUOT || failure == EFBIG) throw RunError(error::DiskFull);
  throw RunError(error::DeviceIoError);
}

// The bytes a read got; a failed read is 57 for EIO, else 75.
std::size_t BytesRead(ssize_t got) {
  if (got < 0) throw RunError(errno == EIO ? error::DeviceIoError : error::PathFileAccessError);
  return static_cast<std::size_t>(got);
}

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  std::size_t Read(char* buffer, std::size_t size) override {
    return BytesRead(Retrying([&] { return ::read(fd_, buffer, size); }));
  }

  std::size_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) override {
    return BytesRead(Retrying([&] { return ::pread(fd_, buffer, size, static_cast<off_t>(offset)); }));
  }

  FileIdentity Identity() const override { return identity_; }

 private:
  int fd_;
  FileIdentity identity_;
};

// What becomes of a file's bytes beyond what was written, when the file
// is let go.
enum class AtClose { Keep, Cut };

// A file written as the program writes it. A regular file that is
// replaced is cut to its first byte at the open and written from its
// start, so that the first write covers that byte: emptying it at the
// open would make the file system write the new bytes out at the close,
// some tenths of a millisecond for each file. A file let go before a byte
// of it is written is cut at the end of what was written (nothing, or what
// a write that failed put in); once a byte is written it ends where the
// writing does, as it is only ever written forward from its start. At no
// point does it hold old bytes behind new ones.
class PosixOutputFile : public OutputFile {
 public:
  PosixOutputFile(int fd, FileIdentity identity, AtClose at_close)
      : fd_(fd), identity_(identity), at_close_(at_close) {}
  ~PosixOutputFile() override {
    if (fd_ < 0) return;
    CutAtWrittenEnd();  // the run is stopping on an earlier failure already
    ::close(fd_);
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  void Write(const char* data, std::size_t size) override {
    if (const int failure = WriteRetrying(fd_, data, size); failure != 0) ThrowWriteFailure(failure);
    if (size != 0) covered_ = true;
  }

  // A device or pipe (the NUL device among them) has nothing to force out.
  void Sync() override {
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) ThrowWriteFailure(errno);
  }

  void Close() override {
    if (fd_ < 0) return;
    const int cut = CutAtWrittenEnd();
    const int closed = CloseOnce(std::exchange(fd_, -1));  // released whatever close reports
    if (const int failure = cut != 0 ? cut : closed) ThrowWriteFailure(failure);
  }

  FileIdentity Identity() const override { return identity_; }

 private:
  int CutAtWrittenEnd() {
    if (at_close_ == AtClose::Keep || covered_) return 0;
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    return end >= 0 && Retrying([&] { return ::ftruncate(fd_, end); }) == 0 ? 0 : errno;
  }

  int fd_;
  FileIdentity identity_;
  AtClose at_close_;
  bool covered_ = false;  // a byte is written over the one the open kept
};

}  // namespace

std::unique_ptr<InputFile> PosixFileSystem::OpenForReading(const std::string& name) {
  const std::string host_name = HostName(name);
  // Not blocking at the open, so that a FIFO without a writer cannot hang
  // the run before it is found not to be a regular file.
  const int fd = OpenRetrying(host_name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) ThrowOpenForReading(errno, host_name);
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const int flags = regular ? ::fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    throw RunError(error::PathFileAccessError);
  }
  return std::make_unique<PosixInputFile>(fd, IdentityFromStat(info));
}

namespace {

std::unique_ptr<OutputFile> OpenOutput(const std::string& name, int flags, AtClose at_close = AtClose::Keep) {
  const int fd = OpenRetrying(HostName(name), flags, 0666);
  if (fd < 0) ThrowOpenFailure(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    throw RunError(error::PathFileAccessError);
  }
  // A device or pipe is written as it is.
  // An empty file has no old byte to cover.
  const AtClose kept_or_cut = S_ISREG(info.st_mode) && info.st_size > 0 ? at_close : AtClose::Keep;
  if (kept_or_cut == AtClose::Cut && info.st_size > 1 && Retrying([&] { return ::ftruncate(fd, 1); }) != 0) {
    const int failure = errno;
    ::close(fd);
    ThrowOpenFailure(failure);
  }
  return std::make_unique<PosixOutputFile>(fd, IdentityFromStat(info), kept_or_cut);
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
  std::string out;
  for (std::size_t begin = 0, end = 0; begin <= path.size(); begin = end + 1) {
    end = std::min(path.find('/', begin), path.size());
    const std::string part = path.substr(begin, end - begin);
    if (part == "..") {
      if (!out.empty()) out.erase(out.rfind('/'));
    } else if (!part.empty() && part != ".") {
      out += "/" + part;
    }
  }
  return out.empty() ? "/" : out;
}

}  // namespace

std::unique_ptr<OutputFile> PosixFileSystem::OpenForWriting(const std::string& name) {
  return OpenOutput(name, O_WRONLY | O_CREAT, AtClose::Cut);
}

std::unique_ptr<OutputFile> PosixFileSystem::CreateNew(const std::string& name) {
  return OpenOutput(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND);
}

std::unique_ptr<OutputFile> PosixFileSystem::OpenForAppending(const std::string& name) {
  return OpenOutput(name, O_WRONLY | O_APPEND | O_NOFOLLOW);
}

std::optional<FileIdentity> PosixFileSystem::IdentityOf(const std::string& name) {
  return IdentityOfHostName(HostName(name));
}

NameKind PosixFileSystem::KindOf(const std::string& name) {
  struct stat info {};
  if (::lstat(HostName(name).c_str(), &info) != 0) return NameKind::Missing;
  if (S_ISLNK(info.st_mode)) return NameKind::Link;
  if (S_ISDIR(info.st_mode)) return NameKind::Directory;
  if (S_ISREG(info.st_mode)) return NameKind::File;
  return NameKind::Other;
}

namespace {

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string SwappedCase(const std::string& name) {
  std::string swapped = name;
  for (char& c : swapped) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(std::islower(u) ? std::toupper(u) : std::tolower(u));
  }
  return swapped;
}

bool SameIdentity(const std::string& a, const std::string& b) {
  const std::optional<FileIdentity> first = IdentityOfHostName(a);
  return first && first == IdentityOfHostName(b);
}

// Whether a directory's names ignore letter case (FAT, a folded ext4 or
// the usual macOS volume): a name of it with letters, spelled with their
// case swapped, reaches the same file.
bool DirectoryIgnoresCase(const std::string& directory) {
  DIR* const dir = ::opendir(directory.c_str());
  if (dir == nullptr) return false;
  bool ignores = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string swapped = SwappedCase(name);
    if (swapped == name) continue;
    ignores = SameIdentity(directory + "/" + name, directory + "/" + swapped);
    break;
  }
  ::closedir(dir);
  return ignores;
}

}  // namespace

bool PosixFileSystem::SameFile(const std::string& a, const std::string& b) {
  return SameEntry(a, b) || SameIdentity(HostName(a), HostName(b));
}

bool PosixFileSystem::SameEntry(const std::string& a, const std::string& b) {
  const std::string first = LexicalAbsolute(HostName(a));
  const std::string second = LexicalAbsolute(HostName(b));
  if (first == second) return true;
  const std::string a_base = first.substr(first.find_last_of('/') + 1);
  const std::string b_base = second.substr(second.find_last_of('/') + 1);
  if (!EqualIgnoringCase(a_base, b_base)) return false;
  // One directory, perhaps reached by two paths (a link to it), and one
  // name in it, perhaps spelled in another case where its names ignore case.
  const std::string a_dir = DirectoryOf(first);
  const std::string b_dir = DirectoryOf(second);
  if (!SameIdentity(a_dir, b_dir)) return false;
  return a_base == b_base || DirectoryIgnoresCase(a_dir);
}

void PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  if (::rename(HostName(from).c_str(), HostName(to).c_str()) != 0) ThrowOpenFailure(errno);
}

void PosixFileSystem::Remove(const std::string& name) { ::unlink(HostName(name).c_str()); }

void PosixFileSystem::ProbeWriting(const std::string& name, WriteKind kind) {
  const std::string host_name = HostName(name);
  struct stat info {};
  if (kind == WriteKind::Overwrite) {
    // Followed through a link, as the opening follows it.
    if (::stat(host_name.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) throw RunError(error::PathFileAccessError);
      if (::faccessat(AT_FDCWD, host_name.c_str(), W_OK, AT_EACCESS) != 0) ThrowOpenFailure(errno);
      return;
    }
    if (errno != ENOENT) ThrowOpenFailure(errno);
  }
  // The new file's directory: it must exist, and take a new name.
  const std::string directory = DirectoryOf(host_name);
  if (::stat(directory.c_str(), &info) != 0) ThrowOpenFailure(errno);
  if (!S_ISDIR(info.st_mode)) throw RunError(error::PathNotFound);
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) ThrowOpenFailure(errno);
  // A name that cannot be removed still stands when the new file is
  // created under it.
  if (kind == WriteKind::ReplaceInDirectory && RemovalFailure(host_name) != 0) ThrowOpenFailure(EEXIST);
}

bool PosixFileSystem::KeptForItsOwner(const std::string& name) { return xfersum::KeptForItsOwner(HostName(name)); }

std::optional<std::string> PosixFileSystem::NameInOtherCase(const std::string& name) {
  const std::string host_name = HostName(name);
  struct stat info {};
  if (host_name.empty() || ::lstat(host_name.c_str(), &info) == 0) return std::nullopt;
  // Every part keeps its place and its length, so the parts found are
  // written over the name's own bytes, its separators as they stand.
  std::string found = name;
  bool changed = false;
  for (std::size_t begin = 0, end = 0; begin <= host_name.size(); begin = end + 1) {
    end = std::min(host_name.find('/', begin), host_name.size());
    const std::string part = host_name.substr(begin, end - begin);
    if (part.empty() || part == "." || part == "..") continue;
    // The part as found so far, in its directory.
    const std::string path = HostName(found.substr(0, begin)) + part;
    if (::lstat(path.c_str(), &info) != 0) {
      DIR* entries = ::opendir(DirectoryOf(path).c_str());
      if (entries == nullptr) return std::nullopt;
      std::vector<std::string> matches;
      while (const dirent* entry = ::readdir(entries)) {
        if (EqualIgnoringCase(entry->d_name, part)) matches.push_back(entry->d_name);
      }
      ::closedir(entries);
      if (matches.empty()) return std::nullopt;
      // Of several, the first in byte order, so the hint is the same every time.
      found.replace(begin, part.size(), *std::min_element(matches.begin(), matches.end()));
      changed = true;
    }
  }
  if (!changed || ::lstat(HostName(found).c_str(), &info) != 0) return std::nullopt;
  return found;
}

}  // namespace xfersum
