// Run-time error numbers, their messages and their code locations.
#include "base/run_error.h"

#include <string_view>

namespace xfersum {
namespace {

// FNV-1a over the source file's base name and the line: stable for a given
// throwing statement, independent of where the tree was built.
std::uint32_t LocationCode(const std::source_location& where) {
  std::string_view file = where.file_name();
  // Cuts at the last slash of either kind, so "src/base/run_error.cpp" hashes as "run_error.cpp";
  // a name without a slash stays whole.
  if (auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](unsigned char byte) {
    hash ^= byte;
    // The unsigned 32-bit product wraps modulo 2^32, which the hash relies on.
    hash *= 16777619u;
  };
  for (char c : file) mix(static_cast<unsigned char>(c));
  std::uint_least32_t line = where.line();
  for (int i = 0; i < 4; ++i) mix(static_cast<unsigned char>((line >> (8 * i)) & 0xFFu));
  return hash;
}

}  // namespace

// The number is stored unchecked; one without a message is caught only in RunErrorMessage.
RunError::RunError(int number, std::source_location where)
    : number_(number), location_(LocationCode(where)) {}

// The text is a string literal, so nothing is allocated and the pointer outlives the exception.
const char* RunError::what() const noexcept { return RunErrorMessage(number_); }

// KnownMessages in the whole-run fuzzer repeats these texts word for word, so a text changed or
// added here must be matched there.
const char* RunErrorMessage(int number) {
  switch (number) {
    case error::IllegalFunctionCall: return "Illegal function call";
    case error::Overflow: return "Overflow";
    case error::OutOfMemory: return "Out of memory";
    case error::SubscriptOutOfRange: return "Subscript out of range";
    case error::TypeMismatch: return "Type mismatch";
    case error::OutOfStringSpace: return "Out of string space";
    case error::BadFileNameOrNumber: return "Bad file name or number";
    case error::FileNotFound: return "File not found";
    case error::BadFileMode: return "Bad file mode";
    case error::FileAlreadyOpen: return "File already open";
    case error::DeviceIoError: return "Device I/O error";
    case error::DiskFull: return "Disk full";
    case error::InputPastEndOfFile: return "Input past end of file";
    case error::BadFileName: return "Bad file name";
    case error::TooManyFiles: return "Too many files";
    case error::PermissionDenied: return "Permission denied";
    case error::DiskNotReady: return "Disk not ready";
    case error::DiskMediaError: return "Disk-media error";
    case error::PathFileAccessError: return "Path/File access error";
    case error::PathNotFound: return "Path not found";
    // Zero, negative and unlisted numbers end here, so the result is never null.
    default: return "Unprintable error";
  }
}

}  // namespace xfersum
