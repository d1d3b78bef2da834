// The transfer log scan: one pass over the log that adds every count of
// the four days of the window to the conference table and the totals, and
// hands each record to the log copy at the points where trimming needs it.
//
// Every dated record starts an exchange and gives the category its
// Messages records are counted in (0: not counted), whatever came before
// it; a run of counted Messages records ends at the first record that is
// not one.
//
// Without a spinner, the blocks of the log are counted ahead by
// BlockCounter (for a long log, on the threads that read them), and the
// scan takes a block's counts wherever it finds a field at their start in
// a state they were worked out for; every other field it reads itself, so
// the counts are those of reading every record in turn. A log copy takes
// them only for a block whose records it copies, each as the bytes it was
// read from: the block's bytes are then copied in one piece.
#include "log/transfer_log_scanner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "driver/program_state.h"
#include "log/log_trimming.h"
#include "base/run_error.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

constexpr int LogChannel = 1;
constexpr std::int32_t SpinnerOffset = 26;
constexpr int FirstSpinnerGlyph = 224;
constexpr int SpinnerGlyphs = 14;

// Characters start..start+n-1 of a record (positions from 1), cut at its
// end; the scan looks at parts of every record, so no copies.
std::string_view Part(std::string_view record, std::size_t start, std::size_t n) {
  if (record.size() < start) return {};
  const std::size_t rest = record.size() - (start - 1);
  return std::string_view(record.data() + (start - 1), n < rest ? n : rest);
}

[[noreturn]] void ThrowOverflow() { throw RunError(error::Overflow); }

// Counts are 32-bit; a sum beyond that range is an overflow, not a wrap,
// and leaves the total as it was. (Three of these per counted record: the
// throw is kept out of line.)
inline void AddChecked(std::int32_t& total, std::int32_t count) {
  std::int32_t sum;
  if (__builtin_add_overflow(total, count, &sum)) ThrowOverflow();
  total = sum;
}

// A number 0 <= r < 1 from a generator seeded with the time of day: the
// same second gives the same glyph, as a reseeded generator does.
double SpinnerDraw(double seconds) {
  std::uint64_t x = std::bit_cast<std::uint64_t>(seconds);
  // splitmix64: spreads every bit of the seed over the result.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  return static_cast<double>(x >> 11) * 0x1.0p-53;
}

// The usual count, digits and blanks only, read directly: its numeric
// value is its digits in order, blanks being skipped wherever they stand.
// Anything else (a sign, a point, an exponent, a letter) is left to
// NumericValue. The three characters of a whole count field are looked at
// in one unrolled step.
bool BlanksAndDigits(std::string_view text, std::int32_t& value) {
  value = 0;
  for (const char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit < 10) {
      value = value * 10 + static_cast<std::int32_t>(digit);
    } else if (c != ' ') {
      return false;
    }
  }
  return true;
}

bool ThreeBlanksAndDigits(const char* text, std::int32_t& value) {
  value = 0;
  bool usual = true;
  for (int k = 0; k < 3; ++k) {
    const unsigned digit = static_cast<unsigned char>(text[k]) - unsigned{'0'};
    if (digit < 10) {
      value = value * 10 + static_cast<std::int32_t>(digit);
    } else {
      usual &= text[k] == ' ';
    }
  }
  return usual;
}

// Characters 28 to 35 of a Messages record, padded with blanks to eight
// characters as FixedText pads them. The eight bytes are put together in
// a register and stored at once: the lookups that read them as one word
// then read what was stored as one word.
void PaddedName(std::string_view record, char (&padded)[8]) {
  constexpr std::uint64_t Blanks = 0x2020202020202020ull;
  std::uint64_t name = Blanks;
  if (record.size() >= 35) {
    std::memcpy(&name, record.data() + 27, 8);
  } else if (record.size() > 27) {
    // The name is the end of the record, k characters of it.
    const std::size_t k = record.size() - 27;
    if constexpr (std::endian::native == std::endian::little) {
      std::uint64_t tail;
      std::memcpy(&tail, record.data() + record.size() - 8, 8);
      name = (tail >> (8 * (8 - k))) | (Blanks << (8 * k));
    } else {
      char bytes[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
      record.substr(27).copy(bytes, k);
      std::memcpy(&name, bytes, 8);
    }
  }
  std::memcpy(padded, &name, 8);
}

// Blocks examined while the scan runs, and no longer once it has ended or
// stopped with an error: the examiner works on the scan's table.
class BlockExamining {
 public:
  BlockExamining(FieldReader::Stream& log, const BlockExaminer* examiner)
      : log_(log), on_(examiner != nullptr) {
    if (on_) log_.ExamineBlocks(examiner);
  }
  ~BlockExamining() { Stop(); }
  BlockExamining(const BlockExamining&) = delete;
  BlockExamining& operator=(const BlockExamining&) = delete;
  bool on() const { return on_; }
  void Stop() {
    if (on_) log_.ExamineBlocks(nullptr);
    on_ = false;
  }

 private:
  FieldReader::Stream& log_;
  bool on_;
};

bool SpinnerShows(const FormattedWriter& out, std::int32_t column) {
  return out.console_is_terminal() && column >= 1 && column <= out.console_width();
}

}  // namespace

bool IsDatedRecord(std::string_view record) { return record.size() >= 3 && record[2] == '-'; }

bool IsMessagesRecord(std::string_view record) {
  if (record.size() < 8) return false;
  std::uint64_t head;
  std::uint64_t messages;
  std::memcpy(&head, record.data(), 8);
  std::memcpy(&messages, "Messages", 8);
  return head == messages;
}

int ClassifyTransfer(std::string_view record, const Calendar& calendar) {
  const std::string_view date = Part(record, 1, 8);
  const std::string_view direction = Part(record, 26, 6);
  for (int k = 1; k <= 4; ++k) {
    if (date != calendar.window[k]) continue;
    if (direction == "Export") return 2 * k - 1;
    if (direction == "Import") return 2 * k;
  }
  return 0;
}

std::int32_t CountMessagesRecord(ConferenceTable& table, TrafficTotals& totals, std::string_view record,
                                 std::int32_t block_position, int category) {
  char padded[8];
  PaddedName(record, padded);
  const std::int32_t i = FindConference(table, std::string_view(padded, 8), block_position);
  if (i == 0) return 0;
  std::int32_t count = 0;
  const bool usual = record.size() >= 23 ? ThreeBlanksAndDigits(record.data() + 20, count)
                                         : BlanksAndDigits(Part(record, 21, 3), count);
  if (!usual) {
    const std::string_view count_text = Part(record, 21, 3);
    const double value = std::nearbyint(NumericValue(count_text));  // halves to even
    // Three characters hold at most an exponent form such as 9E9: beyond
    // a count's range, an overflow.
    if (!(value >= std::numeric_limits<std::int32_t>::min() &&
          value <= std::numeric_limits<std::int32_t>::max())) {
      throw RunError(error::Overflow);
    }
    count = static_cast<std::int32_t>(value);
  }
  AddChecked(table.category_counts[i][category], count);
  AddChecked(table.direction_totals[i][category % 2 == 1 ? 1 : 2], count);
  AddChecked(totals.CategoryTotals[category], count);
  return count;
}

namespace {

// The scan followed through a block by the examiner: as ScanState, with a
// place that may count on from the one where the block begins.
struct FollowedState {
  ScanState scan;
  bool place_follows = false;

  BlockCounts::End AsEnd() const {
    return BlockCounts::End{scan.category, scan.after_counted, scan.block_position, place_follows};
  }
  // A dated record: the category of its exchange, as in the scan.
  void Dated(std::string_view field, const Calendar& calendar) {
    scan.category = ClassifyTransfer(field, calendar);
    scan.after_counted = false;
  }
  // Any other field that the state does not count.
  void Passed() { scan.after_counted = false; }
  // A Messages record: counted in this state's category unless that is 0.
  bool Counts() const { return scan.category > 0; }
  std::int32_t NextPlace() const { return scan.after_counted ? scan.block_position + 1 : 1; }
  void Counted() {
    scan.block_position = NextPlace();
    place_follows = scan.after_counted && place_follows;
    scan.after_counted = true;
  }
};

// The entries of a block, with the run of equal categories they are in
// kept at hand until it ends.
class EntryWriter {
 public:
  explicit EntryWriter(BlockCounts& counts) : counts_(counts) {}
  void Add(std::int32_t conference, std::int32_t count, int category) {
    const auto c = static_cast<std::uint8_t>(category);
    if (c != open_.category) {
      Close();
      open_ = BlockCounts::Run{0, c, 0};
    }
    counts_.entries.push_back(static_cast<std::uint32_t>(conference) | static_cast<std::uint32_t>(count) << 16);
    open_.sum += count;
  }
  void Close() {
    open_.end = static_cast<std::uint32_t>(counts_.entries.size());
    if (open_.end > (counts_.runs.empty() ? 0 : counts_.runs.back().end)) counts_.runs.push_back(open_);
  }

 private:
  BlockCounts& counts_;
  BlockCounts::Run open_{0, 0, 0};
};

// The name of a Messages record, found at its place in a block (none when
// 0); whether its count is the usual one, read into `count`.
std::int32_t ConferenceOf(const ConferenceTable& table, std::string_view field, std::int32_t place) {
  char padded[8];
  PaddedName(field, padded);
  return FindConference(table, std::string_view(padded, 8), place);
}
[[gnu::always_inline]] inline bool UsualCount(std::string_view field, std::int32_t& count) {
  return field.size() >= 23 && ThreeBlanksAndDigits(field.data() + 20, count);
}

}  // namespace

void BlockCounter::Examine(std::string_view data, std::uint64_t offset, BlockNote& note) const noexcept {
  BlockCounts& counts = static_cast<BlockCounts&>(note);
  counts.start = BlockCounts::None;
  counts.entries.clear();
  counts.runs.clear();
  std::size_t pos = 0;
  if (offset != 0) {
    // A field most likely begins behind the first CR (and its LF); the
    // scan checks that one does before it takes the counts.
    const std::size_t cr = data.find('\r');
    if (cr == std::string_view::npos) return;
    pos = cr + 1;
    if (pos < data.size() && data[pos] == '\n') ++pos;
  }
  const std::size_t start = pos;
  counts.run_known = offset != 0 && table_.name_index.unique();
  bool as_read = copy_;
  FollowedState zero;  // category 0, nothing counted before
  FollowedState run{{BlockCounts::EntryCategory, true, 0}, true};
  const auto window = [&] { return std::string_view(data.data() + pos, data.size() - pos); };
  std::string_view field;
  try {
    EntryWriter entries(counts);
    if (std::size_t taken = UsualField(window(), field); taken != 0) counts.first_dated = IsDatedRecord(field);
    // Up to the first dated record the `run` case counts the Messages
    // records of a known conference, in the category the scan brings (the
    // names are then all different, and a name is found as the same
    // conference at any place); `zero` counts nothing there and stays as
    // it began.
    bool one_state = !counts.run_known;
    while (!one_state) {
      const std::size_t taken = InlineUsualField(window(), field);
      if (taken == 0) break;
      if (IsDatedRecord(field)) {
        one_state = true;  // read below
        break;
      }
      if (IsMessagesRecord(field)) {
        if (const std::int32_t i = ConferenceOf(table_, field, 0); i != 0) {
          std::int32_t count = 0;
          if (!UsualCount(field, count)) break;
          entries.Add(i, count, BlockCounts::EntryCategory);
        }
        run.Counted();
      } else {
        run.Passed();
      }
      if (as_read) as_read = CopiedAsRead(field, window().substr(0, taken));
      pos += taken;
    }
    // From the first dated record on, or from the first block's
    // beginning, one state.
    if (one_state) {
      for (;;) {
        const std::size_t taken = InlineUsualField(window(), field);
        if (taken == 0) break;
        if (IsDatedRecord(field)) {
          zero.Dated(field, calendar_);
        } else if (zero.Counts() && IsMessagesRecord(field)) {
          if (const std::int32_t i = ConferenceOf(table_, field, zero.NextPlace()); i != 0) {
            std::int32_t count = 0;
            if (!UsualCount(field, count)) break;
            entries.Add(i, count, zero.scan.category);
          }
          zero.Counted();
        } else {
          zero.Passed();
        }
        if (as_read) as_read = CopiedAsRead(field, window().substr(0, taken));
        pos += taken;
      }
      run = zero;
    }
    entries.Close();
  } catch (...) {
    return;  // no memory for the entries: no counts
  }
  counts.end = pos;
  counts.copied_as_read = as_read;
  counts.zero_end = zero.AsEnd();
  counts.run_end = run.AsEnd();
  if (counts.end > start) counts.start = start;
}

bool TakeBlockCounts(const BlockCounts& counts, bool natural_counts, ConferenceTable& table, TrafficTotals& totals,
                     ScanState& state) {
  if (!natural_counts) return false;
  // A first field that is dated gives the category whatever the state.
  const bool zero = state.category == 0 || counts.first_dated;
  if (!zero && !counts.run_known) return false;
  const auto category_of = [&](const BlockCounts::Run& run) -> int {
    if (run.category != BlockCounts::EntryCategory) return run.category;
    return zero ? 0 : state.category;
  };
  // Every count is 0 or more, so each sum only grows, and none exceeds its
  // category's total or its direction's (the OUT categories are odd).
  std::int64_t sum = 0;
  for (const BlockCounts::Run& run : counts.runs) {
    if (category_of(run) != 0) sum += run.sum;
  }
  std::int64_t out = 0;
  std::int64_t in = 0;
  for (int c = 1; c <= 8; ++c) (c % 2 == 1 ? out : in) += totals.CategoryTotals[c];
  if (std::max(out, in) + sum > std::numeric_limits<std::int32_t>::max()) return false;
  std::uint32_t k = 0;
  for (const BlockCounts::Run& run : counts.runs) {
    const int category = category_of(run);
    if (category == 0) {
      k = run.end;
      continue;
    }
    const int direction = category % 2 == 1 ? 1 : 2;
    std::int32_t& category_total = totals.CategoryTotals[category];
    for (; k < run.end; ++k) {
      const std::uint32_t entry = counts.entries[k];
      const std::uint32_t i = entry & 0xFFFF;
      const auto count = static_cast<std::int32_t>(entry >> 16);
      table.category_counts[i][category] += count;
      table.direction_totals[i][direction] += count;
      category_total += count;
    }
  }
  const BlockCounts::End& end = zero ? counts.zero_end : counts.run_end;
  const std::int32_t place_before = state.after_counted ? state.block_position : 0;
  if (end.category != BlockCounts::EntryCategory) state.category = end.category;
  state.block_position = end.block_position + (end.place_follows ? place_before : 0);
  state.after_counted = end.after_counted;
  return true;
}

void ProgressSpinner(FormattedWriter& out, Clock& clock, std::int32_t column) {
  if (!SpinnerShows(out, column)) return;
  const double r = SpinnerDraw(clock.SecondsSinceMidnight());
  const int glyph = FirstSpinnerGlyph + static_cast<int>(std::floor(r * SpinnerGlyphs));
  out.MoveToColumn(column);
  out.ConsoleText(CharText(glyph), ItemEnd::KeepLine);
}

void ClearSpinner(FormattedWriter& out, std::int32_t column) {
  if (!SpinnerShows(out, column)) return;
  out.MoveToColumn(column);
  out.ConsoleText(" ", ItemEnd::KeepLine);
}

void TransferLogScanner(ProgramState& state) {
  FormattedWriter& out = state.writer;
  FieldReader& in = state.reader;
  const Settings& settings = state.settings;
  ConferenceTable& table = state.conferences;
  TrafficTotals& totals = state.totals;

  out.ConsoleLineEnd();
  out.BeginStatement();
  out.PutText("Counting messages in ", ItemEnd::KeepLine);
  out.PutText(UpperCase(settings.log_file), ItemEnd::KeepLine);
  out.PutText("   ", ItemEnd::KeepLine);
  out.EndStatement();

  const std::int32_t spinner_column = static_cast<std::int32_t>(Length(settings.log_file)) + SpinnerOffset;
  totals = TrafficTotals{};
  // The names phase builds the index; a table whose names were filled
  // some other way gets it here, once.
  if (table.name_index.empty() && table.count > 0) IndexConferenceNames(table);

  in.OpenForReading(settings.log_file, LogChannel);
  const bool trimming = settings.keep_days > 0;
  if (trimming) OpenScratchLog(state);

  // The spinner shows on a terminal only, and not at all when its column
  // lies beyond the console; neither changes during the scan, so a
  // redirected run makes no console call per record.
  const bool spinner = SpinnerShows(out, spinner_column);
  // With nothing on the console until the totals, the copy is written
  // behind the scan.
  if (trimming && !spinner) DeferScratchFailures(state);
  // Where a record that is not in the reader's block whole is collected,
  // and the bytes each record was read from, for the copy (only taken when
  // trimming): two texts for the whole log.
  std::string spill;
  FieldReader::Consumed raw;
  ScanState scan;
  FieldReader::Stream log(in, LogChannel);
  // Without a spinner, which wants every record, the blocks are counted
  // ahead (for a long log, beside the scan) and the scan takes their
  // counts where it can.
  const BlockCounter counter(table, state.calendar, trimming);
  BlockExamining examining(log, spinner ? nullptr : &counter);
  // Counts taken ahead are added without a check of each sum, which holds
  // while every count the table holds is one the scan added and none was
  // below 0.
  bool natural_counts = true;
  for (const auto& counts : table.category_counts) {
    for (const std::int32_t count : counts) natural_counts &= count == 0;
  }
  for (const auto& counts : table.direction_totals) {
    for (const std::int32_t count : counts) natural_counts &= count == 0;
  }
  while (!log.AtEnd()) {
    if (examining.on()) {
      const auto* counts = static_cast<const BlockCounts*>(log.Note());
      // A log copy takes them where it copies the block's records as
      // they were read: they are then copied in one piece.
      if (counts != nullptr && counts->start == log.Position() &&
          (!trimming || (state.copying && counts->copied_as_read)) &&
          TakeBlockCounts(*counts, natural_counts, table, totals, scan)) {
        if (trimming) CopyLinesAsRead(state, log.Window().substr(0, counts->end - counts->start));
        log.SkipTo(counts->end);
        continue;
      }
    }
    const std::string_view record = log.Next(spill, trimming ? &raw : nullptr);
    const LogRecord copy{record, raw.bytes, raw.begin, raw.size, raw.complete};

    if (IsDatedRecord(record)) {
      if (trimming && !state.copying) CopyStartTest(state, copy);
      scan.category = ClassifyTransfer(record, state.calendar);
    }
    if (scan.category > 0 && IsMessagesRecord(record)) {
      scan.block_position = scan.after_counted ? scan.block_position + 1 : 1;
      if (trimming) BlockCopyStep(state, copy);
      natural_counts &= CountMessagesRecord(table, totals, record, scan.block_position, scan.category) >= 0;
      if (spinner) ProgressSpinner(out, state.host.clock, spinner_column);
      scan.after_counted = true;
    } else {
      if (trimming) PlainCopyStep(state, copy);
      scan.after_counted = false;
    }
  }
  examining.Stop();
  if (trimming) {
    EndOfLogCopy(state);
    SettleScratchLog(state);
  } else {
    // A trimmed log stays open until the rotation has carried over what
    // the mailer appends meanwhile.
    state.channels.CloseChannel(LogChannel);
  }

  for (std::int32_t i = 1; i <= table.count; ++i) {
    AddChecked(totals.grand_out_total, table.direction_totals[i][1]);
    AddChecked(totals.grand_in_total, table.direction_totals[i][2]);
  }

  ClearSpinner(out, spinner_column);
  out.ConsoleLineEnd();
  out.BeginStatement();
  out.PutText("  Messages Out: ", ItemEnd::KeepLine);
  out.PutInteger(totals.grand_out_total, ItemEnd::KeepLine);
  out.PutText("  Messages In: ", ItemEnd::KeepLine);
  out.PutInteger(totals.grand_in_total, ItemEnd::EndLine);

  if (trimming) RotateLog(state);
}

}  // namespace xfersum
