// The number syntax of integer fields and numeric values.
#include "text/number_syntax.h"

#include <cstdlib>
#include <string>

namespace xfersum {

double LeadingNumber(std::string_view text, SkipSet skip) {
  auto skipped = [skip](char c) {
    if (c == '\t' || c == '\n') return true;
    if (skip == SkipSet::BlanksTabsLineEnds) return c == ' ' || c == '\r';
    return false;
  };
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skip_ignored = [&] {
    while (i < n && skipped(text[i])) ++i;
  };
  // Leading blanks are skipped for integer fields too.
  while (i < n && (skipped(text[i]) || text[i] == ' ')) ++i;

  // A sign, then digits: each taken into `into`, with the ignored
  // characters after it skipped. Whether a digit was taken.
  auto take_sign = [&](std::string& into) {
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      into.push_back(text[i]);
      ++i;
      skip_ignored();
    }
  };
  auto take_digits = [&](std::string& into) {
    bool taken = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      into.push_back(text[i]);
      taken = true;
      ++i;
      skip_ignored();
    }
    return taken;
  };

  std::string number;  // the number's characters, in the form strtod reads
  take_sign(number);
  bool mantissa_digits = take_digits(number);
  if (i < n && text[i] == '.') {
    number.push_back('.');
    ++i;
    skip_ignored();
    if (take_digits(number)) mantissa_digits = true;
  }
  if (!mantissa_digits) return 0.0;
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::string exponent = "e";
    ++i;
    skip_ignored();
    take_sign(exponent);
    if (take_digits(exponent)) number += exponent;
  }
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace xfersum
