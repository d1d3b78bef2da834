// Comparing names the way Windows resolves them.
#pragma once

#include <string>

namespace xfersum {

// The full path of a name (GetFullPathName: made absolute from the
// current directory of its drive, slashes turned into backslashes, "."
// and ".." resolved); the name itself when it cannot be made one.
std::wstring FullPath(const std::wstring& name);
// Whether the name stands for a device: its full path is in the device
// namespace ("\\.\CON" for "CON", "sub\NUL" or "con.txt" alike).
bool IsDeviceName(const std::wstring& name);
// Whether two texts are the same, letter case ignored as the file system
// ignores it.
bool SameIgnoringCase(const std::wstring& a, const std::wstring& b);
// Whether two names have the same full path, letter case ignored.
bool SamePath(const std::wstring& a, const std::wstring& b);

}  // namespace xfersum
