// One run at a time: two runs on the same board or the same log, from cron
// and from a mail event at once, must not meet. A run holds an exclusive
// lock on the directories it works in from just after its banner until it
// ends; a second run waits for the first.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace xfersum {

class RunLock {
 public:
  virtual ~RunLock() = default;

  // Takes an exclusive lock on each of the directories and returns once all
  // are held. A name is as the program holds it: backslashes are directory
  // separators, and the empty name is the current directory. A directory
  // reached by two names is locked once. When another holder keeps any of
  // them, `on_wait` is called once, before the wait begins; after a wait of
  // the host's limit in all (60 seconds) the run gives up with error 70
  // (Permission denied), holding none of them.
  virtual void Acquire(const std::vector<std::string>& directories,
                       const std::function<void()>& on_wait) = 0;
  // Lets go of every lock held; nothing when none is.
  virtual void Release() noexcept = 0;
};

}  // namespace xfersum
