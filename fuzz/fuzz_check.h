// What the fuzz targets share: a property check that stops the fuzzer with
// a message, and splitting an input into its parts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace xfersum::fuzz {

// A broken property: the message goes to standard error and the process
// aborts, which the fuzzer reports as a finding and saves the input of.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "\nPROPERTY BROKEN: %s\n", what.c_str());
  std::abort();
}

inline void Check(bool holds, const std::string& what) {
  if (!holds) Fail(what);
}

// The parts of `bytes` between separator bytes.
inline std::vector<std::string> SplitAt(std::string_view bytes, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find(separator, start);
    if (end == std::string_view::npos) {
      parts.emplace_back(bytes.substr(start));
      return parts;
    }
    parts.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
}

// Bytes shown with C escapes, for messages.
inline std::string Shown(std::string_view bytes, std::size_t limit = 200) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (bytes.size() > limit) out += "...";
  return out;
}

}  // namespace xfersum::fuzz
