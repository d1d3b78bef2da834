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

  std::string number;  // the number's characters, in the form strtod reads
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    number.push_back(text[i]);
    ++i;
    skip_ignored();
  }
  bool mantissa_digits = false;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    number.push_back(text[i]);
    mantissa_digits = true;
    ++i;
    skip_ignored();
  }
  if (i < n && text[i] == '.') {
    number.push_back('.');
    ++i;
    skip_ignored();
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      number.push_back(text[i]);
      mantissa_digits = true;
      ++i;
      skip_ignored();
    }
  }
  if (!mantissa_digits) return 0.0;
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::string exponent = "e";
    ++i;
    skip_ignored();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exponent.push_back(text[i]);
      ++i;
      skip_ignored();
    }
    bool exponent_digits = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      exponent.push_back(text[i]);
      exponent_digits = true;
      ++i;
      skip_ignored();
    }
    if (exponent_digits) number += exponent;
  }
  if (number == "+" || number == "-") return 0.0;
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace xfersum
