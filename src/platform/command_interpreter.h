// The command interpreter of the log rotation. A command either runs to
// completion or fails with a reason text for the console; the only run-time
// error is an outside interpreter that cannot be started (error 5).
#pragma once

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace xfersum {

// What a rotation command does, besides its text: an outside interpreter
// gets the text, the built-in one carries out the action itself, on the
// names as written in the settings (backslashes are directory separators).
//
// The built-in actions make the rotation a transaction: at no moment is a
// record of the log outside the file under the log's name and the file
// under the old name.
// - DeleteIfExists: removes `source`; a missing file is done.
// - GiveOldName ("REN log old"): gives the file `source` the name `target`
//   as well, a hard link that fails when `target` exists; where the file
//   system cannot link, a copy made under `target` (created exclusively,
//   synced).
// - SwapIntoPlace ("REN scratch base"): exchanges the files of `source`
//   and `target` in one step; `source` must then hold `previous`, the log
//   as the run read it, and its name is removed. If it does not, the two
//   are exchanged back and the command fails, about the log (the log was
//   replaced during the run). The directory is then forced to the disk.
struct RotationCommand {
  enum class Action { DeleteIfExists, GiveOldName, SwapIntoPlace };
  std::string text;      // the command exactly as built, e.g. "REN A B>NUL"
  Action action = Action::DeleteIfExists;
  std::string source;    // the file to delete, link or swap
  std::string target;    // the other name, its directory included
  std::string check;     // SwapIntoPlace: the old name, which holds the previous log
  FileIdentity previous;  // SwapIntoPlace: the log as the run read it
};

struct CommandOutcome {
  bool done = true;
  std::string reason;  // why it failed, e.g. "Permission denied", "exit status 1"
  // The failure is about the log rather than the command: the console
  // names the log in the command's place.
  bool about_log = false;
};

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // Runs one command and waits for it. The rotation counts on DOS
  // semantics: a DEL of a missing file is done, a REN onto an existing name fails.
  virtual CommandOutcome Run(const RotationCommand& command) = 0;
  // What Run would give for the command, found without running anything
  // or changing a file, the commands before it taken as done: an outside
  // interpreter that cannot be started is error 5, as for Run, and one
  // that can is foreseen as done (what it does is its own). The built-in
  // steps are foreseen to fail, with Run's reason, where the host would
  // refuse them with the files as they stand (a name that may not be
  // removed); what only happens during the run (a log replaced meanwhile)
  // is not foreseen.
  virtual CommandOutcome Foresee(const RotationCommand& command) = 0;
  // Whether the commands are carried out by the built-in steps, which
  // leave no half-done rotation; an outside interpreter's outcome is
  // checked after its commands.
  virtual bool BuiltIn() const = 0;
  // The outside interpreter the commands go to: its name as given
  // (COMSPEC), and, when it cannot be started, why, in a few words ("does
  // not exist"); nothing for the built-in steps.
  struct Outside {
    std::string name;
    std::string unstartable;  // empty when it can be started
  };
  virtual std::optional<Outside> OutsideInterpreter() const = 0;
};

}  // namespace xfersum
