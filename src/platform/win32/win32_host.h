// Process-wide preparation of a Windows host, done once by main before any
// host object is built.
#pragma once

namespace xfersum {

// A drive that is not ready (an empty floppy or card reader, a network
// drive gone) fails the operation with its error instead of asking the
// sysop in a message box that nobody at a scheduled run would answer.
void PrepareHost();

// The processors the process may run on (its affinity), at least 1.
unsigned UsableCores();

}  // namespace xfersum
