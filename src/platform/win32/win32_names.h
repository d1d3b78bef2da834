// File names and file identities on a Windows host. A name from the
// settings is taken as written (backslashes, slashes and drive letters as
// they stand), its bytes characters of the system's OEM code page, the
// code page of the console and of the board's DOS-era files.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace xfersum {

// The UTF-16 form of a name or a text of the board's code page.
std::wstring WideName(const std::string& name);
// The UTF-16 form of an argument of the command line, which the C runtime
// hands over in the system's ANSI code page.
std::wstring CommandLineText(const std::string& argument);

// The file an open handle stands for: the volume's serial number and the
// file's index on it.
std::optional<FileIdentity> IdentityOfHandle(HANDLE handle);
// The same for the file or directory a name reaches, without opening it
// for reading or writing (so no sharing mode of another process stands in
// the way).
std::optional<FileIdentity> IdentityOfName(const std::wstring& name);

}  // namespace xfersum
