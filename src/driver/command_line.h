// The command line. A plain run takes no argument. The options:
//   -C DIR, --directory=DIR, --directory DIR
//              enter DIR before anything else, as many times as given,
//              each taken from the directory the one before entered;
//   --exit-code
//              the exit status tells how the run ended (below);
//   --help     a short usage text on standard output;
//   --version  the version line on standard output;
//   --check    the settings report (settings_check.h), whose exit status
//              is the one it foresees for a run with --exit-code.
// The first of --help, --version and --check decides what is done; none of
// them writes or changes a file. Without any of them, one run of the
// program (RunProgram). An argument that does not begin with "-" is
// ignored, so that a scheduler or a wrapper script that passes one still
// gets a plain run.
//
// These texts are the host's, not the DOS console's: their lines end in
// LF, where the run's console keeps CR LF.
#pragma once

#include "driver/version.h"
#include "platform/host.h"
#include "platform/working_directory.h"

namespace xfersum {

// The exit statuses.
inline constexpr int ExitDone = 0;
inline constexpr int ExitRunIncomplete = 1;  // --exit-code: stopped, or the log not trimmed
inline constexpr int ExitUsage = 2;

// Reads the command line and does what it asks; the result is the exit
// status. Any other argument that begins with "-", and a -C whose
// directory is missing or cannot be entered, is a usage error: a line
// naming it ("xfersum: -C DIR: No such file or directory") and the usage
// text on the error stream, status 2, and no file read or written. The
// whole line is read before the first directory is entered. Otherwise the
// status is 0, except after a run with --exit-code that ended in a stop
// report or with a "Log not trimmed" line, and after --check when it
// foresees one of these: 1.
int RunCommandLine(int argc, char** argv, Host& host, WorkingDirectory& directory);

}  // namespace xfersum
