#include "platform/posix/write_behind.h"

#include <utility>

#include "platform/posix/quiet_thread.h"

namespace xfersum {

WriteBehind::WriteBehind(WriteFunction write, SyncFunction sync, FailureFunction fail,
                         std::size_t sync_every, std::size_t buffers)
    : write_(std::move(write)),
      sync_(std::move(sync)),
      fail_(fail),
      sync_every_(sync_every),
      buffers_(buffers),
      queued_(buffers, false) {
  thread_ = StartQuietThread([this] { WriteAll(); });
  try {
    syncing_thread_ = StartQuietThread([this] { SyncAll(); });
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    throw;
  }
}

WriteBehind::~WriteBehind() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return pending_ == 0 && !syncing_; });
    stopping_ = true;
    sync_asked_ = false;  // the file is left: no sync is started for it
  }
  changed_.notify_all();
  thread_.join();
  syncing_thread_.join();
}

void WriteBehind::WriteAll() {
  std::size_t unsynced = 0;
  for (;;) {
    std::string* buffer;
    bool failed;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || queued_[next_out_]; });
      if (!queued_[next_out_]) return;  // stopping, with nothing queued
      buffer = &buffers_[next_out_];
      failed = failure_ != 0;
    }
    // The buffer is this thread's own until it is given back; after a
    // failure nothing more is written.
    const int failure = failed ? 0 : write_(buffer->data(), buffer->size());
    unsynced += buffer->size();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (failure != 0 && failure_ == 0) failure_ = failure;
      if (unsynced >= sync_every_ && failure_ == 0 && sync_failure_ == 0) {
        sync_asked_ = true;
        unsynced = 0;
      }
      queued_[next_out_] = false;
      next_out_ = (next_out_ + 1) % buffers_.size();
      --pending_;
    }
    changed_.notify_all();
  }
}

void WriteBehind::SyncAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || sync_asked_; });
    if (!sync_asked_) return;  // stopping, with no sync asked for
    sync_asked_ = false;
    if (failure_ != 0 || sync_failure_ != 0) {  // the file's own sync meets the failure
      changed_.notify_all();
      continue;
    }
    syncing_ = true;
    lock.unlock();
    // Writes go on meanwhile; the sync takes at least what came before.
    const int failure = sync_();
    lock.lock();
    if (failure != 0 && sync_failure_ == 0) sync_failure_ = failure;
    syncing_ = false;
    changed_.notify_all();
  }
}

void WriteBehind::ThrowIfFailed() {
  if (failure_ != 0) fail_(failure_);
}

template <typename Fill>
void WriteBehind::Queue(Fill fill) {
  std::unique_lock<std::mutex> lock(mutex_);
  ThrowIfFailed();
  changed_.wait(lock, [&] { return !queued_[next_in_] || failure_ != 0; });
  ThrowIfFailed();
  std::string& buffer = buffers_[next_in_];
  lock.unlock();
  // A free buffer is the program's own until it is queued.
  fill(buffer);
  lock.lock();
  queued_[next_in_] = true;
  next_in_ = (next_in_ + 1) % buffers_.size();
  ++pending_;
  lock.unlock();
  changed_.notify_all();
}

void WriteBehind::Write(const char* data, std::size_t size) {
  Queue([&](std::string& buffer) { buffer.assign(data, size); });
}

void WriteBehind::WriteTaking(std::string& bytes) {
  Queue([&](std::string& buffer) {
    buffer.swap(bytes);
    bytes.clear();
  });
}

int WriteBehind::SyncFailure() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sync_failure_;
}

void WriteBehind::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return Idle(); });
  ThrowIfFailed();
}

}  // namespace xfersum
