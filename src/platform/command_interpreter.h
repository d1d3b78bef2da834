// The command interpreter of the log rotation. A command either runs to
// completion or fails with a reason text for the console; the only run-time
// error is an outside interpreter that cannot be started (error 5).
#pragma once

#include <string>

namespace xfersum {

// What a rotation command does, besides its text: the built-in interpreter
// carries out the action itself, an outside interpreter gets the text.
struct RotationCommand {
  enum class Action { DeleteIfExists, Rename };
  std::string text;      // the command exactly as built, e.g. "REN A B>NUL"
  Action action = Action::Rename;
  std::string source;    // file to delete, or the file to rename
  std::string target;    // new name, in the source's directory (Rename only)
};

struct CommandOutcome {
  bool done = true;
  std::string reason;  // why it failed, e.g. "Permission denied", "exit status 1"
};

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  virtual CommandOutcome Run(const RotationCommand& command) = 0;
};

}  // namespace xfersum
