// Block counting, and the threads that read and count the blocks ahead.
#include "log/block_counts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "log/log_trimming.h"
#include "text/field_reader.h"
#include "text/byte_search.h"
#include "base/run_error.h"

namespace xfersum {
namespace {

std::uint64_t Load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

std::uint16_t Load16(const char* p) {
  std::uint16_t word;
  std::memcpy(&word, p, 2);
  return word;
}
// CR LF as Load16 reads it.
constexpr std::uint16_t CrLf = std::endian::native == std::endian::little ? 0x0A0D : 0x0D0A;

// InlineUsualField of the bytes from `pos` on, with the stops of the
// block's fields found through their marks (MarkUnquotedStops): the same
// field, and the bytes it takes from `pos`, or 0.
[[gnu::always_inline]] inline std::size_t UsualFieldAt(std::string_view block, const std::uint64_t* marks,
                                                       std::size_t pos, std::string_view& field) {
  const char* const p = block.data();
  const std::size_t n = block.size();
  const std::size_t begin = pos + LeadingBlanks(block.substr(pos));
  if (begin == n || p[begin] == '"' || p[begin] == '\t') return 0;
  std::size_t word = begin / 64;
  std::uint64_t m = marks[word] & (~std::uint64_t{0} << (begin % 64));
  std::size_t stop;
  for (;;) {
    while (m == 0) {
      if (++word * 64 >= n) return 0;
      m = marks[word];
    }
    stop = word * 64 + static_cast<std::size_t>(std::countr_zero(m));
    if (p[stop] == EndOfData) return 0;  // the data end before the field's end
    if (IsUnquotedStop(p[stop])) break;
    m &= m - 1;  // a quote, a tab, another control byte (or a copy's "o"), marked but no stop
  }
  const std::size_t next = FinishUsualField(block, begin, stop, field);
  return next == 0 ? 0 : next - pos;
}

// The fields of a block one after another, by UsualFieldAt's rule. The
// usual line (a field with no comma, quote, tab or other control byte, nor
// for a copy an "o", before the CR LF that ends it) is taken straight from
// its first mark, the CR, when that lies among the bytes from where it
// begins whose marks are read as one word (57 to 64 of them where words
// are stored little-endian, 64 elsewhere); any other field by
// UsualFieldAt.
class FieldWalk {
 public:
  FieldWalk(std::string_view block, const std::uint64_t* marks, std::size_t pos)
      : block_(block), marks_(marks), pos_(pos) {}
  // Takes the next field, up to pos(); false where UsualFieldAt gives 0.
  [[gnu::always_inline]] bool Next(std::string_view& field) {
    const char* const p = block_.data();
    const std::size_t pos = pos_;
    // The marks of at least 57 bytes from pos; those of the two words
    // behind the last byte are 0. (pos is at most the block's size, where
    // UsualFieldAt gives 0.)
    std::uint64_t m;
    if constexpr (std::endian::native == std::endian::little) {
      // The marks of eight bytes in each byte of the words.
      m = Load8(reinterpret_cast<const char*>(marks_) + pos / 8) >> (pos % 8);
    } else {
      const std::size_t shift = pos % 64;
      m = (marks_[pos / 64] >> shift) | ((marks_[pos / 64 + 1] << 1) << (63 - shift));
    }
    const std::size_t stop = pos + static_cast<std::size_t>(std::countr_zero(m));
    // The first mark is the CR of a CR LF: no quote, tab or other control
    // byte comes before it, so blanks lead the field up to the CR at the
    // latest. (A CR that ends the block is followed by the 0 behind it.)
    if (m != 0 && Load16(p + stop) == CrLf) {
      std::size_t begin = pos;
      if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t others;
        while ((others = Load8(p + begin) ^ EightBlanks) == 0) begin += 8;
        begin += static_cast<std::size_t>(std::countr_zero(others)) / 8;
      } else {
        while (p[begin] == ' ') ++begin;
      }
      std::size_t end = stop;
      while (end > begin && p[end - 1] == ' ') --end;
      field = std::string_view(p + begin, end - begin);
      pos_ = stop + 2;
      whole_line_ = true;
      return true;
    }
    const std::size_t taken = UsualFieldAt(block_, marks_, pos, field);
    pos_ = pos + taken;
    whole_line_ = false;
    return taken != 0;
  }
  // Where the next field begins.
  std::size_t pos() const { return pos_; }
  // Whether the field was a usual line taken from its first mark, the CR:
  // no other byte of the line is marked.
  bool whole_line() const { return whole_line_; }

 private:
  std::string_view block_;
  const std::uint64_t* marks_;
  std::size_t pos_;  // where the next field begins
  bool whole_line_ = false;
};

// For a copy, whose marks have every "o" as well: whether the field the
// walk took last, from the bytes `raw`, is copied as read (CopiedAsRead).
// A line taken whole holds no "o", and is blanks, the field, blanks and
// CR LF: it stands as the copy writes it when the field begins at its
// indentation and ends at the CR.
[[gnu::always_inline]] inline bool CopiedAsRead(const FieldWalk& walk, std::string_view field, std::string_view raw) {
  if (!walk.whole_line()) return xfersum::CopiedAsRead(field, raw);
  const auto indentation = static_cast<std::size_t>(IndentationWithoutO(field));
  return field.data() == raw.data() + indentation && raw.size() == indentation + field.size() + 2;
}

// UsualCount by table, for a record that holds all three characters of
// the count: each character's kind (a digit's value, 10 for a blank, 11
// for any other byte), and UsualCount's answer for every three kinds (-1
// where it gives false).
// The kinds are kept in a table for each of the three places, multiplied
// by the place's weight.
struct CountTables {
  std::uint16_t kind[3][256] = {};
  std::int16_t count[12 * 12 * 12] = {};
};

constexpr CountTables MakeCountTables() {
  CountTables t;
  for (int c = 0; c < 256; ++c) {
    const int kind = c >= '0' && c <= '9' ? c - '0' : c == ' ' ? 10 : 11;
    t.kind[0][c] = static_cast<std::uint16_t>(kind * 144);
    t.kind[1][c] = static_cast<std::uint16_t>(kind * 12);
    t.kind[2][c] = static_cast<std::uint16_t>(kind);
  }
  const auto character = [](int kind) { return kind < 10 ? static_cast<char>('0' + kind) : kind == 10 ? ' ' : 'x'; };
  for (int k = 0; k < 12 * 12 * 12; ++k) {
    char record[23] = {};
    record[20] = character(k / 144);
    record[21] = character(k / 12 % 12);
    record[22] = character(k % 12);
    std::int32_t value = 0;
    t.count[k] = static_cast<std::int16_t>(UsualCount(std::string_view(record, 23), value) ? value : -1);
  }
  return t;
}

constexpr CountTables Counts = MakeCountTables();

[[gnu::always_inline]] inline bool CountOf(std::string_view record, std::int32_t& count) {
  if (record.size() < 23) return UsualCount(record, count);
  const auto kind = [&](std::size_t k) { return Counts.kind[k - 20][static_cast<unsigned char>(record[k])]; };
  count = Counts.count[kind(20) + kind(21) + kind(22)];
  return count >= 0;
}

// PaddedName of a record that stands in a buffer with at least eight
// bytes behind it: the bytes past the record are read and masked off,
// with no branch on how many of the eight the record holds, which varies
// from record to record.
[[gnu::always_inline]] inline std::uint64_t PaddedNameInBuffer(std::string_view record) {
  if constexpr (std::endian::native == std::endian::little) {
    if (record.size() > 27) {
      const std::size_t k = std::min<std::size_t>(record.size() - 27, 8);
      const std::uint64_t kept = ~std::uint64_t{0} >> (64 - 8 * k);
      return (Load8(record.data() + 27) & kept) | (EightBlanks & ~kept);
    }
  }
  return PaddedName(record);
}

// A record's count added to the sums of a block (by category, `stride` a
// category).
[[gnu::always_inline]] inline void AddCount(std::int32_t* sums, std::size_t stride, int category,
                                            std::int32_t conference, std::int32_t count) {
  sums[static_cast<std::size_t>(category) * stride + static_cast<std::size_t>(conference)] += count;
}

// Whether a block is counted for a log copy; whether the list's names are
// all different.
enum class Copying { No, Yes };
enum class Names { Unique, Repeated };

// What CountRecords gives: where the counting ends, the scan's state
// there, a bit for each exchange's category, and (for a copy) the place of
// the first dated record of the kept days, or None.
struct RecordCounts {
  std::size_t end = 0;
  ScanState state;
  unsigned categories = 0;
  std::size_t copy_start = BlockCounts::None;
};

// The records of a block from `pos` on, by the scan's rule, from a state
// of no exchange, their counts added to `sums`, as far as the records are
// of the usual form (and, for a copy, copied as read). One form for each
// case, so that neither is tested at every record.
template <Copying copying, Names names>
RecordCounts CountRecords(std::string_view block, const std::uint64_t* marks, std::size_t pos,
                          const Calendar& calendar, const ConferenceNameIndex& index, std::int32_t* const sums,
                          const std::size_t stride) {
  constexpr bool copy = copying == Copying::Yes;
  RecordCounts out;
  ScanState state;
  unsigned categories = 0;
  std::int32_t last = 0;
  std::string_view field;
  for (FieldWalk walk(block, marks, pos); walk.Next(field); pos = walk.pos()) {
    // A record that a copy would not take as it was read, or whose count
    // is not of the usual form, is left to the scan, which reads it by
    // the full rules; the counts end before it.
    if (copy && !CopiedAsRead(walk, field, block.substr(pos, walk.pos() - pos))) break;
    const ScanState before = state;
    const RecordKind kind = ScanRecord(state, field, calendar);
    if (kind == RecordKind::Counted) {
      // Where no two names are equal, a name's conference is the same at
      // any place, and the one after the conference before is the likely
      // one (a run in list order, with some conferences left out).
      const std::int32_t i = names == Names::Unique ? index.FindFrom(PaddedNameInBuffer(field), last + 1)
                                                    : index.Find(PaddedNameInBuffer(field), state.block_position);
      last = i;
      if (i != 0) {
        std::int32_t count = 0;
        if (!CountOf(field, count)) {
          state = before;
          break;
        }
        AddCount(sums, stride, state.category, i, count);
      }
    } else if (kind == RecordKind::Dated) {
      // The exchange's records are added in its category.
      categories |= 1u << state.category;
      if (copy && out.copy_start == BlockCounts::None && StartsTheCopy(field, calendar)) out.copy_start = pos;
    }
  }
  out.end = pos;
  out.state = state;
  out.categories = categories;
  return out;
}

}  // namespace

void BlockCounter::Count(std::string_view block, Scratch& scratch, BlockCounts& counts) const {
  counts.start = BlockCounts::None;
  counts.head = BlockCounts::None;
  counts.sums.clear();
  counts.head_sums.clear();
  counts.copy_start = BlockCounts::None;
  const bool copy = copy_;  // in a register, where the sums cannot touch it
  // A field most likely begins behind the first CR LF; the scan takes the
  // counts only where it finds one there (and never behind a byte 26,
  // where the data end: no field ends past one).
  const std::size_t line_end = block.find("\r\n");
  std::vector<std::uint64_t>& marks = scratch.marks;
  bool marked = line_end != std::string_view::npos;
  if (marked) {
    try {
      marks.resize(block.size() / 64 + 2);
    } catch (...) {
      marked = false;
    }
  }
  if (!marked) {
    // No counts, but the end of the data all the same.
    counts.data_end = FindByte(block, EndOfData);
    return;
  }
  std::size_t pos = line_end + 2;
  // Behind the last byte: the word that ends the marks, where the block's
  // size is a multiple of 64, and the one behind it.
  marks[marks.size() - 2] = 0;
  marks.back() = 0;
  // A copy has the "o"s marked as well (a comma marks nothing more).
  counts.data_end = MarkUnquotedStops(block, marks.data(), copy ? 'o' : ',');
  std::int32_t* const sums = scratch.sums.data();
  const std::size_t stride = scratch.stride;
  // A bit for each category added to, or about to be: set for bit 0 by the
  // head, and for an exchange's category at its dated record, which every
  // record counted in the exchange follows (ScanRecord counts no record
  // before one).
  unsigned added = 0;
  const auto clear = [&] {
    std::fill(sums, sums + 9 * stride, 0);
    added = 0;
  };
  // The sums above 0, taken into `into` and cleared.
  const auto take = [&](std::vector<BlockSum>& into) {
    for (int category = 0; category < 9; ++category) {
      if ((added & (1u << category)) == 0) continue;
      std::int32_t* const row = sums + static_cast<std::size_t>(category) * stride;
      for (std::size_t conference = 0; conference < stride; ++conference) {
        if (row[conference] == 0) continue;
        into.push_back(BlockSum{static_cast<std::int32_t>(conference), category, row[conference]});
        row[conference] = 0;
      }
    }
    added = 0;
  };
  const ConferenceNameIndex& index = table_.name_index;
  // The head: whatever category the exchange before has, its Messages
  // records are counted in it, or (category 0) not at all; where the
  // list's names are all different, a record's conference does not
  // depend on its place in the run.
  const std::size_t head = pos;
  bool head_known = index.unique();
  bool head_counted = false;  // sums to clear when the head is not taken
  // The rule is followed as in an exchange that counts; the scan adds the
  // sums in the category it is in, or not at all.
  ScanState head_state;
  head_state.category = 1;
  std::string_view field;
  try {
    // The head ends at the first dated record, or where the block's whole
    // fields of the usual form end: a block inside one long exchange is
    // all head.
    for (FieldWalk walk(block, marks.data(), pos); walk.Next(field); pos = walk.pos()) {
      const RecordKind kind = ScanRecord(head_state, field, calendar_);
      if (kind == RecordKind::Dated) break;
      if (head_known && copy && !CopiedAsRead(walk, field, block.substr(pos, walk.pos() - pos))) head_known = false;
      if (head_known && kind == RecordKind::Counted) {
        if (const std::int32_t i = index.Find(PaddedNameInBuffer(field), 0); i != 0) {
          std::int32_t count = 0;
          if (CountOf(field, count)) {
            AddCount(sums, stride, 0, i, count);
            added |= 1;
            head_counted = true;
          } else {
            head_known = false;
          }
        }
      }
    }
    // A head of no record is none: taking it would not move the scan on.
    if (head_known && pos > head) {
      counts.head_end = pos;
      take(counts.head_sums);
      head_counted = false;
      counts.head = head;
    }
  } catch (...) {
    head_known = false;
  }
  if (head_counted) clear();
  const std::size_t start = pos;
  using Form = RecordCounts (*)(std::string_view, const std::uint64_t*, std::size_t, const Calendar&,
                                const ConferenceNameIndex&, std::int32_t*, std::size_t);
  const Form count_records =
      !copy ? (index.unique() ? &CountRecords<Copying::No, Names::Unique> : &CountRecords<Copying::No, Names::Repeated>)
            : (index.unique() ? &CountRecords<Copying::Yes, Names::Unique> : &CountRecords<Copying::Yes, Names::Repeated>);
  RecordCounts counted;
  try {
    counted = count_records(block, marks.data(), pos, calendar_, index, sums, stride);
    added = counted.categories;
    take(counts.sums);
  } catch (...) {
    // No memory for the sums: no counts.
    clear();
    counts.sums.clear();
    return;
  }
  counts.copy_start = counted.copy_start;
  if (counted.end == start) return;
  counts.start = start;
  counts.end = counted.end;
  counts.end_state = counted.state;
}

struct CountingReader::Slot {
  // Not cleared first, and made when first used: memory is taken only for
  // what is read.
  std::unique_ptr<char[]> buffer;
  std::size_t size = 0;
  BlockCounts counts;
  std::uint64_t index = 0;
  bool ready = false;
  int error = 0;
};

CountingReader::CountingReader(InputFile& file, std::size_t block_size, unsigned workers, BlockCounter counter,
                               std::int32_t conferences)
    : file_(file), block_size_(block_size), counter_(counter), conferences_(conferences), wanted_(workers) {
  const std::size_t slots = workers == 0 ? 1 : workers + 2;
  for (std::size_t k = 0; k < slots; ++k) slots_.push_back(std::make_unique<Slot>());
  scratch_ = std::make_unique<BlockCounter::Scratch>(conferences_);
}

// The threads start with the second block: a log of one block, the usual
// small one, is read and counted by the scan alone.
void CountingReader::StartWorkers() {
  next_ = taken_;
  try {
    for (unsigned k = 0; k < wanted_; ++k) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: those that started do the reading.
  }
  wanted_ = 0;
}

CountingReader::~CountingReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  freed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void CountingReader::ReadAndCount(Slot& slot, std::uint64_t index, BlockCounter::Scratch* scratch) {
  slot.size = 0;
  slot.error = 0;
  // A block left uncounted takes nothing of the one the slot held before.
  slot.counts.start = BlockCounts::None;
  slot.counts.head = BlockCounts::None;
  try {
    // Eight bytes and more behind the block, which PaddedNameInBuffer
    // reads; they are set below, so that nothing unread is looked at.
    if (!slot.buffer) slot.buffer.reset(new char[block_size_ + 64]);
    // A block is whole unless the file ends in it.
    const std::uint64_t offset = index * block_size_;
    while (slot.size < block_size_) {
      const std::size_t got = file_.ReadAt(slot.buffer.get() + slot.size, block_size_ - slot.size, offset + slot.size);
      if (got == 0) break;
      slot.size += got;
    }
  } catch (const RunError& e) {
    slot.error = e.number();
    return;
  } catch (const std::bad_alloc&) {
    slot.error = error::OutOfMemory;  // as the run reports it on any thread
    return;
  }
  std::memset(slot.buffer.get() + slot.size, 0, 64);
  const std::string_view block(slot.buffer.get(), slot.size);
  // Without a scratch table (no memory for one) the block goes uncounted.
  if (scratch != nullptr) {
    counter_.Count(block, *scratch, slot.counts);
  } else {
    slot.counts.data_end = FindByte(block, EndOfData);
  }
}

void CountingReader::Work() {
  std::unique_ptr<BlockCounter::Scratch> scratch;
  try {
    scratch = std::make_unique<BlockCounter::Scratch>(conferences_);
  } catch (...) {
    // Without it each block is left to the scan.
  }
  for (;;) {
    Slot* slot = nullptr;
    std::uint64_t index = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The block the scan took last is still in use; those before it are
      // handed back.
      freed_.wait(lock, [&] { return stopping_ || (next_ <= last_ && next_ + 1 < taken_ + slots_.size()); });
      if (stopping_) return;
      index = next_++;
      slot = slots_[index % slots_.size()].get();
      slot->ready = false;
    }
    ReadAndCount(*slot, index, scratch.get());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot->index = index;
      slot->ready = true;
      if ((slot->size < block_size_ || slot->error != 0) && index < last_) last_ = index;
    }
    read_.notify_one();
  }
}

BlockSupply::Block CountingReader::NextBlock() {
  if (wanted_ != 0 && taken_ == 1 && last_ != 0) StartWorkers();
  Slot& slot = *slots_[taken_ % slots_.size()];
  if (workers_.empty()) {
    // The scan's own reading: no other thread, and no lock held over it.
    if (taken_ > last_) return {};
    ReadAndCount(slot, taken_, scratch_.get());
    if (slot.size < block_size_) last_ = taken_;
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken_ > last_) return {};
    const std::uint64_t wanted = taken_;
    read_.wait(lock, [&] { return slot.ready && slot.index == wanted; });
  }
  if (slot.error != 0) throw RunError(slot.error);
  {
    // The block given before is handed back.
    std::lock_guard<std::mutex> lock(mutex_);
    ++taken_;
  }
  freed_.notify_one();
  return Block{std::string_view(slot.buffer.get(), slot.size), slot.counts.data_end};
}

const BlockCounts& CountingReader::Counts() const {
  return slots_[(taken_ - 1) % slots_.size()]->counts;
}

}  // namespace xfersum
