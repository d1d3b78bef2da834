// Running the rotation commands on a POSIX host: an outside interpreter
// from COMSPEC, or the built-in one.
#include "platform/posix/posix_command_interpreter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/host_name.h"
#include "text/run_error.h"

extern char** environ;

namespace xfersum {
namespace {

std::string DirectoryOf(const std::string& host_name) {
  const auto slash = host_name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_name.substr(0, slash);
}

CommandOutcome Failed(int failure) { return CommandOutcome{false, std::strerror(failure)}; }

// Forces a directory's entries to the disk, as far as the host lets us. A
// failure here cannot undo the rename it follows, and stopping the
// rotation then would leave no file under the log's name: the sync is
// done where it can be, and nothing more.
void SyncDirectory(const std::string& directory) {
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A rename that fails with EEXIST when the target exists, as DOS does; 0,
// or the errno of the failure.
int RenameNoReplace(const std::string& source, const std::string& target) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // EINVAL also means the file system does not know the flag; ENOSYS an
  // old kernel. Both go the way of link and unlink below.
  if (errno != EINVAL && errno != ENOSYS) return errno;
#elif defined(RENAME_EXCL)
  if (::renamex_np(source.c_str(), target.c_str(), RENAME_EXCL) == 0) return 0;
  if (errno != ENOTSUP && errno != EINVAL) return errno;
#endif
  // A new link never replaces an existing name. Until the old name is gone
  // the file has both, so no failure here can lose it.
  if (::link(source.c_str(), target.c_str()) != 0) return errno;
  if (::unlink(source.c_str()) != 0) {
    const int failure = errno;
    ::unlink(target.c_str());
    return failure;
  }
  return 0;
}

CommandOutcome DeleteIfExists(const RotationCommand& command) {
  if (::unlink(HostName(command.source).c_str()) == 0) return {};
  // A file that does not exist, also one in a directory that does not
  // exist, is what the command asks for.
  if (errno == ENOENT || errno == ENOTDIR) return {};
  return Failed(errno);
}

CommandOutcome Rename(const RotationCommand& command) {
  const std::string source = HostName(command.source);
  const std::string target = HostName(command.target);
  if (const int failure = RenameNoReplace(source, target)) return Failed(failure);
  // The new name must survive a power failure before the next command
  // takes the old one.
  const std::string target_directory = DirectoryOf(target);
  const std::string source_directory = DirectoryOf(source);
  SyncDirectory(target_directory);
  if (source_directory != target_directory) SyncDirectory(source_directory);
  return {};
}

CommandOutcome RunBuiltIn(const RotationCommand& command) {
  switch (command.action) {
    case RotationCommand::Action::DeleteIfExists:
      return DeleteIfExists(command);
    case RotationCommand::Action::Rename:
      return Rename(command);
  }
  return {};
}

CommandOutcome RunOutside(const std::string& interpreter, const RotationCommand& command) {
  std::string program = interpreter;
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
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return Failed(errno);
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return CommandOutcome{false, "exit status " + std::to_string(WEXITSTATUS(status))};
  }
  if (WIFSIGNALED(status)) {
    return CommandOutcome{false, "killed by signal " + std::to_string(WTERMSIG(status))};
  }
  return CommandOutcome{false, "exit status unknown"};
}

}  // namespace

CommandOutcome PosixCommandInterpreter::Run(const RotationCommand& command) {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && comspec[0] != '\0') return RunOutside(comspec, command);
  return RunBuiltIn(command);
}

}  // namespace xfersum
