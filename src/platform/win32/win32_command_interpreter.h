// The command interpreter of the log rotation on a Windows host.
//
// With COMSPEC naming a program other than the system's own cmd.exe, that
// program is started directly (CreateProcess, no shell in between) with a
// command line that splits into exactly the two arguments "/C" and the
// command text, and waited for; a non-zero exit code is a failed command
// with the reason "exit status N". A program that cannot be started is
// error 5.
//
// With COMSPEC unset, empty, or the system's own cmd.exe (its full path,
// letter case ignored, the system directory's cmd.exe), the built-in steps
// carry out the command's action (command_interpreter.h), which is what
// cmd.exe would do with the same commands, without the gap between its
// renames: deleting a file that does not exist is done; the old name is a
// hard link (CreateHardLink; a copy created anew and flushed where the
// volume cannot link), which fails when the name exists; the scratch file
// takes the log's place once the log's name is found to hold the previous
// log. The log is open then (the run reads it to the end, and the mailer
// may be writing it), and Windows replaces an open file only with the
// rename of POSIX semantics (NTFS, Windows 10 and later); elsewhere the
// log's name is first renamed away. Either way the check and the replacing
// are two steps, and without POSIX semantics there is a moment with no
// file under the log's name. A failure's reason is the system's text for
// the error.
#pragma once

#include "platform/command_interpreter.h"

namespace xfersum {

class Win32CommandInterpreter : public CommandInterpreter {
 public:
  CommandOutcome Run(const RotationCommand& command) override;
  // An outside interpreter can be started when its name exists and is not
  // a directory, the test Run makes before starting it; the built-in
  // steps are foreseen as done.
  CommandOutcome Foresee(const RotationCommand& command) override;
  bool BuiltIn() const override;
  std::optional<Outside> OutsideInterpreter() const override;
};

}  // namespace xfersum
