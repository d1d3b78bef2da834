// The run lock of a POSIX host: flock on the directories themselves.
//
// Each directory is opened O_RDONLY|O_DIRECTORY|O_CLOEXEC (an outside
// command interpreter started by the run does not inherit the lock) and
// known by the device and inode of its descriptor; each distinct directory
// is locked once, in ascending order of device and inode, so that two runs
// that want the same pair never hold one each. The kernel lets go of the
// locks when the process ends, killed or not.
//
// A directory that cannot be opened (one that does not exist above all) is
// not locked: the run meets that failure where it opens its files. Where
// the file system has no such locks (flock fails with ENOLCK, EBADF or
// EOPNOTSUPP) the directory goes unlocked, silently.
#pragma once

#include <chrono>
#include <vector>

#include "platform/file_system.h"
#include "platform/run_lock.h"

namespace xfersum {

class PosixRunLock : public RunLock {
 public:
  // `wait_limit` is how long the run waits for the others in all.
  explicit PosixRunLock(std::chrono::milliseconds wait_limit = std::chrono::seconds(60));
  ~PosixRunLock() override;
  PosixRunLock(const PosixRunLock&) = delete;
  PosixRunLock& operator=(const PosixRunLock&) = delete;

  void Acquire(const std::vector<std::string>& directories,
               const std::function<void()>& on_wait) override;
  void Release() noexcept override;

 private:
  struct Directory {
    FileIdentity identity;
    int fd;
  };
  std::chrono::milliseconds wait_limit_;
  // The directories opened, each once: locked, waited for, or on a file
  // system without locks.
  std::vector<Directory> held_;
};

}  // namespace xfersum
