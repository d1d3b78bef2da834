// The command interpreter of the log rotation. A command either runs to
// completion or fails with a reason text for the console; the only run-time
// error is an outside interpreter that cannot be started (error 5).
#pragma once

#include <string>

namespace xfersum {

// What a rotation command does, besides its text: an outside interpreter
// gets the text, the built-in one carries out the action itself, on the
// names as written in the settings (backslashes are directory separators).
struct RotationCommand {
  enum class Action { DeleteIfExists, Rename };
  std::string text;      // the command exactly as built, e.g. "REN A B>NUL"
  Action action = Action::Rename;
  std::string source;    // the file to delete, or the file to rename
  std::string target;    // the new path of the renamed file, its directory
                         // included (Rename only)
};

struct CommandOutcome {
  bool done = true;
  std::string reason;  // why it failed, e.g. "Permission denied", "exit status 1"
};

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // Runs one command and waits for it. The rotation counts on DOS
  // semantics: deleting a file that does not exist is done, and a rename
  // never replaces an existing file but fails instead.
  virtual CommandOutcome Run(const RotationCommand& command) = 0;
};

}  // namespace xfersum
