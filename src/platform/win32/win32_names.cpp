// Names to UTF-16, and file identities from GetFileInformationByHandle.
#include "platform/win32/win32_names.h"

namespace xfersum {

namespace {

std::wstring Widened(const std::string& text, UINT code_page) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // This first call only measures. Because the byte count is passed explicitly, the length has no
  // room for a terminator, and the string made from it ends with the last converted character.
  const int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring WideName(const std::string& name) { return Widened(name, CP_OEMCP); }

std::wstring CommandLineText(const std::string& argument) { return Widened(argument, CP_ACP); }

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32: high
  // 1 and low 2 give 0x100000002.
  const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return FileIdentity{info.dwVolumeSerialNumber, index};
}

// The open follows a symbolic link, as no reparse flag is given, so the identity is that of the
// link's target. A name that cannot be opened gives nothing.
std::optional<FileIdentity> IdentityOfName(const std::wstring& name) {
  // Attributes only, and backup semantics so that a directory opens too.
  const HANDLE handle = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = IdentityOfHandle(handle);
  CloseHandle(handle);
  return identity;
}

}  // namespace xfersum
