// Trimming the transfer log: the scan copies the kept days into the
// scratch log, then the rotation replaces the log by the copy and keeps
// the previous log under the old log's name. The scan calls these steps at
// fixed points, only when keep_days is greater than 0 (TrimsTheLog).
//
// Nothing here may lose a record of the log. The copy keeps every record
// from the first dated record of the kept days on: a line of the usual
// form (no comma, no quotes, CR LF or a lone CR at its end) is written
// with the indentation of its kind, any other record as exactly the bytes
// the reader consumed for it. The rotation is refused before it touches a
// file when it could lose a record or a file the board needs, and is a
// transaction: with the built-in steps every record is at every moment in
// the file under the log's name or in the one under the old name; an
// outside interpreter's outcome is checked and a half-done rotation put
// back. Records the mailer appends while the run copies and rotates are
// carried into the new log.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "calendar/calendar.h"
#include "platform/command_interpreter.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "text/channels.h"
#include "text/formatted_writer.h"

namespace xfersum {

// One record of the log as the scan read it: the field, and the bytes the
// reader consumed for it (its terminator included), `size` bytes from
// `begin` in the log; `raw` holds them when `complete`.
struct LogRecord {
  std::string_view field;
  std::string_view raw;
  std::uint64_t begin = 0;
  std::uint64_t size = 0;
  bool complete = true;
};

// Copy state beyond the `copying` flag of the program state.
struct LogCopy {
  bool at_line_start = true;   // the next record begins a line of the log
  std::string scratch_name;    // the directory followed by "SCRATCH.LOG"
  bool scratch_open = false;   // the scratch log is the run's, and open
  FileIdentity scratch;        // the scratch log's file
  FileIdentity log;            // the log's file, as the scan read it
  // The copy's line end held back after the last line the scan read (the
  // mailer may still be writing it): `pending_end` when the log gains
  // nothing more, else `pending_continuation` (the blanks the reader
  // dropped) and then the bytes it gained. None is held back while
  // `pending_end` is empty.
  std::string pending_end;
  std::string pending_continuation;
  // A line of the kept days lies in bytes the copy leaves out.
  bool drops_kept_lines = false;
  // Bytes of the log up to here are in the copy (or left out by the
  // rules); what the log gains from here on is carried over.
  std::uint64_t carried_to = 0;
};

// What the log copy and the rotation work on: the parts of the run they
// use, and the copy's own state. Made by the driver from the program
// state; the members refer to it.
struct LogTrimming {
  const Settings& settings;
  const Calendar& calendar;
  Channels& channels;
  FormattedWriter& writer;
  FileSystem& files;
  CommandInterpreter& commands;
  Console& console;
  bool& copying;          // the copy has started
  LogCopy& copy;
  bool& log_not_trimmed;  // a "Log not trimmed" line was written
};

// Whether a run trims the log: keep_days above 0.
inline bool TrimsTheLog(std::int64_t keep_days) { return keep_days > 0; }

// The leading part of the log's name up to and including its last
// backslash or slash; empty when it has neither.
std::string LogDirectory(std::string_view log_file);
// The scratch log's name: the log's directory and SCRATCH.LOG.
std::string ScratchLogPath(std::string_view log_file);
// The old log's name: old_log_name in the log's directory.
std::string OldLogPath(std::string_view log_file, std::string_view old_log_name);

// What the scratch log's name must pass before the run opens it: the name
// checks; a name that is the log's file is error 55, a directory under it
// error 75. Gives what stands under the name.
NameKind CheckScratchName(FileSystem& files, const std::string& scratch_name, const std::string& log_file);

// The copy-start test, for a dated record: its day lies within the kept
// days, so that the copy begins with it.
bool StartsTheCopy(std::string_view record, const Calendar& calendar);

// Why the rotation must not run: the first reason that holds, or nothing;
// `drops_kept_lines` is what the scan found of the bytes the copy leaves
// out. The reasons are the texts of the "Log not trimmed" line.
std::optional<std::string> RotationRefusal(const Settings& settings, FileSystem& files, bool drops_kept_lines);

// For a record consumed before the copy began: whether its bytes hold a
// line that, after blanks and tabs, is a dated record of the kept days,
// which the copy would lose. A record too long to hold is read back from
// `log`, which only such a record needs.
bool HidesKeptLines(const LogRecord& record, const Calendar& calendar, InputFile* log);
// The same for the bytes from `mark`, the byte 26 that ended the data
// before the copy began, to the log's end (the first line begins right
// after the byte 26): sets `hides_kept_lines` when they hold such a line,
// and gives where the reading ended.
std::uint64_t ReadLeftOutTail(InputFile& log, std::uint64_t mark, const Calendar& calendar, bool& hides_kept_lines);

// The three rotation commands, in the order they run: delete the old log
// if it exists, rename the log to the old name, rename the scratch log to
// the log's name. The built-in steps give the log the old name as well,
// then swap the scratch log into its place.
std::vector<RotationCommand> RotationCommands(std::string_view log_file,
                                              std::string_view old_log_name);

// The console text of a "Log not trimmed" line: what it names (the log, or
// the command that failed) and why.
std::string NotTrimmedText(std::string_view what, std::string_view reason);

// For a rotation that is not refused: the first of its commands that the
// interpreter foresees to fail (CommandInterpreter::Foresee, each command
// with the ones before it taken as done), with what the run's "Log not
// trimmed" line would name and why; nothing when none is foreseen to
// fail. An outside interpreter that cannot be started is error 5, as in
// the run.
struct ForeseenFailure {
  RotationCommand command;
  std::string what;
  std::string reason;
};
std::optional<ForeseenFailure> ForeseeRotation(const Settings& settings, CommandInterpreter& commands);

// Blanks in front of a record in the copy: 7 for "sent to" or "requested
// from" anywhere, else 6 for "Messages", "File Received" or "ERROR :" at
// its start, else 0.
std::int64_t Indentation(std::string_view record);
// The indentation of a record that holds no "o", and so neither text of
// the seven blanks. The block counter asks it of nearly every record it
// copies: each prefix is compared at its known length, in place, where
// starts_with became calls of the library's compare (on a copy of a 100 MB
// log, 325 against 482 million instructions in all).
inline std::int64_t IndentationWithoutO(std::string_view record) {
  const auto begins = [&](const auto& prefix) {
    constexpr std::size_t n = sizeof prefix - 1;
    return record.size() >= n && std::memcmp(record.data(), prefix, n) == 0;
  };
  return begins("Messages") || begins("File Received") || begins("ERROR :") ? 6 : 0;
}

// Whether the copy of a record that begins a line is the bytes it was
// read from: its indentation in blanks, the record and CR LF.
bool CopiedAsRead(std::string_view field, std::string_view raw);
// For records the scan takes from counts worked out ahead, all of them
// copied as read and ending a line, and the copy not beginning among them:
// their copy, in one piece.
void TakeBlockCopy(const LogTrimming& state, std::string_view lines);

// After the log has been opened on channel 1: the scratch log on channel
// 2, a new file of the run's own once its name passes CheckScratchName;
// what else stands under the name (a file, a link) is removed, unfollowed.
void OpenScratchLog(const LogTrimming& state);
// For every record, a counted one before it is counted: unless the copy
// has begun, a dated record whose day lies within the kept days starts it
// and is its first record; the record is copied when copying.
void CopyRecordStep(const LogTrimming& state, const LogRecord& record);
// After the last record, while the log is still open on channel 1: when
// copying, the byte 26 that ended the data and everything behind it are
// appended to the copy as they stand.
void EndOfLogCopy(const LogTrimming& state);
// After the scan's console totals, with the log still open on channel 1:
// refuses the rotation when it could lose a record or a file the board
// needs; else carries what the log gained into the scratch log, forces it
// to the disk, runs the three commands, carries what the previous log
// gained since into the new log, and reports "Trimmed ...". A refusal or
// a failed command gives a "Log not trimmed: " line, leaves the log under
// its name and removes the scratch log; the run goes on. A failed write of
// the scratch log is error 61 or 57. Closes both channels.
void RotateLog(const LogTrimming& state);
// When the run stops before the rotation: the partial scratch log is
// dropped unwritten and removed, so that the room it took is free again.
void AbandonScratchLog(const LogTrimming& state) noexcept;

}  // namespace xfersum
