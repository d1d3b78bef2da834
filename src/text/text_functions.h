// The text functions every part of the program builds its texts with.
// Texts are byte strings of 0 to 32767 bytes; positions count from 1.
// A negative count or start, or a code out of range, is error 5.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xfersum {

inline constexpr std::size_t MaxTextLength = 32767;

std::string Spaces(std::int64_t n);
// Appends n bytes of the low byte of `code` to `out`; a negative n, or one
// beyond the longest text, is error 5.
void AppendRepeated(std::string& out, std::int64_t n, int code);
// "-" or a blank, then the digits: 5 -> " 5", -5 -> "-5".
std::string NumberText(std::int64_t value);
std::string UpperCase(std::string_view text);
std::string LeftPart(std::string_view text, std::int64_t n);
std::string MidPart(std::string_view text, std::int64_t start, std::int64_t n);
std::string Concat(std::string_view a, std::string_view b);
inline std::int64_t Length(std::string_view text) { return static_cast<std::int64_t>(text.size()); }
std::string CharText(int code);

// True when a bulletin version is left out: its file name begins with the
// letters NUL in any case (nul, Nul.ans, NULLS.TXT). Only the first three
// bytes count, so a name with a drive or a directory before NUL is written.
bool IsSkippedBulletinName(std::string_view file_name);

}  // namespace xfersum
