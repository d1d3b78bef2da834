// Trimming the transfer log: the scan copies the kept days into the
// scratch log, then the rotation replaces the log by the copy and keeps
// the previous log under the old log's name. The scan calls these steps at
// fixed points, only when keep_days is greater than 0.
#pragma once

#include <string>
#include <string_view>

namespace xfersum {

struct ProgramState;

// One record of the log as the scan read it: the field, and the bytes the
// reader consumed for it (its terminator included).
struct LogRecord {
  std::string_view field;
  std::string_view raw;
};

// Copy state beyond the `copying` flag of the program state.
struct LogCopy {
  bool at_line_start = true;  // the next record begins a line of the log
};

// After the log has been opened on channel 1: the scratch log on channel 2.
void OpenScratchLog(ProgramState& state);
// For a dated record while not copying: starts the copy at the first
// record of the kept days.
void CopyStartTest(ProgramState& state, const LogRecord& record);
// For a counted Messages record, before it is counted.
void BlockCopyStep(ProgramState& state, const LogRecord& record);
// For every record that is not counted.
void PlainCopyStep(ProgramState& state, const LogRecord& record);
// After the last record, while the log is still open: whatever follows the
// end of the data (a byte 26 and what lies behind it) when copying.
void EndOfLogCopy(ProgramState& state);
// After the scan's console totals: closes the scratch log, runs the three
// commands and reports.
void RotateLog(ProgramState& state);

}  // namespace xfersum
