// The pieces of the transfer log scan. The scan itself is the phase
// TransferLogScanner (driver/phases.h); the pieces are here so that each
// rule can be checked on its own.
//
// A record is one field of the log. Its kinds: a dated record has "-" in
// character 3 and a date text in characters 1 to 8; a Messages record
// begins with "Messages" and holds a count in characters 21 to 23 and a
// conference name in characters 28 to 35. Every other record is passed
// over.
#pragma once

#include <cstdint>
#include <string_view>

#include "calendar/calendar.h"
#include "log/conference_table.h"
#include "log/traffic_totals.h"

namespace xfersum {

struct ProgramState;

bool IsDatedRecord(std::string_view record);
bool IsMessagesRecord(std::string_view record);

// The category of a dated record: 2k - 1 when characters 1 to 8 are
// window entry k and characters 26 to 31 are "Export" (OUT), 2k for
// "Import" (IN); 0 for any other dated record.
int ClassifyTransfer(std::string_view record, const Calendar& calendar);

// The conference of an 8-character name: `position` when that conference
// has the name (a block in list order is matched without a search), else
// the first conference of the list with the name, else 0. The name index
// of the table must have been built.
std::int32_t FindConference(const ConferenceTable& table, std::string_view name,
                            std::int32_t position);

// Adds the count of a Messages record (characters 21 to 23, rounded half
// to even) for its conference to category `category` (1 to 8), to the
// conference's OUT or IN total and to the category total. A record of an
// unknown conference adds nothing. A sum beyond the 32-bit range is
// error 6, never a wrapped value.
void CountMessagesRecord(ConferenceTable& table, TrafficTotals& totals, std::string_view record,
                         std::int32_t block_position, int category);

// The progress spinner: on a terminal, one glyph of codes 224 to 237 at
// `column` of the current row, drawn after reseeding from the time of day.
// Nothing when the console is redirected or the column lies beyond the
// console width.
void ProgressSpinner(ProgramState& state, std::int32_t column);
// The blank that removes the spinner's last glyph, under the same
// conditions.
void ClearSpinner(ProgramState& state, std::int32_t column);

}  // namespace xfersum
