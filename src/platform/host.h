// The host services a run uses, handed to the driver by main (the real
// ones) or by a test (fakes).
#pragma once

#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/run_lock.h"

namespace xfersum {

struct Host {
  Console& console;
  FileSystem& files;
  Clock& clock;
  CommandInterpreter& commands;
  RunLock& run_lock;
  // The processor cores the program may run on.
  unsigned cores = 1;
};

}  // namespace xfersum
