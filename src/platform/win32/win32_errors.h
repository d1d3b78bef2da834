// Windows error codes as the program's run-time errors, and the system's
// text for a code.
//
// | Windows error                                   | reading | writing |
// | file not found                                  | 53      | 53 (*)  |
// | path not found, no such drive, network path     | 76      | 76      |
// | access denied, write-protected                  | 75      | 75      |
// | sharing or lock violation                       | 70      | 70      |
// | too many open files                             | 67      | 67      |
// | disk full                                       | 61      | 61      |
// | a device error (not ready, CRC, seek, I/O ...)  | 57      | 57      |
// | anything else                                   | 53      | 75      |
//
// (*) A file to be written is created, so this meets only a file that
// must exist (appending, renaming).
#pragma once

#include <windows.h>

#include <string>

namespace xfersum {

[[noreturn]] void ThrowOpenForReading(DWORD failure);
[[noreturn]] void ThrowOpenForWriting(DWORD failure);
// A failed read of an open file: a device error is 57, anything else 75.
[[noreturn]] void ThrowReadFailure(DWORD failure);
// A failed write, flush or close: a full disk is 61, anything else 57.
[[noreturn]] void ThrowWriteFailure(DWORD failure);

// The system's message for the code, on one line and without its closing
// period, in the console's code page: "Access is denied".
std::string SystemErrorText(DWORD failure);

}  // namespace xfersum
