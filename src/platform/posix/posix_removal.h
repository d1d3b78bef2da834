// Removing a name on a POSIX host, foreseen: what unlink(2) or a rename
// over the name would meet now, found without changing anything.
#pragma once

#include <string>

namespace xfersum {

// Whether the name's directory keeps the name for its owner: something
// stands under the name (not followed), the directory has the sticky bit
// (as /tmp has), and this process owns neither the name's file nor the
// directory, nor holds the privilege over files of others (CAP_FOWNER on
// Linux, root elsewhere).
bool KeptForItsOwner(const std::string& host_name);

// The errno that removing the name itself would meet now, or 0 when the
// removal would go ahead or nothing stands under the name (ENOENT or
// ENOTDIR): the directory that may not be written (EACCES, EROFS), the
// sticky bit (EPERM), a directory under the name (EISDIR), in the order
// the kernel tests them; other failures of looking the name up as they
// come.
int RemovalFailure(const std::string& host_name);

}  // namespace xfersum
