// XFERSUM: refreshes a board's transfer bulletins from the mail network's
// transfer log and trims the log. The work is all in the library; main
// only builds the real host of its platform and runs it.
#include "driver/command_line.h"

#ifdef _WIN32
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_command_interpreter.h"
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_host.h"
#include "platform/win32/win32_run_lock.h"
#include "platform/win32/win32_working_directory.h"

int main(int argc, char** argv) {
  xfersum::PrepareHost();
  xfersum::Win32Console console;
  xfersum::Win32FileSystem files;
  xfersum::Win32Clock clock;
  xfersum::Win32CommandInterpreter commands;
  xfersum::Win32RunLock run_lock;
  xfersum::Host host{console, files, clock, commands, run_lock, xfersum::UsableCores()};
  xfersum::Win32WorkingDirectory directory;
  return xfersum::RunCommandLine(argc, argv, host, directory);
}
#else
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_command_interpreter.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/posix_working_directory.h"
#include "platform/posix/posix_run_lock.h"

int main(int argc, char** argv) {
  xfersum::PrepareHost();
  xfersum::PosixConsole console;
  xfersum::PosixFileSystem files;
  xfersum::PosixClock clock;
  xfersum::PosixCommandInterpreter commands;
  xfersum::PosixRunLock run_lock;
  xfersum::Host host{console, files, clock, commands, run_lock, xfersum::UsableCores()};
  xfersum::PosixWorkingDirectory directory;
  return xfersum::RunCommandLine(argc, argv, host, directory);
}
#endif
