// Writing a long file behind its writer. A thread of its own writes the
// bytes handed to it, in order, and a second one syncs what has been
// written every `sync_every` bytes, while the program goes on with its
// work: the disk's time overlaps the program's, and a sync at the end has
// little left to wait for. (A disk that holds what it is given in a cache
// of its own writes it out only when asked to sync, so starting the
// writes alone leaves that time to the end.) A failure to write is thrown
// at the next call after it (at the latest at Drain), where writing at
// once would have met it, and nothing is written after it. A failure to
// sync is kept for the file's own sync to report (SyncFailure), where a
// file written at once would have met it; the writes go on.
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
  // Forces every byte written so far to the disk: 0, or the errno of the
  // failure. Called on the syncing thread only, after every `sync_every`
  // bytes written (none after a failure); bytes written while it runs
  // wait for the next call.
  using SyncFunction = std::function<int()>;
  // Throws the run-time error of a failed write's errno.
  using FailureFunction = void (*)(int failure);

  // Starts the writing and the syncing thread (std::system_error when the
  // host has not both to give). Up to `buffers` blocks wait for the
  // writing thread, so that neither side waits on the other while the disk
  // takes its time.
  WriteBehind(WriteFunction write, SyncFunction sync, FailureFunction fail,
              std::size_t sync_every, std::size_t buffers = 32);
  // Writes what is still queued and lets a sync under way end, ignoring
  // a failure, and ends the threads.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Queues a copy of the bytes (waiting while every buffer is queued).
  void Write(const char* data, std::size_t size);
  // Queues the bytes themselves: the text trades buffers with the queue
  // and comes back empty.
  void WriteTaking(std::string& bytes);
  // Waits until every queued byte is written and every sync asked for has
  // ended.
  void Drain();
  // After Drain: the errno of the first failed sync, or 0.
  int SyncFailure();

 private:
  void WriteAll();
  void SyncAll();
  // Nothing queued, being written, asked to be synced or being synced.
  bool Idle() const { return pending_ == 0 && !sync_asked_ && !syncing_; }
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
  bool sync_asked_ = false;   // a sync is due (asks made before it starts are one)
  bool syncing_ = false;      // the syncing thread is in a sync
  int failure_ = 0;       // of a write
  int sync_failure_ = 0;  // of a sync
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  std::thread syncing_thread_;
};

}  // namespace xfersum
