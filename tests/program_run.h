// Runs the built program in a temporary directory, as a sysop would from
// cron: standard output redirected, no standard input, the date fixed with
// faketime when a test needs it.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct RunResult {
  std::string console;  // standard output, byte for byte
  int exit_status = -1;
  std::string errors;  // standard error, where it is kept apart
};

// Runs build/xfersum in `dir`. `date` is a faketime date ("1991-07-05");
// `environment` is put before the command (e.g. "COMSPEC=/x ").
inline RunResult RunProgramIn(const std::string& dir, const std::string& date = "",
                              const std::string& environment = "") {
  const std::string out = dir + "/.console";
  std::string command = "cd '" + dir + "' && env " + environment + " ";
  if (!date.empty()) command += "faketime '" + date + " 12:00:00' ";
  command += std::string("'") + XFERSUM_BINARY + "' >'" + out + "' 2>&1 </dev/null";
  RunResult result;
  const int status = std::system(command.c_str());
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
  std::string command = "cd " + ShellWord(dir) + " && env " + environment + " ";
  if (!date.empty()) command += "faketime '" + date + " 12:00:00' ";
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
  const std::string command = "faketime '1991-07-05 12:00:00' sh " +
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
