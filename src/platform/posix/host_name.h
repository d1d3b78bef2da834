// File names from the settings as the POSIX host takes them: a backslash
// is a directory separator, and becomes '/'.
#pragma once

#include <algorithm>
#include <string>

namespace xfersum {

inline std::string HostName(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// The directory a host name stands in: "." for a name without a slash.
inline std::string DirectoryOf(const std::string& host_name) {
  const auto slash = host_name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_name.substr(0, slash);
}

}  // namespace xfersum
