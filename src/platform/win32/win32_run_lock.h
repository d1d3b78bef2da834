// The run lock of a Windows host: a named mutex for each directory, named
// from the directory's volume serial number and file index, so that every
// name of a directory (a drive letter, a network path, another letter
// case) meets the same mutex. The system lets go of a mutex whose holder
// ends, killed or not, and nothing is added to the board's directories.
//
// Each distinct directory is locked once, in ascending order of volume and
// index, so that two runs that want the same pair never hold one each. A
// directory that cannot be opened (one that does not exist above all) is
// not locked: the run meets that failure where it opens its files. A
// mutex that cannot be made leaves its directory unlocked, silently.
//
// A mutex is held by the thread that took it: Acquire and Release are
// called from one thread.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/run_lock.h"

namespace xfersum {

// The name of the mutex that stands for the directory, in the namespace
// all sessions share (a run from the Task Scheduler and one from a
// sysop's console meet).
std::wstring RunLockName(const FileIdentity& directory);

class Win32RunLock : public RunLock {
 public:
  // `wait_limit` is how long the run waits for the others in all.
  explicit Win32RunLock(std::chrono::milliseconds wait_limit = std::chrono::seconds(60));
  ~Win32RunLock() override;
  Win32RunLock(const Win32RunLock&) = delete;
  Win32RunLock& operator=(const Win32RunLock&) = delete;

  void Acquire(const std::vector<std::string>& directories,
               const std::function<void()>& on_wait) override;
  void Release() noexcept override;

 private:
  struct Directory {
    FileIdentity identity;
    HANDLE mutex;
    bool owned;
  };
  std::chrono::milliseconds wait_limit_;
  // The directories' mutexes, each once: owned, or being waited for.
  std::vector<Directory> held_;
};

}  // namespace xfersum
