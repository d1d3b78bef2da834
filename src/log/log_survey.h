// What a run's scan would find in the transfer log, found without writing
// anything: the log is read record by record through the scan's own rule
// (ScanRecord), every counted record is counted into a conference table
// of the caller's (CountMessagesRecord), and, when the log is trimmed,
// the copy-start test and the test of the bytes the copy leaves out are
// made as the copy makes them. No scratch log is opened, nothing is
// copied, and no command runs. For `xfersum --check`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "log/conference_table.h"
#include "log/traffic_totals.h"
#include "text/field_reader.h"

namespace xfersum {

struct LogSurvey {
  std::int64_t records = 0;
  std::int64_t dated = 0;            // dated records
  std::int64_t dated_in_window = 0;  // of them, those whose date is a day of the window
  std::int64_t messages = 0;         // Messages records
  // By category (1 to 8): the exchanges (dated records of that category)
  // and the Messages records counted for them; [0], the rest, is not read.
  std::array<std::int64_t, 9> exchanges{};
  std::array<std::int64_t, 9> counted{};
  // The counts, as the scan adds them, the grand totals included.
  TrafficTotals totals;
  // The counted Messages records that name no conference of the list (so
  // add nothing), by name in the order first met: their number and the
  // messages they hold.
  struct Unlisted {
    std::string name;  // characters 28 to 35, padded with blanks to 8
    std::int64_t records = 0;
    std::int64_t messages = 0;
  };
  std::vector<Unlisted> unlisted;
  // When the log is trimmed: the records from the copy's first one on, and
  // whether the bytes the copy leaves out hold a line of the kept days.
  std::int64_t kept = 0;
  bool drops_kept_lines = false;
};

// Reads the log `log_file` to its end on `channel`, counting into `table`
// (whose name index the names phase built); `trimming` as the run trims.
// The failures are the scan's: opening the log, reading a record, a count
// beyond the 32-bit range. The channel is closed after.
LogSurvey SurveyLog(FieldReader& reader, Channels& channels, int channel, const std::string& log_file,
                    const Calendar& calendar, ConferenceTable& table, bool trimming);

}  // namespace xfersum
