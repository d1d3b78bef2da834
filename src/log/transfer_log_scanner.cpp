// The transfer log scan: one pass over the log that adds every count of
// the four days of the window to the conference table and the totals, and
// hands each record to the log copy at the points where trimming needs it.
//
// A run of counted Messages records ends at the first record that is not
// one, and that record is not examined for a date: the category of the
// exchange stays, so later Messages records are counted under the
// exchange before it. The log copy still sees its date.
#include "log/transfer_log_scanner.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "driver/phases.h"
#include "driver/program_state.h"
#include "log/log_trimming.h"
#include "text/run_error.h"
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

bool SpinnerShows(const ProgramState& state, std::int32_t column) {
  return state.writer.console_is_terminal() && column >= 1 &&
         column <= state.writer.console_width();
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

std::int32_t FindConference(const ConferenceTable& table, std::string_view name,
                            std::int32_t position) {
  if (position >= 1 && position <= table.count && table.name_index.Names(table.names, position, name)) {
    return position;
  }
  return table.name_index.Find(table.names, name);
}

void CountMessagesRecord(ConferenceTable& table, TrafficTotals& totals, std::string_view record,
                         std::int32_t block_position, int category) {
  char padded[8];
  PaddedName(record, padded);
  const std::int32_t i = FindConference(table, std::string_view(padded, 8), block_position);
  if (i == 0) return;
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
}

void ProgressSpinner(ProgramState& state, std::int32_t column) {
  if (!SpinnerShows(state, column)) return;
  const double r = SpinnerDraw(state.host.clock.SecondsSinceMidnight());
  const int glyph = FirstSpinnerGlyph + static_cast<int>(std::floor(r * SpinnerGlyphs));
  state.writer.MoveToColumn(column);
  state.writer.ConsoleText(CharText(glyph), ItemEnd::KeepLine);
}

void ClearSpinner(ProgramState& state, std::int32_t column) {
  if (!SpinnerShows(state, column)) return;
  state.writer.MoveToColumn(column);
  state.writer.ConsoleText(" ", ItemEnd::KeepLine);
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
  const bool spinner = SpinnerShows(state, spinner_column);
  // With nothing on the console until the totals, the copy is written
  // behind the scan.
  if (trimming && !spinner) DeferScratchFailures(state);
  // Where a record that is not in the reader's block whole is collected,
  // and the bytes each record was read from, for the copy (only taken when
  // trimming): two texts for the whole log.
  std::string spill;
  FieldReader::Consumed raw;
  int current_category = 0;
  std::int32_t block_position = 0;
  bool after_counted = false;  // the record before was a counted Messages record
  FieldReader::Stream log(in, LogChannel);
  while (!log.AtEnd()) {
    const std::string_view record = log.Next(spill, trimming ? &raw : nullptr);
    const LogRecord copy{record, raw.bytes};

    if (IsDatedRecord(record)) {
      if (trimming && !state.copying) CopyStartTest(state, copy);
      if (!after_counted) current_category = ClassifyTransfer(record, state.calendar);
    }
    if (current_category > 0 && IsMessagesRecord(record)) {
      block_position = after_counted ? block_position + 1 : 1;
      if (trimming) BlockCopyStep(state, copy);
      CountMessagesRecord(table, totals, record, block_position, current_category);
      if (spinner) ProgressSpinner(state, spinner_column);
      after_counted = true;
    } else {
      if (trimming) PlainCopyStep(state, copy);
      after_counted = false;
    }
  }
  if (trimming) {
    EndOfLogCopy(state);
    SettleScratchLog(state);
  }
  state.channels.CloseChannel(LogChannel);

  for (std::int32_t i = 1; i <= table.count; ++i) {
    AddChecked(totals.grand_out_total, table.direction_totals[i][1]);
    AddChecked(totals.grand_in_total, table.direction_totals[i][2]);
  }

  ClearSpinner(state, spinner_column);
  out.ConsoleLineEnd();
  out.BeginStatement();
  out.PutText("  Messages Out: ", ItemEnd::KeepLine);
  out.PutInteger(totals.grand_out_total, ItemEnd::KeepLine);
  out.PutText("  Messages In: ", ItemEnd::KeepLine);
  out.PutInteger(totals.grand_in_total, ItemEnd::EndLine);

  if (trimming) RotateLog(state);
}

}  // namespace xfersum
