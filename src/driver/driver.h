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

// One run of the program. Never throws; the program's exit status is 0
// whatever happened.
void RunProgram(Host& host, const RunOptions& options = {});

}  // namespace xfersum
