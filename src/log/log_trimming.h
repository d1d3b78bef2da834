// Trimming the transfer log: the scan copies the kept days into the
// scratch log, then the rotation replaces the log by the copy and keeps
// the previous log under the old log's name. The scan calls these steps at
// fixed points, only when keep_days is greater than 0; each of them does
// nothing when keep_days is 0 or less.
//
// Nothing here may lose a record of the log. The copy keeps every record
// from the first dated record of the kept days on: a line of the usual
// form (no comma, no quotes, CR LF or a lone CR at its end) is written
// with the indentation of its kind, any other record as exactly the bytes
// the reader consumed for it. The scratch log is on the disk before the
// first command runs, and a failed command stops the rotation, so that
// every record is always in the log, or in the old log and the scratch log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_interpreter.h"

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
  bool at_line_start = true;   // the next record begins a line of the log
  std::string directory;       // the log directory, its separator included
  std::string scratch_name;    // the directory followed by "SCRATCH.LOG"
};

// The file name of the scratch log, in the log's directory.
inline constexpr std::string_view ScratchLogName = "SCRATCH.LOG";

// The leading part of the log's name up to and including its last
// backslash or slash; empty when it has neither.
std::string LogDirectory(std::string_view log_file);

// The three rotation commands, in the order they run: delete the old log
// if it exists, rename the log to the old name, rename the scratch log to
// the log's name.
std::vector<RotationCommand> RotationCommands(std::string_view log_file,
                                              std::string_view old_log_name);

// Blanks in front of a record in the copy: 7 for "sent to" or "requested
// from" anywhere, else 6 for "Messages", "File Received" or "ERROR :" at
// its start, else 0.
std::int64_t Indentation(std::string_view record);

// Whether the copy of a record that begins a line is the bytes it was
// read from: its indentation in blanks, the record and CR LF. A run of
// such records is copied by CopyLinesAsRead in one piece.
bool CopiedAsRead(std::string_view field, std::string_view raw);
// While copying, at a line start: copies the bytes of whole records that
// CopiedAsRead holds for, as the records' own copy steps would (the
// scratch log's buffer is written out at the same points), and leaves the
// next record at a line start.
void CopyLinesAsRead(ProgramState& state, std::string_view lines);

// After the log has been opened on channel 1: the scratch log on channel 2,
// created or emptied.
void OpenScratchLog(ProgramState& state);
// While the scan shows nothing on the console, the scratch log may be
// written behind it: a failure to write is then met later, at the latest
// at SettleScratchLog, which the scan calls before it shows anything more
// (and the driver, when the run stops for another reason first), so that
// the run stops with the failure it met at once, and shows the same.
void DeferScratchFailures(ProgramState& state);
void SettleScratchLog(ProgramState& state);
// For a dated record while not copying: starts the copy when the record's
// day lies within the kept days, so that the record is the first one of it.
void CopyStartTest(ProgramState& state, const LogRecord& record);
// For a counted Messages record, before it is counted: copies it when
// copying.
void BlockCopyStep(ProgramState& state, const LogRecord& record);
// For every record that is not counted: copies it when copying.
void PlainCopyStep(ProgramState& state, const LogRecord& record);
// After the last record, while the log is still open on channel 1: when
// copying, the byte 26 that ended the data and everything behind it are
// appended to the copy as they stand.
void EndOfLogCopy(ProgramState& state);
// After the scan's console totals: writes the scratch log out to the disk
// and closes it, then runs the three commands and reports "Trimmed ...".
// The rotation is refused when the old log would be the log itself or the
// scratch log, and stops at the first command that fails; either way the
// console shows a "Log not trimmed: " line and the run goes on. A failed
// write of the scratch log is error 61 or 57.
void RotateLog(ProgramState& state);

}  // namespace xfersum
