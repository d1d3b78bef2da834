// Text functions. Each result is a new text; the error cases are the
// program's error 5 ("Illegal function call").
#include "text/text_functions.h"

#include "base/run_error.h"

namespace xfersum {

std::string Spaces(std::int64_t n) {
  std::string out;
  AppendRepeated(out, n, ' ');
  return out;
}

void AppendRepeated(std::string& out, std::int64_t n, int code) {
  // Checked before the append, so a throw leaves `out` unchanged and a negative n never becomes a
  // huge size_t.
  if (n < 0 || n > static_cast<std::int64_t>(MaxTextLength)) throw RunError(error::IllegalFunctionCall);
  // Only the low byte counts: 288 appends byte 32, a blank, where CharText would raise error 5.
  out.append(static_cast<std::size_t>(n), static_cast<char>(code & 0xFF));
}

std::string NumberText(std::int64_t value) { return value < 0 ? std::to_string(value) : " " + std::to_string(value); }

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only the ASCII letters a to z change; bytes from 128 up stay as they are, whatever the
    // locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LeftPart(std::string_view text, std::int64_t n) {
  if (n < 0) throw RunError(error::IllegalFunctionCall);
  // substr stops at the end of the text, so a larger n gives the whole text.
  return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

std::string MidPart(std::string_view text, std::int64_t start, std::int64_t n) {
  if (start < 1 || n < 0) throw RunError(error::IllegalFunctionCall);
  // A start past the end is no error here; substr would throw std::out_of_range for a start of
  // size + 2 or more.
  if (static_cast<std::size_t>(start) > text.size()) return {};
  return std::string(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n)));
}

std::string Concat(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > MaxTextLength) throw RunError(error::IllegalFunctionCall);
  std::string out(a);
  out += b;
  return out;
}

std::string CharText(int code) {
  if (code < 0 || code > 255) throw RunError(error::IllegalFunctionCall);
  return std::string(1, static_cast<char>(code));
}

// LeftPart accepts names shorter than three bytes; "nu" gives "NU", which does not match.
bool IsSkippedBulletinName(std::string_view file_name) { return LeftPart(UpperCase(file_name), 3) == "NUL"; }

}  // namespace xfersum
