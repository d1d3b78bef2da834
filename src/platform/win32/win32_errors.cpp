// The Windows error table and FormatMessage.
#include "platform/win32/win32_errors.h"

#include "base/run_error.h"

namespace xfersum {
namespace {

// The way to the file is missing, not the file itself. ERROR_FILE_NOT_FOUND is left out because
// both open functions test for it before they come to the shared rows.
bool IsPathMissing(DWORD failure) {
  return failure == ERROR_PATH_NOT_FOUND || failure == ERROR_INVALID_DRIVE ||
         failure == ERROR_BAD_NETPATH || failure == ERROR_BAD_NET_NAME || failure == ERROR_DIRECTORY;
}

bool IsAccessRefused(DWORD failure) {
  return failure == ERROR_ACCESS_DENIED || failure == ERROR_WRITE_PROTECT ||
         failure == ERROR_CANNOT_MAKE || failure == ERROR_FILE_READ_ONLY;
}

// Another handle's share mode or a locked byte range stands in the way, so the same call may
// succeed once that handle is closed.
bool IsSharingConflict(DWORD failure) {
  return failure == ERROR_SHARING_VIOLATION || failure == ERROR_LOCK_VIOLATION;
}

bool IsDiskFull(DWORD failure) {
  return failure == ERROR_DISK_FULL || failure == ERROR_HANDLE_DISK_FULL;
}

bool IsDeviceError(DWORD failure) {
  switch (failure) {
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_DOS_DISK:
    case ERROR_WRONG_DISK:
      return true;
    default:
      return false;
  }
}

// The rows both directions share; 0 for a code they do not hold.
int SharedError(DWORD failure) {
  // No code belongs to two groups, so the order of these tests does not matter.
  // ERROR_SHARING_VIOLATION, for one, passes the first two and becomes PermissionDenied.
  if (IsPathMissing(failure)) return error::PathNotFound;
  if (IsAccessRefused(failure)) return error::PathFileAccessError;
  if (IsSharingConflict(failure)) return error::PermissionDenied;
  if (failure == ERROR_TOO_MANY_OPEN_FILES) return error::TooManyFiles;
  if (IsDiskFull(failure)) return error::DiskFull;
  if (IsDeviceError(failure)) return error::DeviceIoError;
  return 0;
}

}  // namespace

// Does not return: a code outside the table is thrown as FileNotFound, where ThrowOpenForWriting
// falls back to PathFileAccessError.
void ThrowOpenForReading(DWORD failure) {
  if (failure == ERROR_FILE_NOT_FOUND) throw RunError(error::FileNotFound);
  if (const int number = SharedError(failure)) throw RunError(number);
  throw RunError(error::FileNotFound);
}

void ThrowOpenForWriting(DWORD failure) {
  if (failure == ERROR_FILE_NOT_FOUND) throw RunError(error::FileNotFound);
  if (const int number = SharedError(failure)) throw RunError(number);
  throw RunError(error::PathFileAccessError);
}

// The shared rows are not asked here, so a lock violation met while reading becomes
// PathFileAccessError, not PermissionDenied.
void ThrowReadFailure(DWORD failure) {
  throw RunError(IsDeviceError(failure) ? error::DeviceIoError : error::PathFileAccessError);
}

// Whatever is not a full disk counts as a device error, a refused access too.
void ThrowWriteFailure(DWORD failure) {
  throw RunError(IsDiskFull(failure) ? error::DiskFull : error::DeviceIoError);
}

std::string SystemErrorText(DWORD failure) {
  wchar_t* message = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `message`, hence
  // the cast; it must be given back with LocalFree, after the copy is made.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, failure, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring wide = length > 0 && message != nullptr ? std::wstring(message, length) : std::wstring();
  if (message != nullptr) LocalFree(message);
  // The message ends in a period and a line end, and a long one may hold
  // line ends of its own: the console's reason is one line.
  for (wchar_t& c : wide) {
    // "Access is denied.\r\n" first gets two blanks at its end; the loop below then strips them
    // and the period, leaving "Access is denied".
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  while (!wide.empty() && (wide.back() == L' ' || wide.back() == L'.')) wide.pop_back();
  if (wide.empty()) return "error " + std::to_string(failure);
  const int size = static_cast<int>(wide.size());
  // This first call only measures. The length is passed explicitly, so no terminating zero is
  // counted, and a failed conversion gives an empty text.
  const int bytes = WideCharToMultiByte(437, 0, wide.data(), size, nullptr, 0, "?", nullptr);
  std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(437, 0, wide.data(), size, text.data(), bytes, "?", nullptr);
  return text;
}

}  // namespace xfersum
