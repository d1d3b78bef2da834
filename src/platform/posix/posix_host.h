// Process-wide preparation of a POSIX host, done once by main before any
// host object is built.
#pragma once

namespace xfersum {

// Ignores SIGXFSZ, so that a write past the file-size limit fails with
// EFBIG (error 61) instead of killing the run, and SIGPIPE, so that a
// console pipe closed by its reader only silences the console.
void PrepareHost();

// The processor cores the process may run on (its CPU affinity), at least 1.
unsigned UsableCores();

}  // namespace xfersum
