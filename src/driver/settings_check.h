// The settings report of `xfersum --check`. The settings file is
// positional: an unquoted comma or a word after the number of days moves
// every later setting by one, and a file saved with LF line ends reads as
// one field. The report shows what a run would make of the board's files
// before a run trusts them, and foresees how the run would end.
#pragma once

#include "driver/driver.h"
#include "platform/host.h"

namespace xfersum {

// Reads "xfersum.cfg" exactly as a run does (the settings phase and the
// field reader) and writes on the console:
//   - each of the sixteen settings by position and name, its value between
//     brackets, or the numbered error a run would stop with; beneath a
//     value that is not its line as written, or that comes from another
//     line than its position, that line;
//   - for each file a run reads (the settings, the colour file when it is
//     selected, the conference list, the transfer log, the status file):
//     whether it can be opened, how many fields it holds and how its lines
//     end; for a name that is not found, the name in another letter case
//     that is, or a word on a drive letter where names have none;
//   - what a run would do, step by step up to the first step it would stop
//     at: the colours, the trimming (its scratch file, its old log, a
//     refusal or a failed command it would meet), the last-transfer line,
//     each bulletin written or skipped;
//   - what the log holds, counted by the run's own scan: exchanges and
//     messages per day of the window, Messages records of conferences not
//     in the list, what a trim keeps;
//   - a warning for every two settings that name the same file;
//   - the outcome foreseen.
// Each step is decided by the run's own functions, run on the board's
// files with their console output dropped: the settings, colour,
// conference, calendar and last-transfer phases, the scan's rule and the
// rotation's tests. Files are only opened for reading: nothing is
// written, created, renamed or removed, the run lock is not taken and no
// command runs.
//
// Gives the outcome foreseen: Stopped for a stop report, LogNotTrimmed for
// a "Log not trimmed" line, Complete otherwise.
RunOutcome CheckSettings(Host& host);

}  // namespace xfersum
