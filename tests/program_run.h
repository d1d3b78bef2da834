// Runs the built program in a temporary directory, as a sysop would from
// cron: standard output redirected, no standard input, the date fixed with
// faketime when a test needs it.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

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

}  // namespace xfersum::testing
