// The command line. A plain run takes no argument; three options are
// known, and any other argument is ignored, so that a scheduler or a
// wrapper script that passes one still gets a plain run.
#pragma once

#include "driver/version.h"
#include "platform/host.h"

namespace xfersum {

// The first of --help, --version and --check on the command line decides:
//   --help     a short usage text on the console;
//   --version  the version line on the console;
//   --check    the settings report (settings_check.h);
// none of them writes or changes a file. Without any of them, one run of
// the program (RunProgram). The result is the exit status: 0 in every case.
int RunCommandLine(int argc, char** argv, Host& host);

}  // namespace xfersum
