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

// The directory a host name stands in: "." for a name without a slash.
inline std::string DirectoryOf(const std::string& host_name) {
  const auto slash = host_name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_name.substr(0, slash);
}

}  // namespace xfersum
