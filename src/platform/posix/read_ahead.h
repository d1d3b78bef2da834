// Reading a long file ahead of its reader. A thread of its own reads the
// next blocks into a few buffers while the reader works through the block
// before, so that copying the bytes out of the host's file cache and the
// program's work on them overlap. The reader sees the blocks in order, and
// a failed read where it would have met it: after every block before it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace xfersum {

class ReadAhead {
 public:
  // Reads up to `size` bytes into `buffer`: the count (0 at the end of the
  // file), or -errno. Called on the reading thread only.
  using ReadFunction = std::function<long(char* buffer, std::size_t size)>;
  // Throws the run-time error of a failed read's errno.
  using FailureFunction = void (*)(int failure);

  // Starts the reading thread (std::system_error when the host has none
  // to give).
  // Each block is also searched for the byte `mark`, on the reading thread.
  ReadAhead(ReadFunction read, FailureFunction fail, std::size_t block_size, char mark,
            std::size_t buffers = 4);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block, good until the next call, and where the first mark
  // in it lies (its size when there is none); empty at the end of the
  // file, and from then on.
  struct Block {
    std::string_view bytes;
    std::size_t first_mark = 0;
  };
  Block Next();

 private:
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t length = 0;
    std::size_t first_mark = 0;
    int failure = 0;
    bool filled = false;  // read and not yet given back by the reader
  };
  void ReadAll();

  ReadFunction read_;
  FailureFunction fail_;
  std::size_t block_size_;
  char mark_;
  std::vector<Buffer> buffers_;
  std::size_t next_ = 0;    // the buffer the reader takes next
  bool lent_ = false;       // the buffer before next_ is with the reader
  bool at_end_ = false;
  int failure_ = 0;         // a failure the reader has met
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace xfersum
