// Full paths and their comparison.
#include "platform/win32/win32_paths.h"

#include <windows.h>

namespace xfersum {

std::wstring FullPath(const std::wstring& name) {
  if (name.empty()) return name;
  DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  while (size > 0) {
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (length == 0) break;
    // A length that fits leaves out the terminator, while one too small for the path counts it.
    // For "C:\a" the size is 5 and the answer 4, so equality means another round.
    if (length < size) {
      full.resize(length);
      return full;
    }
    size = length;  // the current directory changed between the calls
  }
  return name;
}

bool IsDeviceName(const std::wstring& name) {
  const std::wstring full = FullPath(name);
  // Something must follow the four-character prefix, so "\\.\" alone is no device, while "\\.\NUL"
  // is one.
  return full.size() > 4 && full[0] == L'\\' && full[1] == L'\\' && full[2] == L'.' && full[3] == L'\\';
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// Relative names are resolved first, so "a.txt" matches its own absolute form.
bool SamePath(const std::wstring& a, const std::wstring& b) { return SameIgnoringCase(FullPath(a), FullPath(b)); }

}  // namespace xfersum
