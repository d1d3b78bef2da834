// The command interpreter of the log rotation on a POSIX host.
//
// With COMSPEC set and not empty, the program it names is started directly
// (no shell in between) with the two arguments "/C" and the command text,
// and waited for; a non-zero exit status is a failed command with the
// reason "exit status N". A program that cannot be started is error 5.
//
// With COMSPEC unset or empty, the built-in interpreter carries out the
// command's action itself, with DOS semantics: deleting a file that does
// not exist is done; a rename never replaces an existing file, it fails
// with the host's text for EEXIST. After each rename the directories
// involved are forced to the disk. A failure's reason is the host's error
// text (strerror).
#pragma once

#include "platform/command_interpreter.h"

namespace xfersum {

class PosixCommandInterpreter : public CommandInterpreter {
 public:
  CommandOutcome Run(const RotationCommand& command) override;
};

}  // namespace xfersum
