// The number syntax of integer fields and numeric values.
#include "text/number_syntax.h"

#include <cstdlib>
#include <string>

namespace xfersum {

double LeadingNumber(std::string_view text, SkipSet skip) {
  const std::string_view ignored = skip == SkipSet::BlanksTabsLineEnds ? " \t\r\n" : "\t\n";
  auto is_in = [](std::string_view set, char c) { return set.find(c) != std::string_view::npos; };
  std::size_t i = 0;
  // Leading blanks are skipped for integer fields too.
  while (i < text.size() && (text[i] == ' ' || is_in(ignored, text[i]))) ++i;

  // The next character, when it is one of `set`, is taken into the number
  // and the ignored characters after it are skipped. Whether it was taken.
  std::string number;  // the number's characters, in the form strtod reads
  auto take = [&](std::string_view set) {
    if (i == text.size() || !is_in(set, text[i])) return false;
    number.push_back(text[i]);
    ++i;
    while (i < text.size() && is_in(ignored, text[i])) ++i;
    return true;
  };
  constexpr std::string_view Digits = "0123456789";

  take("+-");
  bool mantissa_digits = false;
  while (take(Digits)) mantissa_digits = true;
  take(".");
  while (take(Digits)) mantissa_digits = true;
  // No digit: 0, not the -0 that the Windows build's strtod (mingw-w64's)
  // reads of a sign with no digit.
  if (!mantissa_digits) return 0.0;
  if (take("EeDd")) {
    number.back() = 'e';
    take("+-");
    while (take(Digits)) continue;
  }
  // strtod reads the longest number the characters begin with: an exponent
  // letter and its sign count only with a digit after them.
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace xfersum
