// The one failure type of the program. Every failure anywhere is a numbered
// run-time error; the operation that fails throws a RunError and only the
// driver catches it (the error trap, or the stop report).
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>

namespace xfersum {

// The numbers of the run-time errors that the program's operations raise.
namespace error {
inline constexpr int IllegalFunctionCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int TypeMismatch = 13;
inline constexpr int OutOfStringSpace = 14;
inline constexpr int BadFileNameOrNumber = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int BadFileMode = 54;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DeviceIoError = 57;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEndOfFile = 62;
inline constexpr int BadFileName = 64;
inline constexpr int TooManyFiles = 67;
inline constexpr int PermissionDenied = 70;
inline constexpr int DiskNotReady = 71;
inline constexpr int DiskMediaError = 72;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
}  // namespace error

class RunError : public std::exception {
 public:
  // `where` is the operation that failed; it becomes the address shown in
  // the stop report, so the same failing operation always shows the same
  // address.
  explicit RunError(int number,
                    std::source_location where = std::source_location::current());

  int number() const { return number_; }
  // Two 16-bit halves of the code location, shown as XXXX:XXXX.
  std::uint16_t segment() const { return static_cast<std::uint16_t>(location_ >> 16); }
  std::uint16_t offset() const { return static_cast<std::uint16_t>(location_ & 0xFFFFu); }
  const char* what() const noexcept override;

 private:
  int number_;
  std::uint32_t location_;
};

// The fixed message of a run-time error number; "Unprintable error" for a
// number the program does not know.
const char* RunErrorMessage(int number);

}  // namespace xfersum
