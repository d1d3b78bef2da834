// Small helpers shared by the tests: file text from lines, and the number
// of the run-time error an operation raises.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/run_error.h"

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

// A dated record of the transfer log: the date in characters 1 to 8, the
// direction word ("Export", "Import" or another) from character 26.
inline std::string Dated(const std::string& date, const std::string& word) {
  std::string r = date + " 10:15:00  Mail";
  r.resize(25, ' ');
  return r + word + " of mail with 1:234/5";
}

// A Messages record as it stands in the log, indented by three blanks: the
// count field in characters 21 to 23 and the name from 28 of the record.
inline std::string Msgs(const std::string& count3, const std::string& name) {
  std::string r = "Messages";
  r.resize(20, ' ');
  return "   " + r + count3 + " in " + name;
}

}  // namespace xfersum::testing
