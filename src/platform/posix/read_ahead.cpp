#include "platform/posix/read_ahead.h"

#include <cstring>
#include <utility>

#include "platform/posix/quiet_thread.h"

namespace xfersum {

ReadAhead::ReadAhead(ReadFunction read, FailureFunction fail, std::size_t block_size, char mark,
                     std::size_t buffers)
    : read_(std::move(read)), fail_(fail), block_size_(block_size), mark_(mark), buffers_(buffers) {
  for (Buffer& buffer : buffers_) buffer.bytes = std::make_unique<char[]>(block_size_);
  thread_ = StartQuietThread([this] { ReadAll(); });
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::ReadAll() {
  for (std::size_t k = 0;; k = (k + 1) % buffers_.size()) {
    Buffer& buffer = buffers_[k];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !buffer.filled; });
      if (stopping_) return;
    }
    // The buffer is the thread's own until it is marked filled.
    const long got = read_(buffer.bytes.get(), block_size_);
    const std::size_t length = got > 0 ? static_cast<std::size_t>(got) : 0;
    const void* mark = std::memchr(buffer.bytes.get(), static_cast<unsigned char>(mark_), length);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      buffer.length = length;
      buffer.first_mark =
          mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - buffer.bytes.get()) : length;
      buffer.failure = got < 0 ? static_cast<int>(-got) : 0;
      buffer.filled = true;
    }
    changed_.notify_all();
    if (got <= 0) return;  // the end of the file, or a failure
  }
}

ReadAhead::Block ReadAhead::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (lent_) {
    const std::size_t before = (next_ + buffers_.size() - 1) % buffers_.size();
    buffers_[before].filled = false;
    lent_ = false;
    changed_.notify_all();
  }
  if (failure_ != 0) {
    fail_(failure_);
    return {};
  }
  if (at_end_) return {};
  Buffer& buffer = buffers_[next_];
  changed_.wait(lock, [&] { return buffer.filled; });
  if (buffer.failure != 0) {
    failure_ = buffer.failure;
    fail_(failure_);
    return {};
  }
  if (buffer.length == 0) {
    at_end_ = true;
    return {};
  }
  next_ = (next_ + 1) % buffers_.size();
  lent_ = true;
  return Block{std::string_view(buffer.bytes.get(), buffer.length), buffer.first_mark};
}

}  // namespace xfersum
