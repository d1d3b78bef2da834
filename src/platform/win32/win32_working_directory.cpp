// Changing the process's current directory.
#include "platform/win32/win32_working_directory.h"

#include <windows.h>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_names.h"

namespace xfersum {

DirectoryChange Win32WorkingDirectory::Enter(const std::string& directory) {
  // The directory comes from the command line, hence the ANSI conversion and not WideName; the
  // empty braces mean done, with no reason.
  if (SetCurrentDirectoryW(CommandLineText(directory).c_str())) return {};
  return DirectoryChange{false, SystemErrorText(GetLastError())};
}

}  // namespace xfersum
