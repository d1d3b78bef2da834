// The transfer log scan's rule, the pieces it is made of, and the scan
// itself, the phase TransferLogScanner.
//
// A record is one field of the log. Its kinds: a dated record has "-" in
// character 3 and a date text in characters 1 to 8; a Messages record
// begins with "Messages" and holds a count in characters 21 to 23 and a
// conference name in characters 28 to 35. Every dated record starts an
// exchange, and the Messages records after it count for that exchange
// when it is one of the four days of the window. Every other record is
// passed over.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "calendar/calendar.h"
#include "log/conference_table.h"
#include "log/log_trimming.h"
#include "log/traffic_totals.h"
#include "platform/clock.h"
#include "text/field_reader.h"
#include "text/formatted_writer.h"

namespace xfersum {

// What the scan works on: the parts of the run it reads and fills, and the
// log copy's (used when keep_days is above 0).
struct LogScan {
  const Settings& settings;
  const Calendar& calendar;
  ConferenceTable& conferences;
  TrafficTotals& totals;
  Channels& channels;
  FieldReader& reader;
  FormattedWriter& writer;
  Clock& clock;
  unsigned cores;        // the host's, for the threads that count ahead
  int counting_threads;  // -1: as the cores allow
  const LogTrimming& trimming;
};
// The scan phase: counts the log into the conference table and the totals
// and, when the settings trim the log, copies and rotates it.
void TransferLogScanner(const LogScan& state);

inline bool IsDatedRecord(std::string_view record) { return record.size() >= 3 && record[2] == '-'; }

inline bool IsMessagesRecord(std::string_view record) {
  return record.size() >= 8 && std::memcmp(record.data(), "Messages", 8) == 0;
}

// The category of a dated record: 2k - 1 when characters 1 to 8 are
// window entry k and characters 26 to 31 are "Export" (OUT), 2k for
// "Import" (IN); 0 for any other dated record.
int ClassifyTransfer(std::string_view record, const Calendar& calendar);

// The scan's state between two records.
struct ScanState {
  int category = 0;            // of the latest dated record
  bool after_counted = false;  // the record before was a counted Messages record
  std::int32_t block_position = 0;  // of the latest counted record in its run
};

enum class RecordKind { Dated, Counted, Passed };

// The scan's rule, for one record after another: a dated record gives
// the category of its exchange; a Messages record while the category is
// above 0 is counted, at the next place of its run of counted records;
// every other record, as a dated one, ends such a run.
[[gnu::always_inline]] inline RecordKind ScanRecord(ScanState& state, std::string_view record, const Calendar& calendar) {
  if (IsDatedRecord(record)) {
    state.category = ClassifyTransfer(record, calendar);
    state.after_counted = false;
    return RecordKind::Dated;
  }
  if (state.category > 0 && IsMessagesRecord(record)) {
    state.block_position = state.after_counted ? state.block_position + 1 : 1;
    state.after_counted = true;
    return RecordKind::Counted;
  }
  state.after_counted = false;
  return RecordKind::Passed;
}

// Characters 28 to 35 of a Messages record, padded with blanks to eight
// characters, as the name index holds names.
inline std::uint64_t PaddedName(std::string_view record) {
  if (record.size() >= 35) return ConferenceNameIndex::Key(record.data() + 27);
  if (record.size() <= 27) return EightBlanks;
  char bytes[8];
  std::memset(bytes, ' ', 8);
  std::memcpy(bytes, record.data() + 27, record.size() - 27);
  return ConferenceNameIndex::Key(bytes);
}

// The usual count: characters 21 to 23 of digits and blanks only, whose
// value is its digits in order. False for any other (a sign, a point, an
// exponent, a letter), which NumericValue reads.
constexpr bool UsualCount(std::string_view record, std::int32_t& count) {
  count = 0;
  const std::size_t end = record.size() < 23 ? record.size() : 23;
  for (std::size_t k = 20; k < end; ++k) {
    const unsigned digit = static_cast<unsigned char>(record[k]) - unsigned{'0'};
    if (digit < 10) {
      count = count * 10 + static_cast<std::int32_t>(digit);
    } else if (record[k] != ' ') {
      return false;
    }
  }
  return true;
}

// The value of a Messages record's count: characters 21 to 23, rounded
// half to even (an exponent form such as 9E9 gives more than a count
// holds).
double MessagesValue(std::string_view record);

// Adds the count of a Messages record for its conference to category
// `category` (1 to 8), to the conference's OUT or IN total and to the
// category total, and gives the conference: the one at `block_position`
// when it has the record's name, else the first with the name (the name
// index, which the names phase builds). A record of an unknown conference
// adds nothing and gives 0. A sum beyond the 32-bit range is error 6,
// never a wrapped value.
std::int32_t CountMessagesRecord(ConferenceTable& table, TrafficTotals& totals, std::string_view record,
                                 std::int32_t block_position, int category);

// After the last record: the grand OUT and IN totals, the sums of the
// conferences' direction totals (error 6 beyond the 32-bit range).
void AddGrandTotals(const ConferenceTable& table, TrafficTotals& totals);

// The progress spinner: on a terminal, one glyph of codes 224 to 237 at
// `column` of the current row, drawn after reseeding from the time of day.
// Nothing when the console is redirected or the column lies beyond the
// console width.
void ProgressSpinner(FormattedWriter& out, Clock& clock, std::int32_t column);

}  // namespace xfersum
