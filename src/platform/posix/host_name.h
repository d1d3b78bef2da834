// File names from the settings as the POSIX host takes them: a backslash
// is a directory separator, and becomes '/'.
#pragma once

#include <string>

namespace xfersum {

inline std::string HostName(const std::string& name) {
  std::string host = name;
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return host;
}

}  // namespace xfersum
