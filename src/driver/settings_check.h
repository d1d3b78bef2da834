// The settings report of `xfersum --check`. The settings file is
// positional: an unquoted comma or a word after the number of days moves
// every later setting by one, and a file saved with LF line ends reads as
// one field. The report shows what a run would make of the board's files
// before a run trusts them.
#pragma once

#include "platform/host.h"

namespace xfersum {

// Reads "xfersum.cfg" exactly as a run does (the settings phase and the
// field reader) and writes on the console:
//   - each of the sixteen settings by position and name, its value between
//     brackets, or the numbered error a run would stop with;
//   - for each file a run reads (the settings, the colour file when it is
//     selected, the conference list, the transfer log, the status file):
//     whether it can be opened, how many fields it holds and how its lines
//     end;
//   - what a run would do: the colours, the trimming (with a warning when
//     the log is trimmed but old_log_name is empty), each bulletin written
//     or skipped;
//   - a warning for every two settings that name the same file.
// Files are only opened for reading: nothing is written, created, renamed
// or removed, and no command runs.
void CheckSettings(Host& host);

}  // namespace xfersum
