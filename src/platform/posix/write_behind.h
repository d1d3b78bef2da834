// Writing a long file behind its writer. A thread of its own writes the
// bytes handed to it, in order, and every few megabytes asks the host to
// start writing them to the disk, while the program goes on with its
// work: the host's time in writing overlaps the program's, and a sync at
// the end has little left to wait for. A failure to write is thrown at the next call
// after it (at the latest at Drain), so a file is never taken as written
// when it is not.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xfersum {

class WriteBehind {
 public:
  // Writes all the bytes: 0, or the errno of the failure. Called on the
  // writing thread only.
  using WriteFunction = std::function<int(const char* data, std::size_t size)>;
  // Called after every `sync_every` bytes written, to start the host
  // writing them to the disk: 0, or the errno of a failure.
  using SyncFunction = std::function<int()>;
  // Throws the run-time error of a failed write's errno.
  using FailureFunction = void (*)(int failure);

  // Starts the writing thread (std::system_error when the host has none
  // to give). Up to `buffers` blocks wait for the thread, so that neither
  // side waits on the other while the disk takes its time; the host is
  // asked to start writing after every `sync_every` bytes.
  WriteBehind(WriteFunction write, SyncFunction sync, FailureFunction fail,
              std::size_t sync_every, std::size_t buffers = 32);
  // Writes what is still queued, ignoring a failure, and ends the thread.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Queues a copy of the bytes (waiting while every buffer is queued).
  void Write(const char* data, std::size_t size);
  // Queues the bytes themselves: the text trades buffers with the queue
  // and comes back empty.
  void WriteTaking(std::string& bytes);
  // Waits until every queued byte is written.
  void Drain();

 private:
  void WriteAll();
  void ThrowIfFailed();
  // Waits for a free buffer, lets `fill` fill it, and queues it.
  template <typename Fill>
  void Queue(Fill fill);

  WriteFunction write_;
  SyncFunction sync_;
  FailureFunction fail_;
  std::size_t sync_every_;
  std::vector<std::string> buffers_;
  std::vector<bool> queued_;
  std::size_t next_in_ = 0;   // the buffer the program fills next
  std::size_t next_out_ = 0;  // the buffer the thread writes next
  std::size_t pending_ = 0;   // buffers queued or being written
  int failure_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace xfersum
