// Counting the log a block at a time, ahead of the scan and beside it, by
// the scan's own rule (ScanRecord). This is the one part of the log scan
// that exists only for speed.
//
// Every dated record starts an exchange, so from the first dated record of
// a block on, the scan's state depends on nothing before it: a block's
// records from there are counted on their own, as far as they are of the
// usual form (BlockCounter). The scan takes those counts when it reaches
// that record as a field of its own, and reads every other record itself.
//
// The blocks are read, and counted, by threads of their own (as many as
// the cores the process may run on leave beside the scan, at most six; none
// on one core, where each block is counted as it is read), a block of
// about a megabyte at a time; the scan takes them in order (CountingReader).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "calendar/calendar.h"
#include "log/conference_table.h"
#include "log/transfer_log_scanner.h"
#include "platform/file_system.h"
#include "text/channels.h"

namespace xfersum {

struct BlockSum {
  std::int32_t conference;
  int category;
  std::int64_t sum;
};

// What a block's records from `start` to `end` (places in the block) add;
// and, from `head` to `head_end`, the records before the block's first
// dated record (all its whole records when it has none), which count for
// the exchange of the block before.
struct BlockCounts {
  static constexpr std::size_t None = static_cast<std::size_t>(-1);
  std::size_t start = None;  // None: no counts
  // The head's Messages records by conference, in category 0: their sums
  // if the exchange counts them (in its category). None when the head is
  // left to the scan (a record of another form, or a list with equal
  // names, where a record's conference depends on its place).
  std::size_t head = None;
  std::size_t head_end = 0;  // where the head ends
  std::vector<BlockSum> head_sums;
  std::size_t end = 0;
  ScanState end_state;       // the scan's state at `end`
  // The sums the records add, by conference and category.
  std::vector<BlockSum> sums;
  // For a log copy, which takes the counts only for records copied as the
  // bytes they were read from (CopiedAsRead): the place of the first dated
  // record of the kept days, or None.
  std::size_t copy_start = None;
  // Where the data end in the block: its first byte 26, or its size.
  std::size_t data_end = 0;
};

class BlockCounter {
 public:
  // With `copy`, the counts end before the first record that a log copy
  // does not take as it was read.
  BlockCounter(const ConferenceTable& table, const Calendar& calendar, bool copy)
      : table_(table), calendar_(calendar), copy_(copy) {}
  // What Count works in, kept from block to block: sums by category and
  // conference (all 0 between blocks) and the marks of the stops of a
  // block's fields. An exchange adds to one category, so the sums it adds
  // to stand together, however its conferences are ordered.
  struct Scratch {
    explicit Scratch(std::int32_t conferences)
        : stride(static_cast<std::size_t>(conferences) + 1), sums(stride * 9, 0) {}
    std::size_t stride;  // sums of one category
    // A block holds at most a few tens of thousands of records of counts
    // up to 999: their sums fit 32 bits.
    std::vector<std::int32_t> sums;
    std::vector<std::uint64_t> marks;
  };
  // The counts of `block` (its bytes up to the first byte 26), from its
  // first dated record at the start of a line on, and where its data end.
  // The block stands in a buffer with at least eight more bytes behind it,
  // the first of them 0.
  void Count(std::string_view block, Scratch& scratch, BlockCounts& counts) const;

 private:
  const ConferenceTable& table_;
  const Calendar& calendar_;
  bool copy_;
};

// The blocks of a log, read and counted ahead of the scan, handed to its
// reader in order.
class CountingReader : public BlockSupply {
 public:
  // `workers` threads (0: the scan's own, block by block), started once
  // the log proves longer than one block.
  CountingReader(InputFile& file, std::size_t block_size, unsigned workers, BlockCounter counter,
                 std::int32_t conferences);
  ~CountingReader() override;
  CountingReader(const CountingReader&) = delete;
  CountingReader& operator=(const CountingReader&) = delete;

  Block NextBlock() override;
  // The counts of the block NextBlock gave last.
  const BlockCounts& Counts() const;

 private:
  struct Slot;
  void StartWorkers();
  void Work();
  void ReadAndCount(Slot& slot, std::uint64_t index, BlockCounter::Scratch* scratch);

  InputFile& file_;
  std::size_t block_size_;
  const BlockCounter counter_;
  std::int32_t conferences_;
  unsigned wanted_;  // threads still to start
  std::vector<std::unique_ptr<Slot>> slots_;
  std::unique_ptr<BlockCounter::Scratch> scratch_;  // the scan's own, without workers
  std::mutex mutex_;
  std::condition_variable read_;   // a slot was filled
  std::condition_variable freed_;  // a slot was handed back
  std::uint64_t next_ = 0;         // the next block to read
  std::uint64_t taken_ = 0;        // blocks the scan has taken
  std::uint64_t last_ = static_cast<std::uint64_t>(-1);  // the block the file ends in
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace xfersum
