// A helper thread that takes no signals: they reach the program's own
// thread as they would if there were no helper.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace xfersum {

// Starts `body` on a thread of its own with every signal blocked
// (std::system_error when the host has no thread to give).
template <typename Body>
std::thread StartQuietThread(Body body) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
}

}  // namespace xfersum
