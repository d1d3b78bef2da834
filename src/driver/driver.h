// The program's whole control flow: start-up, settings, banner, the colour
// decision, the phases in their fixed order, the done line; and the two
// failure paths, the error trap and the stop report.
#pragma once

#include <cstddef>

#include "platform/host.h"
#include "text/channels.h"

namespace xfersum {

struct RunOptions {
  std::size_t read_block_size = DefaultReadBlockSize;
  // Threads that count the log's blocks ahead; -1: as many as the host's
  // cores leave (tests choose their own).
  int counting_threads = -1;
};

// How a run ended, for a caller that asks (the exit status of
// --exit-code); the console says the same in words.
enum class RunOutcome {
  Complete,       // the done line, and no "Log not trimmed" line before it
  LogNotTrimmed,  // the done line after a "Log not trimmed" line
  Stopped,        // a stop report, whatever came before it
};

// One run of the program. Never throws.
RunOutcome RunProgram(Host& host, const RunOptions& options = {});

}  // namespace xfersum
