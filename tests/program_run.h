// Runs the built program in a temporary directory, as a sysop would from
// cron: standard output redirected, no standard input, the date fixed with
// the faketime library when a test needs it.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace xfersum::testing {

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/xfersum-test-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~TempDir() {
    // Restore write permission a test may have taken away, then remove.
    std::system(("chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// --- A fixed date ------------------------------------------------------------
//
// The program reads the date from the host's clock; a test fixes it by
// preloading the faketime library into the program alone. (The faketime
// command would put a process of its own around the program, and that
// process, killed along with a run, leaves a named semaphore behind that a
// later run with the same process id then fails to create.)

// The faketime library: where the package manager put it, else where the
// Debian packages and a build from source put it. Empty when there is none.
inline const std::string& FakeTimeLibrary() {
  static const std::string library = [] {
    namespace fs = std::filesystem;
    const std::string name = "libfaketime.so.1";
    std::vector<std::string> candidates;
    if (FILE* listing = popen("dpkg -L libfaketime 2>/dev/null", "r")) {
      char line[4096];
      while (std::fgets(line, sizeof line, listing) != nullptr) {
        std::string path = line;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        if (path.size() > name.size() && path.ends_with("/" + name)) candidates.push_back(path);
      }
      pclose(listing);
    }
    std::error_code ignored;
    for (const fs::directory_entry& arch : fs::directory_iterator("/usr/lib", ignored)) {
      candidates.push_back((arch.path() / "faketime" / name).string());
    }
    for (const char* dir : {"/usr/lib/faketime", "/usr/lib64/faketime", "/usr/local/lib/faketime"}) {
      candidates.push_back(std::string(dir) + "/" + name);
    }
    for (const std::string& path : candidates) {
      if (access(path.c_str(), R_OK) == 0) return path;
    }
    return std::string();
  }();
  return library;
}

inline const std::string& RequireFakeTimeLibrary() {
  if (FakeTimeLibrary().empty()) {
    throw std::runtime_error("libfaketime.so.1 not found (Debian package libfaketime)");
  }
  return FakeTimeLibrary();
}

// The variables that fix the date ("1991-07-05") at noon, as a run starts:
// the clock goes on from there.
inline std::vector<std::pair<std::string, std::string>> FixedDateVariables(const std::string& date) {
  return {{"LD_PRELOAD", RequireFakeTimeLibrary()}, {"FAKETIME", "@" + date + " 12:00:00"}};
}

// The same as arguments of env(1), quoted for the shell.
inline std::string FixedDateArguments(const std::string& date) {
  std::string out;
  for (const auto& [name, value] : FixedDateVariables(date)) out += name + "='" + value + "' ";
  return out;
}

// The library shares its clock with the program's children through a
// semaphore and a shared memory object named by the program's process id,
// and removes them as the program exits. A killed run leaves them behind;
// they are removed here, by the killer, once the run is dead.
inline void ForgetClockOf(pid_t pid) {
  unlink(("/dev/shm/sem.faketime_sem_" + std::to_string(pid)).c_str());
  unlink(("/dev/shm/faketime_shm_" + std::to_string(pid)).c_str());
}

// Removes what killed runs of any process left: the objects of process ids
// that no process holds now. A run started afterwards then makes the same
// system calls at its start whatever its process id.
inline void RemoveStaleClockFiles() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator("/dev/shm", ignored)) {
    const std::string name = entry.path().filename().string();
    std::string digits;
    for (const char* prefix : {"sem.faketime_sem_", "faketime_shm_"}) {
      if (name.starts_with(prefix)) digits = name.substr(std::string(prefix).size());
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (kill(pid, 0) != 0 && errno == ESRCH) fs::remove(entry.path(), ignored);
  }
}

struct RunResult {
  std::string console;  // standard output, byte for byte
  int exit_status = -1;
  std::string errors;  // standard error, where it is kept apart
};

// Runs build/xfersum in `dir`. `date` is a date to fix ("1991-07-05");
// `environment` is put before the command as arguments of env(1) (e.g.
// "COMSPEC=/x ", "-u COMSPEC ").
inline RunResult RunProgramIn(const std::string& dir, const std::string& date = "",
                              const std::string& environment = "") {
  const std::string out = dir + "/.console";
  // The shell and env each make way for the next (exec), so the child's
  // process id is the program's.
  std::string command = "exec env " + environment + " ";
  if (!date.empty()) command += FixedDateArguments(date);
  command += std::string("'") + XFERSUM_BINARY + "' >'" + out + "' 2>&1 </dev/null";
  RunResult result;
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // A run killed by a signal (a test's outside interpreter kills it) is
  // looked at before it is reaped, while its process id is still its own.
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  if (ended.si_code == CLD_KILLED || ended.si_code == CLD_DUMPED) ForgetClockOf(child);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.console = ReadFile(out);
  unlink(out.c_str());
  return result;
}

// A word the shell passes on as it stands.
inline std::string ShellWord(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs build/xfersum with `arguments` from the directory `dir`, as
// RunProgramIn does, with standard output and standard error kept apart
// and outside `dir`.
inline RunResult RunProgramWith(const std::string& dir, const std::vector<std::string>& arguments,
                                const std::string& date = "", const std::string& environment = "") {
  char out_name[] = "/tmp/xfersum-stdout-XXXXXX";
  char err_name[] = "/tmp/xfersum-stderr-XXXXXX";
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("mkstemp failed");
  close(out_fd);
  close(err_fd);
  std::string command = "cd " + ShellWord(dir) + " && exec env " + environment + " ";
  if (!date.empty()) command += FixedDateArguments(date);
  command += ShellWord(XFERSUM_BINARY);
  for (const std::string& a : arguments) command += " " + ShellWord(a);
  command += std::string(" >") + out_name + " 2>" + err_name + " </dev/null";
  RunResult result;
  const int status = std::system(command.c_str());
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.console = ReadFile(out_name);
  result.errors = ReadFile(err_name);
  unlink(out_name);
  unlink(err_name);
  return result;
}

// Lays the demo board out in `dir` as the run command does, with the log
// of the ten days up to 5 July 1991.
inline void LayOutDemoBoard(const std::string& dir) {
  const std::string command = "env " + FixedDateArguments("1991-07-05") + "sh " +
                              ShellWord(std::string(XFERSUM_SOURCE_DIR) + "/scripts/lay_out_demo.sh") +
                              " " + ShellWord(dir);
  if (std::system(command.c_str()) != 0) throw std::runtime_error("lay_out_demo.sh failed");
}

// Everything under `root`, by its path below it: a file's bytes, "<dir>"
// for a directory, "<link> " and the target for a symbolic link.
inline std::map<std::string, std::string> TreeOf(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string below = fs::relative(e.path(), root).string();
    if (e.is_symlink()) {
      tree[below] = "<link> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      tree[below] = "<dir>";
    } else {
      tree[below] = ReadFile(e.path().string());
    }
  }
  return tree;
}

}  // namespace xfersum::testing
