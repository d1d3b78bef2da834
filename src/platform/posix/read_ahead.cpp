#include "platform/posix/read_ahead.h"

#include <algorithm>
#include <utility>

#include "platform/posix/quiet_thread.h"

namespace xfersum {

long ReadAhead::Fill(char* bytes, std::size_t& length, std::uint64_t offset) {
  long got = 0;
  while (length < block_size_) {
    got = read_(bytes + length, block_size_ - length, offset + length);
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  return got;
}

std::size_t ReadAhead::FirstMark(const char* bytes, std::size_t length) const {
  return InputFile::FirstMark(std::string_view(bytes, length), mark_);
}

ReadAhead::ReadAhead(ReadFunction read, FailureFunction fail, std::size_t block_size, char mark,
                     const BlockExaminer* examiner, std::size_t readers, std::size_t buffers)
    : read_(std::move(read)),
      fail_(fail),
      block_size_(block_size),
      mark_(mark),
      examiner_(examiner),
      buffers_(std::max(buffers, readers + 1)) {
  for (Buffer& buffer : buffers_) buffer.bytes = std::make_unique<char[]>(block_size_);
  threads_.reserve(std::max<std::size_t>(readers, 1));
  try {
    for (std::size_t k = 0; k < std::max<std::size_t>(readers, 1); ++k) {
      threads_.push_back(StartQuietThread([this] { ReadBlocks(); }));
    }
  } catch (...) {
    if (threads_.empty()) throw;
    // Fewer threads than asked for read the same blocks.
  }
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ReadAhead::ExamineBlocks(const BlockExaminer* examiner) {
  std::unique_lock<std::mutex> lock(mutex_);
  examiner_ = examiner;
  ready_.wait(lock, [&] { return examining_ == 0; });
}

void ReadAhead::ReadBlocks() {
  for (;;) {
    std::uint64_t k;
    const BlockExaminer* examiner;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      const auto claimable = [&] {
        return next_claim_ <= last_block_ && !buffers_[next_claim_ % buffers_.size()].busy;
      };
      room_.wait(lock, [&] { return stopping_ || claimable(); });
      if (stopping_) return;
      k = next_claim_++;
      buffers_[k % buffers_.size()].busy = true;
      if (claimable()) room_.notify_one();  // another thread may take the next
      examiner = examiner_;
      if (examiner != nullptr) ++examining_;
    }
    // The buffer is this thread's own until it is marked filled.
    Buffer& buffer = buffers_[k % buffers_.size()];
    std::size_t length = 0;
    const long got = Fill(buffer.bytes.get(), length, k * block_size_);
    const std::size_t first_mark = FirstMark(buffer.bytes.get(), length);
    buffer.examined = false;
    if (examiner != nullptr && got >= 0 && length > 0) {
      try {
        if (!buffer.note || buffer.noted_by != examiner) {
          buffer.note = examiner->NewNote();
          buffer.noted_by = examiner;
        }
        examiner->Examine(std::string_view(buffer.bytes.get(), first_mark), k * block_size_, *buffer.note);
        buffer.examined = true;
      } catch (...) {
        // No memory for a note: the block goes without one.
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (examiner != nullptr) --examining_;
      buffer.length = length;
      buffer.first_mark = first_mark;
      buffer.failure = got < 0 ? static_cast<int>(-got) : 0;
      buffer.filled = true;
      if (got < 0 || length < block_size_) last_block_ = std::min(last_block_, k);
    }
    ready_.notify_one();  // only the reader waits for it
  }
}

InputFile::Block ReadAhead::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (lent_) {
    // In turn, the buffer of the block that grew is the reader's own from
    // then on: no thread takes a block behind it.
    if (!in_turn_) {
      Buffer& before = buffers_[(next_ - 1) % buffers_.size()];
      before.filled = false;
      before.busy = false;
      room_.notify_one();
    }
    lent_ = false;
  }
  if (failure_ != 0) {
    fail_(failure_);
    return {};
  }
  if (at_end_) return {};
  if (in_turn_) {
    // Past a block that grew: the rest is read here, block by block, into
    // that block's buffer (its view is given back by this call).
    char* const bytes = buffers_[in_turn_slot_].bytes.get();
    lock.unlock();
    std::size_t length = 0;
    const long got = Fill(bytes, length, next_ * block_size_);
    const std::size_t first_mark = FirstMark(bytes, length);
    lock.lock();
    if (got < 0) {
      failure_ = static_cast<int>(-got);
      fail_(failure_);
      return {};
    }
    if (length < block_size_) at_end_ = true;
    if (length == 0) return {};
    ++next_;
    lent_ = true;
    return InputFile::Block{std::string_view(bytes, length), first_mark, nullptr};
  }
  Buffer& buffer = buffers_[next_ % buffers_.size()];
  ready_.wait(lock, [&] { return buffer.filled; });
  if (buffer.failure != 0) {
    failure_ = buffer.failure;
    fail_(failure_);
    return {};
  }
  const BlockNote* note =
      buffer.examined && examiner_ != nullptr && buffer.noted_by == examiner_ ? buffer.note.get() : nullptr;
  if (buffer.length < block_size_) {
    // The first short block. The blocks behind it may have been read
    // before those in front of it, so the file may have grown since it
    // was read: it is read on from where it ended, now that every byte
    // before it has been read, and the file ends only where a read finds
    // nothing then, as when it is read in turn.
    lock.unlock();
    const std::size_t length_before = buffer.length;
    const long got = Fill(buffer.bytes.get(), buffer.length, next_ * block_size_);
    if (buffer.length != length_before) {
      buffer.first_mark = FirstMark(buffer.bytes.get(), buffer.length);
      note = nullptr;  // worked out on fewer bytes
    }
    lock.lock();
    if (got < 0) {
      failure_ = static_cast<int>(-got);  // met at the next call, after this block
    } else if (buffer.length == block_size_) {
      in_turn_ = true;
      in_turn_slot_ = next_ % buffers_.size();
    } else {
      at_end_ = true;
    }
    if (buffer.length == 0) {
      if (failure_ != 0) fail_(failure_);
      return {};
    }
  }
  ++next_;
  lent_ = true;
  return InputFile::Block{std::string_view(buffer.bytes.get(), buffer.length), buffer.first_mark, note};
}

}  // namespace xfersum
