// A test standing in for another run: it holds the lock of a directory on
// a descriptor of its own (closed on exec, so the programs it starts do
// not share it), and it can tell whether someone else holds one.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace xfersum::testing {

class DirectoryHold {
 public:
  explicit DirectoryHold(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~DirectoryHold() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryHold(const DirectoryHold&) = delete;
  DirectoryHold& operator=(const DirectoryHold&) = delete;

  // Takes the lock unless someone else has it; false then.
  bool Take() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void LetGo() { ::flock(fd_, LOCK_UN); }

 private:
  int fd_;
};

// Whether someone else holds the directory's lock: the test cannot have
// it (when it can, it lets go at once).
inline bool HeldByAnother(const std::string& path) {
  DirectoryHold probe(path);
  if (!probe.Take()) return true;
  probe.LetGo();
  return false;
}

}  // namespace xfersum::testing
