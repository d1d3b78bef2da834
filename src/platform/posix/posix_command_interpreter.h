// The command interpreter of the log rotation on a POSIX host.
//
// With COMSPEC set and not empty, the program it names is started directly
// (no shell in between) with the two arguments "/C" and the command text,
// and waited for; a non-zero exit status is a failed command with the
// reason "exit status N". A program that cannot be started is error 5.
//
// With COMSPEC unset or empty, the built-in interpreter carries out the
// command's action itself (command_interpreter.h), the exchange by
// renameat2 with RENAME_EXCHANGE. A failure's reason is the host's error
// text (strerror), that of EEXIST for an old name that exists.
#pragma once

#include "platform/command_interpreter.h"

namespace xfersum {

class PosixCommandInterpreter : public CommandInterpreter {
 public:
  CommandOutcome Run(const RotationCommand& command) override;
  // An outside interpreter can be started when it is a regular file this
  // process may execute (access(2) with the effective ids), the test Run
  // makes before starting it; the built-in steps are foreseen from the
  // directories' permissions and sticky bits (posix_removal.h).
  CommandOutcome Foresee(const RotationCommand& command) override;
  bool BuiltIn() const override;
  std::optional<Outside> OutsideInterpreter() const override;
};

}  // namespace xfersum
