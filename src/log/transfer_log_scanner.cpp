// The transfer log scan. Every record passes ScanRecord. Without a spinner
// on the console, the blocks of the log are also counted ahead by the same
// rule (block_counts.h); the scan takes a block's counts where it reaches
// their first record, and reads every other record itself.
#include "log/transfer_log_scanner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "log/block_counts.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

constexpr int LogChannel = 1;
constexpr std::int32_t SpinnerOffset = 26;
constexpr int FirstSpinnerGlyph = 224;
constexpr int SpinnerGlyphs = 14;
// Threads that read and count blocks ahead: more gave no more.
constexpr unsigned MostCountingThreads = 6;

// Characters start..start+n-1 of a record (positions from 1), cut at its
// end.
std::string_view Part(std::string_view record, std::size_t start, std::size_t n) {
  if (record.size() < start) return {};
  const std::size_t rest = record.size() - (start - 1);
  return std::string_view(record.data() + (start - 1), n < rest ? n : rest);
}

template <typename Number>
bool FitsInCount(Number value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// Counts are 32-bit; a sum beyond that range is an overflow, not a wrap,
// and leaves the total as it was.
void AddChecked(std::int32_t& total, std::int64_t count) {
  const std::int64_t sum = std::int64_t{total} + count;
  if (!FitsInCount(sum)) throw RunError(error::Overflow);
  total = static_cast<std::int32_t>(sum);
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

bool SpinnerShows(const FormattedWriter& out, std::int32_t column) {
  return out.console_is_terminal() && column >= 1 && column <= out.console_width();
}

// Adds a block's counts, where no sum leaves the 32-bit range; else adds
// nothing and gives false (the scan then reads the records, and meets the
// overflow where it lies). Within a block every count is 0 or more, so the
// sums only grow: each add stays in range exactly when the whole block's
// do, and an add out of range takes back those before it.
// `category`, when above 0, stands for every sum's own (the head's, which
// the exchange of the block before counts).
bool AddBlockCounts(const std::vector<BlockSum>& sums, int category, ConferenceTable& table,
                    TrafficTotals& totals) {
  // OUT (1) for an odd category, IN (2) for an even one.
  const auto place = [&](const BlockSum& s) {
    const int c = category > 0 ? category : s.category;
    return std::pair<std::int32_t&, std::int32_t&>(table.category_counts[s.conference][c],
                                                    table.direction_totals[s.conference][c % 2 == 1 ? 1 : 2]);
  };
  std::int64_t category_sums[9] = {};
  bool fits = true;
  std::size_t added = 0;
  for (; added < sums.size(); ++added) {
    const BlockSum& s = sums[added];
    auto [count, direction] = place(s);
    fits = FitsInCount(count + s.sum) && FitsInCount(direction + s.sum);
    if (!fits) break;
    count += static_cast<std::int32_t>(s.sum);
    direction += static_cast<std::int32_t>(s.sum);
    category_sums[category > 0 ? category : s.category] += s.sum;
  }
  for (int c = 1; c <= 8; ++c) fits = fits && FitsInCount(totals.CategoryTotals[c] + category_sums[c]);
  if (!fits) {
    for (std::size_t k = 0; k < added; ++k) {
      auto [count, direction] = place(sums[k]);
      count -= static_cast<std::int32_t>(sums[k].sum);
      direction -= static_cast<std::int32_t>(sums[k].sum);
    }
    return false;
  }
  for (int c = 1; c <= 8; ++c) totals.CategoryTotals[c] += static_cast<std::int32_t>(category_sums[c]);
  return true;
}

}  // namespace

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

double MessagesValue(std::string_view record) {
  std::int32_t count = 0;
  if (UsualCount(record, count)) return count;
  return std::nearbyint(NumericValue(Part(record, 21, 3)));  // halves to even
}

std::int32_t CountMessagesRecord(ConferenceTable& table, TrafficTotals& totals, std::string_view record,
                                 std::int32_t block_position, int category) {
  const std::int32_t i = table.name_index.Find(PaddedName(record), block_position);
  if (i == 0) return 0;
  const double value = MessagesValue(record);
  // Three characters hold at most an exponent form such as 9E9: beyond a
  // count's range, an overflow (error 6).
  if (!FitsInCount(value)) throw RunError(error::Overflow);
  const auto count = static_cast<std::int32_t>(value);
  AddChecked(table.category_counts[i][category], count);
  AddChecked(table.direction_totals[i][category % 2 == 1 ? 1 : 2], count);
  AddChecked(totals.CategoryTotals[category], count);
  return i;
}

void AddGrandTotals(const ConferenceTable& table, TrafficTotals& totals) {
  for (std::int32_t i = 1; i <= table.count; ++i) {
    AddChecked(totals.grand_out_total, table.direction_totals[i][1]);
    AddChecked(totals.grand_in_total, table.direction_totals[i][2]);
  }
}

void ProgressSpinner(FormattedWriter& out, Clock& clock, std::int32_t column) {
  if (!SpinnerShows(out, column)) return;
  const double r = SpinnerDraw(clock.SecondsSinceMidnight());
  const int glyph = FirstSpinnerGlyph + static_cast<int>(std::floor(r * SpinnerGlyphs));
  out.MoveToColumn(column);
  out.ConsoleText(CharText(glyph), ItemEnd::KeepLine);
}

void TransferLogScanner(const LogScan& state) {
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

  in.OpenForReading(settings.log_file, LogChannel);
  const bool trimming = TrimsTheLog(settings.keep_days);
  if (trimming) OpenScratchLog(state.trimming);

  // The spinner shows on a terminal only, and not at all when its column
  // lies beyond the console; neither changes during the scan, so a
  // redirected run makes no console call per record.
  const bool spinner = SpinnerShows(out, spinner_column);
  FieldReader::Stream log(in, LogChannel);
  ByteSource& bytes = log.Bytes();
  // The spinner wants every record; without it the blocks are counted
  // ahead, beside the scan where there are cores for it.
  std::unique_ptr<CountingReader> counting;
  if (!spinner) {
    const unsigned cores = state.cores;
    const unsigned workers = state.counting_threads >= 0 ? static_cast<unsigned>(state.counting_threads)
                             : cores <= 1                 ? 0
                                                          : std::min(cores - 1, MostCountingThreads);
    counting = std::make_unique<CountingReader>(bytes.File(), bytes.BlockSize(), workers,
                                                BlockCounter(table, state.calendar, trimming), table.count);
    bytes.ReadThrough(counting.get());
  }

  // Where a record that is not in the reader's block whole is collected,
  // and the bytes each record was read from, for the copy (only taken when
  // trimming).
  std::string spill;
  FieldReader::Consumed raw;
  ScanState scan;
  while (!log.AtEnd()) {
    if (counting) {
      const BlockCounts& counts = counting->Counts();
      // The head, counted for the exchange the scan is in (none when its
      // category is 0); it holds no dated record, so the copy does not
      // begin in it.
      if (counts.head != BlockCounts::None && bytes.Offset() == bytes.BlockStart() + counts.head &&
          (scan.category == 0 || AddBlockCounts(counts.head_sums, scan.category, table, totals))) {
        if (trimming) TakeBlockCopy(state.trimming, bytes.Window().substr(0, counts.head_end - counts.head));
        bytes.Consume(counts.head_end - counts.head);
        // A head is counted only where no two names are equal, where the
        // place in a run of counted records changes no conference.
        scan.after_counted = false;
        continue;
      }
      // A block the copy would begin in is read record by record.
      if (counts.start != BlockCounts::None && bytes.Offset() == bytes.BlockStart() + counts.start &&
          (!trimming || state.trimming.copying || counts.copy_start == BlockCounts::None) &&
          AddBlockCounts(counts.sums, 0, table, totals)) {
        if (trimming) TakeBlockCopy(state.trimming, bytes.Window().substr(0, counts.end - counts.start));
        bytes.Consume(counts.end - counts.start);
        scan = counts.end_state;
        continue;
      }
    }
    const std::string_view record = log.Next(spill, trimming ? &raw : nullptr);
    const RecordKind kind = ScanRecord(scan, record, state.calendar);
    if (trimming) CopyRecordStep(state.trimming, {record, raw.bytes, raw.begin, raw.size, raw.complete});
    if (kind == RecordKind::Counted) {
      CountMessagesRecord(table, totals, record, scan.block_position, scan.category);
      if (spinner) ProgressSpinner(out, state.clock, spinner_column);
    }
  }
  bytes.ReadThrough(nullptr);
  counting.reset();
  if (trimming) {
    EndOfLogCopy(state.trimming);
  } else {
    // A trimmed log stays open until the rotation has carried over what
    // the mailer appends meanwhile.
    state.channels.CloseChannel(LogChannel);
  }

  AddGrandTotals(table, totals);

  if (spinner) {
    // A blank in place of the spinner's last glyph.
    out.MoveToColumn(spinner_column);
    out.ConsoleText(" ", ItemEnd::KeepLine);
  }
  out.ConsoleLineEnd();
  out.BeginStatement();
  out.PutText("  Messages Out: ", ItemEnd::KeepLine);
  out.PutInteger(totals.grand_out_total, ItemEnd::KeepLine);
  out.PutText("  Messages In: ", ItemEnd::KeepLine);
  out.PutInteger(totals.grand_in_total, ItemEnd::EndLine);

  if (trimming) RotateLog(state.trimming);
}

}  // namespace xfersum
