// Opening, reading and writing files through the Windows API.
#include "platform/win32/win32_file_system.h"

#include <windows.h>

#include "base/run_error.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_names.h"
#include "platform/win32/win32_paths.h"

namespace xfersum {
namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The largest piece one ReadFile or WriteFile call is given.
constexpr std::size_t Piece = 1u << 30;

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Reads at an offset of its own: the handle's file pointer is not the
// reader's position, so that a read going back over the file and the next
// read in order do not disturb each other.
std::size_t ReadHandleAt(HANDLE handle, char* buffer, std::size_t size, std::uint64_t offset) {
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  if (ReadFile(handle, buffer, static_cast<DWORD>(size < Piece ? size : Piece), &got, &at)) return got;
  const DWORD failure = GetLastError();
  if (failure == ERROR_HANDLE_EOF) return 0;
  ThrowReadFailure(failure);
}

class Win32InputFile : public InputFile {
 public:
  Win32InputFile(HANDLE handle, FileIdentity identity) : handle_(handle), identity_(identity) {}
  ~Win32InputFile() override { CloseHandle(handle_); }
  Win32InputFile(const Win32InputFile&) = delete;
  Win32InputFile& operator=(const Win32InputFile&) = delete;

  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = ReadHandleAt(handle_, buffer, size, position_);
    position_ += got;
    return got;
  }
  std::size_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) override {
    return ReadHandleAt(handle_, buffer, size, offset);
  }
  FileIdentity Identity() const override { return identity_; }

 private:
  HANDLE handle_;
  FileIdentity identity_;
  std::uint64_t position_ = 0;
};

class Win32OutputFile : public OutputFile {
 public:
  Win32OutputFile(HANDLE handle, FileIdentity identity) : handle_(handle), identity_(identity) {}
  ~Win32OutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  void Write(const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD done = 0;
      if (!WriteFile(handle_, data, static_cast<DWORD>(size < Piece ? size : Piece), &done, nullptr)) {
        ThrowWriteFailure(GetLastError());
      }
      if (done == 0) ThrowWriteFailure(ERROR_DISK_FULL);
      data += done;
      size -= done;
    }
  }

  void Sync() override {
    // A device (the NUL device among them) has nothing to force out.
    if (GetFileType(handle_) != FILE_TYPE_DISK) return;
    if (!FlushFileBuffers(handle_)) ThrowWriteFailure(GetLastError());
  }

  void Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) ThrowWriteFailure(GetLastError());
  }

  FileIdentity Identity() const override { return identity_; }

 private:
  HANDLE handle_;
  FileIdentity identity_;
};

// `access` FILE_APPEND_DATA without FILE_WRITE_DATA makes every write go
// to the file's end, wherever another process has written meanwhile.
std::unique_ptr<OutputFile> OpenOutput(const std::string& name, DWORD access, DWORD disposition,
                                       DWORD flags) {
  const HANDLE handle = CreateFileW(WideName(name).c_str(), access | FILE_READ_ATTRIBUTES, ShareAll,
                                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowOpenForWriting(GetLastError());
  // A device has no file index; it is known by its handle's type instead.
  const std::optional<FileIdentity> identity = IdentityOfHandle(handle);
  return std::make_unique<Win32OutputFile>(handle, identity.value_or(FileIdentity{}));
}

}  // namespace

std::unique_ptr<InputFile> Win32FileSystem::OpenForReading(const std::string& name) {
  const std::wstring wide = WideName(name);
  // A device (CON, AUX, COM1, NUL, in any directory and with any
  // extension where the system takes it so) could wait for input forever,
  // or not open at all without a console: it is refused by its name,
  // which the system resolves to the device's own.
  if (IsDeviceName(wide)) throw RunError(error::PathFileAccessError);
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowOpenForReading(GetLastError());
  // Whatever else is not a disk file (a pipe, a device named by its
  // device path) is found by its type.
  const std::optional<FileIdentity> identity =
      GetFileType(handle) == FILE_TYPE_DISK ? IdentityOfHandle(handle) : std::nullopt;
  if (!identity) {
    CloseHandle(handle);
    throw RunError(error::PathFileAccessError);
  }
  return std::make_unique<Win32InputFile>(handle, *identity);
}

std::unique_ptr<OutputFile> Win32FileSystem::OpenForWriting(const std::string& name) {
  return OpenOutput(name, GENERIC_WRITE, CREATE_ALWAYS, 0);
}

std::unique_ptr<OutputFile> Win32FileSystem::CreateNew(const std::string& name) {
  // A new file is never reached through a link: CREATE_NEW fails on any
  // name that stands, a link whose target is missing included.
  return OpenOutput(name, FILE_APPEND_DATA | SYNCHRONIZE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::unique_ptr<OutputFile> Win32FileSystem::OpenForAppending(const std::string& name) {
  return OpenOutput(name, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::optional<FileIdentity> Win32FileSystem::IdentityOf(const std::string& name) {
  return IdentityOfName(WideName(name));
}

NameKind Win32FileSystem::KindOf(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(WideName(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return NameKind::Missing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return NameKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return NameKind::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return NameKind::Other;
  return NameKind::File;
}

bool Win32FileSystem::SameFile(const std::string& a, const std::string& b) {
  const std::wstring first = WideName(a);
  const std::wstring second = WideName(b);
  if (SamePath(first, second)) return true;
  const std::optional<FileIdentity> one = IdentityOfName(first);
  const std::optional<FileIdentity> other = IdentityOfName(second);
  return one && other && *one == *other;
}

bool Win32FileSystem::SameEntry(const std::string& a, const std::string& b) {
  const std::wstring first = FullPath(WideName(a));
  const std::wstring second = FullPath(WideName(b));
  if (SameIgnoringCase(first, second)) return true;
  const std::size_t a_separator = first.find_last_of(L'\\');
  const std::size_t b_separator = second.find_last_of(L'\\');
  if (a_separator == std::wstring::npos || b_separator == std::wstring::npos) return false;
  if (!SameIgnoringCase(first.substr(a_separator + 1), second.substr(b_separator + 1))) return false;
  const std::optional<FileIdentity> a_directory = IdentityOfName(first.substr(0, a_separator + 1));
  const std::optional<FileIdentity> b_directory = IdentityOfName(second.substr(0, b_separator + 1));
  return a_directory && b_directory && *a_directory == *b_directory;
}

void Win32FileSystem::Rename(const std::string& from, const std::string& to) {
  if (!MoveFileExW(WideName(from).c_str(), WideName(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ThrowOpenForWriting(GetLastError());
  }
}

void Win32FileSystem::Remove(const std::string& name) {
  const std::wstring wide = WideName(name);
  if (DeleteFileW(wide.c_str())) return;
  // A read-only file (a scratch log a run left read-only, say) loses the
  // attribute first; a link to a directory is removed as a directory.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    RemoveDirectoryW(wide.c_str());
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) &&
      SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    if (!DeleteFileW(wide.c_str())) SetFileAttributesW(wide.c_str(), attributes);
  }
}

void Win32FileSystem::ProbeWriting(const std::string& name, WriteKind kind) {
  const std::wstring full = FullPath(WideName(name));
  if (kind == WriteKind::Overwrite) {
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
        throw RunError(error::PathFileAccessError);
      }
      return;
    }
  }
  const std::size_t separator = full.find_last_of(L'\\');
  if (separator == std::wstring::npos) return;
  const DWORD directory = GetFileAttributesW(full.substr(0, separator + 1).c_str());
  if (directory == INVALID_FILE_ATTRIBUTES || !(directory & FILE_ATTRIBUTE_DIRECTORY)) {
    throw RunError(error::PathNotFound);
  }
}

std::optional<std::string> Win32FileSystem::NameInOtherCase(const std::string&) { return std::nullopt; }

}  // namespace xfersum
