// The log survey: the scan's record loop, read-only.
#include "log/log_survey.h"

#include <string_view>
#include <unordered_map>

#include "log/log_trimming.h"
#include "log/transfer_log_scanner.h"

namespace xfersum {

// Reads the log once, front to back, with one ScanState carried from record to record, so that a
// counted record is booked under the category the scan holds at that point. Counts go to the
// caller's table and the survey's totals, and the grand totals are added after the last record.
// When trimming, the records before the copy's start are tested for kept lines; those from it on
// are only counted.
LogSurvey SurveyLog(FieldReader& reader, Channels& channels, int channel, const std::string& log_file,
                    const Calendar& calendar, ConferenceTable& table, bool trimming) {
  LogSurvey survey;
  reader.OpenForReading(log_file, channel);
  FieldReader::Stream log(reader, channel);
  ByteSource& bytes = log.Bytes();
  std::unordered_map<std::string, std::size_t> unlisted_at;
  std::string spill;
  FieldReader::Consumed raw;
  ScanState scan;
  bool copying = false;
  while (!log.AtEnd()) {
    const std::string_view record = log.Next(spill, trimming ? &raw : nullptr);
    ++survey.records;
    const RecordKind kind = ScanRecord(scan, record, calendar);
    if (kind == RecordKind::Dated) {
      ++survey.dated;
      const std::string_view date = record.substr(0, 8);
      for (int k = 1; k <= 4; ++k) {
        if (date == calendar.window[k]) ++survey.dated_in_window;
      }
      ++survey.exchanges[scan.category];
      // Once set, this stays set. It is decided before the trimming step below, so the record that
      // starts the copy is itself counted as kept.
      if (trimming && !copying && StartsTheCopy(record, calendar)) copying = true;
    }
    if (IsMessagesRecord(record)) ++survey.messages;
    if (kind == RecordKind::Counted) {
      ++survey.counted[scan.category];
      if (CountMessagesRecord(table, survey.totals, record, scan.block_position, scan.category) == 0) {
        const std::uint64_t key = PaddedName(record);
        const std::string name(reinterpret_cast<const char*>(&key), 8);
        // The size before the push is the index the new entry gets; an index stays good when the
        // vector grows, where a pointer would not.
        auto [at, added] = unlisted_at.try_emplace(name, survey.unlisted.size());
        if (added) survey.unlisted.push_back({name});
        LogSurvey::Unlisted& u = survey.unlisted[at->second];
        ++u.records;
        // A run never reads the count of such a record, so a value beyond
        // a count's range is no failure here.
        const double value = MessagesValue(record);
        // The bounds keep the cast within 64 bits; a value outside them adds no messages, though
        // its record is still counted.
        if (value > -1e15 && value < 1e15) u.messages += static_cast<std::int64_t>(value);
      }
    }
    if (!trimming) continue;
    if (copying) {
      ++survey.kept;
    } else if (!survey.drops_kept_lines) {
      const LogRecord left_out{record, raw.bytes, raw.begin, raw.size, raw.complete};
      // Tested only until one record answers true, as the flag is never cleared.
      survey.drops_kept_lines = HidesKeptLines(left_out, calendar, &bytes.File());
    }
  }
  if (trimming && !copying && bytes.EndedAtMark()) {
    ReadLeftOutTail(bytes.File(), bytes.Offset(), calendar, survey.drops_kept_lines);
  }
  channels.CloseChannel(channel);
  AddGrandTotals(table, survey.totals);
  return survey;
}

}  // namespace xfersum
