// Reading a long file ahead of its reader. A few threads of their own
// read the next blocks, each at its place in the file, into a ring of
// buffers while the reader works through the blocks before; each thread
// also looks for the mark in its block and, while an examiner is set,
// examines it. So copying the bytes out of the host's file cache, and the
// examiner's work, run beside the reader's. The reader sees the blocks in
// order, and a failed read where it would have met it: after every block
// before it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace xfersum {

class ReadAhead {
 public:
  // Reads up to `size` bytes at `offset` into `buffer`: the count (short
  // only at the end of the file), or -errno. Called on the reading
  // threads, several at once.
  using ReadFunction = std::function<long(char* buffer, std::size_t size, std::uint64_t offset)>;
  // Throws the run-time error of a failed read's errno.
  using FailureFunction = void (*)(int failure);

  // Starts `readers` reading threads (std::system_error when the host has
  // none to give) with `buffers` buffers of `block_size` bytes between
  // them and the reader (at least readers + 1). Block k is read at
  // k * block_size; the file ends where a read finds nothing once every
  // byte before has been read.
  ReadAhead(ReadFunction read, FailureFunction fail, std::size_t block_size, char mark,
            const BlockExaminer* examiner, std::size_t readers, std::size_t buffers);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block, good until the next call: empty at the end of the
  // file, and from then on.
  InputFile::Block Next();
  // As InputFile::ExamineBlocks.
  void ExamineBlocks(const BlockExaminer* examiner);

 private:
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t length = 0;
    std::size_t first_mark = 0;
    int failure = 0;
    bool busy = false;    // taken by a reading thread, or read and not yet given back
    bool filled = false;  // read, and not yet given back by the reader
    std::unique_ptr<BlockNote> note;
    const BlockExaminer* noted_by = nullptr;  // whose note it is
    bool examined = false;
  };
  void ReadBlocks();
  // Reads on into `bytes` (holding `length`) until the block is full or a
  // read gives nothing (0) or fails (-errno): the last read's result.
  long Fill(char* bytes, std::size_t& length, std::uint64_t offset);
  std::size_t FirstMark(const char* bytes, std::size_t length) const;

  ReadFunction read_;
  FailureFunction fail_;
  std::size_t block_size_;
  char mark_;
  const BlockExaminer* examiner_;
  int examining_ = 0;           // examinations running
  std::vector<Buffer> buffers_;
  std::uint64_t next_claim_ = 0;  // the block a reading thread takes next
  std::uint64_t last_block_ = UINT64_MAX;  // the first short or failed block
  std::uint64_t next_ = 0;      // the block the reader takes next
  bool lent_ = false;           // block next_ - 1 is with the reader
  bool at_end_ = false;
  // Past a short block that grew when it was read again, the reader reads
  // the blocks itself, into that block's buffer.
  bool in_turn_ = false;
  std::size_t in_turn_slot_ = 0;
  int failure_ = 0;             // a failure the reader has met
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable room_;   // a buffer freed: the reading threads wait for it
  std::condition_variable ready_;  // a block read: the reader waits for it
  std::vector<std::thread> threads_;
};

}  // namespace xfersum
