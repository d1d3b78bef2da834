// Running the rotation commands on a POSIX host: an outside interpreter
// from COMSPEC, or the built-in one.
#include "platform/posix/posix_command_interpreter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "platform/posix/host_name.h"
#include "platform/posix/posix_io.h"
#include "platform/posix/posix_removal.h"

extern char** environ;

namespace xfersum {
namespace {

CommandOutcome Failed(int failure) { return CommandOutcome{false, std::strerror(failure)}; }

// Forces a directory's entries to the disk, as far as the host lets us. A
// failure here cannot undo the rename it follows, and stopping the
// rotation then would leave no file under the log's name: the sync is
// done where it can be, and nothing more.
void SyncDirectory(const std::string& directory) {
  const int fd = OpenRetrying(directory, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

CommandOutcome DeleteIfExists(const RotationCommand& command) {
  if (::unlink(HostName(command.source).c_str()) == 0) return {};
  // A file that does not exist, also one in a directory that does not
  // exist, is what the command asks for.
  if (errno == ENOENT || errno == ENOTDIR) return {};
  return Failed(errno);
}

// A copy of `source` made under `target`, which must not exist, and
// forced to the disk: 0, or the errno of the failure, with nothing left
// under `target`.
int CopyExclusive(const std::string& source, const std::string& target) {
  const int in = OpenRetrying(source, O_RDONLY | O_NOFOLLOW);
  if (in < 0) return errno;
  const int out = OpenRetrying(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (out < 0) {
    const int failure = errno;
    ::close(in);
    return failure;
  }
  int failure = 0;
  std::vector<char> buffer(1 << 16);
  for (ssize_t got; failure == 0 && (got = Retrying([&] { return ::read(in, buffer.data(), buffer.size()); })) != 0;) {
    failure = got < 0 ? errno : WriteRetrying(out, buffer.data(), static_cast<std::size_t>(got));
  }
  if (failure == 0 && ::fsync(out) != 0) failure = errno;
  if (const int closing = CloseOnce(out); failure == 0) failure = closing;
  ::close(in);
  if (failure != 0) ::unlink(target.c_str());
  return failure;
}

bool CannotLink(int failure) {
  return failure == EPERM || failure == EOPNOTSUPP || failure == ENOTSUP || failure == EMLINK ||
         failure == EXDEV;
}

CommandOutcome GiveOldName(const RotationCommand& command) {
  const std::string source = HostName(command.source);
  const std::string target = HostName(command.target);
  if (::link(source.c_str(), target.c_str()) != 0) {
    if (!CannotLink(errno)) return Failed(errno);
    if (const int failure = CopyExclusive(source, target)) return Failed(failure);
  }
  // The new name survives a power failure before the swap takes the log's.
  SyncDirectory(DirectoryOf(target));
  return {};
}

CommandOutcome ReplacedDuringTheRun() {
  return CommandOutcome{false, "the log was replaced during the run", true};
}

// Where the file system cannot exchange two names: the same check just
// before a rename that replaces (not atomic: the log may be replaced
// between the two).
CommandOutcome RenameOverChecked(const std::string& source, const std::string& target,
                                 const FileIdentity& previous) {
  if (IdentityOfHostName(target) != previous) return ReplacedDuringTheRun();
  if (::rename(source.c_str(), target.c_str()) != 0) return Failed(errno);
  return {};
}

CommandOutcome SwapIntoPlace(const RotationCommand& command) {
  const std::string source = HostName(command.source);
  const std::string target = HostName(command.target);
  CommandOutcome outcome;
#if defined(RENAME_EXCHANGE)
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    if (IdentityOfHostName(source) == command.previous) {
      ::unlink(source.c_str());
    } else {
      // What stood under the log's name is not the log the run read:
      // it goes back, and the copy stays the scratch file.
      ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
      outcome = ReplacedDuringTheRun();
    }
  } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
    // The file system, or the kernel, cannot exchange.
    outcome = RenameOverChecked(source, target, command.previous);
  } else {
    outcome = Failed(errno);
  }
#else
  outcome = RenameOverChecked(source, target, command.previous);
#endif
  const std::string target_directory = DirectoryOf(target);
  SyncDirectory(target_directory);
  if (const std::string source_directory = DirectoryOf(source); source_directory != target_directory) {
    SyncDirectory(source_directory);
  }
  return outcome;
}

// Why posix_spawn cannot start the program (no search of PATH: a name
// without a slash is in the current directory), or empty when it can.
std::string Unstartable(const std::string& program) {
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "does not exist";
    return std::string("cannot be looked up (") + std::strerror(errno) + ")";
  }
  if (S_ISDIR(info.st_mode)) return "is a directory";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  if (::faccessat(AT_FDCWD, program.c_str(), X_OK, AT_EACCESS) != 0) return "may not be run by this user";
  return {};
}

CommandOutcome RunOutside(std::string program, const RotationCommand& command) {
  // Refused before trying, by the rule that --check asks too.
  if (!Unstartable(program).empty()) throw RunError(error::IllegalFunctionCall);
  std::string switch_c = "/C";
  std::string text = command.text;
  char* argv[] = {program.data(), switch_c.data(), text.data(), nullptr};

  // The program ignores SIGPIPE and SIGXFSZ for itself; the interpreter
  // starts with the default actions.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) throw RunError(error::IllegalFunctionCall);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int started = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) throw RunError(error::IllegalFunctionCall);

  int status = 0;
  // Without WUNTRACED, waitpid reports only an exit or a killing signal.
  if (Retrying([&] { return ::waitpid(child, &status, 0); }) < 0) return Failed(errno);
  if (!WIFEXITED(status)) return CommandOutcome{false, "killed by signal " + std::to_string(WTERMSIG(status))};
  if (WEXITSTATUS(status) == 0) return {};
  return CommandOutcome{false, "exit status " + std::to_string(WEXITSTATUS(status))};
}

const char* Comspec() {
  const char* comspec = std::getenv("COMSPEC");
  return comspec != nullptr && comspec[0] != '\0' ? comspec : nullptr;
}

}  // namespace

CommandOutcome PosixCommandInterpreter::Run(const RotationCommand& command) {
  if (const char* comspec = Comspec()) return RunOutside(comspec, command);
  switch (command.action) {
    case RotationCommand::Action::DeleteIfExists:
      return DeleteIfExists(command);
    case RotationCommand::Action::GiveOldName:
      return GiveOldName(command);
    case RotationCommand::Action::SwapIntoPlace:
      return SwapIntoPlace(command);
  }
  return {};
}

// A built-in step is foreseen by what it would meet, the steps before it
// done: the removal of the old log; the new name, in its directory; the
// exchange, which takes both names from their places.
CommandOutcome PosixCommandInterpreter::Foresee(const RotationCommand& command) {
  if (const char* comspec = Comspec()) {
    if (!Unstartable(comspec).empty()) throw RunError(error::IllegalFunctionCall);
    return {};
  }
  const std::string source = HostName(command.source);
  switch (command.action) {
    case RotationCommand::Action::DeleteIfExists:
      if (const int failure = RemovalFailure(source)) return Failed(failure);
      return {};
    case RotationCommand::Action::GiveOldName:
      if (::faccessat(AT_FDCWD, DirectoryOf(HostName(command.target)).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return Failed(errno);
      }
      return {};
    case RotationCommand::Action::SwapIntoPlace:
      for (const std::string& name : {source, HostName(command.target)}) {
        if (const int failure = RemovalFailure(name)) return Failed(failure);
      }
      return {};
  }
  return {};
}

bool PosixCommandInterpreter::BuiltIn() const { return Comspec() == nullptr; }

std::optional<CommandInterpreter::Outside> PosixCommandInterpreter::OutsideInterpreter() const {
  const char* comspec = Comspec();
  if (comspec == nullptr) return std::nullopt;
  return Outside{comspec, Unstartable(comspec)};
}

}  // namespace xfersum
