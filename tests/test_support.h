// Small helpers shared by the tests: file text from lines, and the number
// of the run-time error an operation raises.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "text/run_error.h"

namespace xfersum::testing {

// The lines, each followed by CR LF, as every file the program reads is
// written.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// The run-time error number the operation raises, 0 when it raises none.
inline int ErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace xfersum::testing
