// The transfer log scan, the phase TransferLogScanner, and its pieces,
// each here so that its rule can be checked on its own.
//
// A record is one field of the log. Its kinds: a dated record has "-" in
// character 3 and a date text in characters 1 to 8; a Messages record
// begins with "Messages" and holds a count in characters 21 to 23 and a
// conference name in characters 28 to 35. Every other record is passed
// over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "calendar/calendar.h"
#include "log/conference_table.h"
#include "log/traffic_totals.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace xfersum {

class FormattedWriter;
struct ProgramState;

// The scan phase: counts the log into the conference table and the totals
// and, when the settings trim the log, copies and rotates it. It still
// takes the whole program state; the driver's phase table hands it over.
void TransferLogScanner(ProgramState& state);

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
inline std::int32_t FindConference(const ConferenceTable& table, std::string_view name, std::int32_t position) {
  if (position >= 1 && position <= table.count && table.name_index.Names(table.names, position, name)) {
    return position;
  }
  return table.name_index.Find(table.names, name);
}

// Adds the count of a Messages record (characters 21 to 23, rounded half
// to even) for its conference to category `category` (1 to 8), to the
// conference's OUT or IN total and to the category total, and gives the
// count. A record of an unknown conference adds nothing (and gives 0). A
// sum beyond the 32-bit range is error 6, never a wrapped value.
std::int32_t CountMessagesRecord(ConferenceTable& table, TrafficTotals& totals, std::string_view record,
                                 std::int32_t block_position, int category);

// The counts of a block of the log, worked out from the block alone before
// the scan reaches it (for a long log, on the thread that read it, while
// the scan works on the blocks before), so that the scan can take them
// for the block's fields instead of reading each one.
//
// The scan's state between two fields is the category of the exchange,
// whether the field before was a counted Messages record, and that
// record's place in its block. The counts begin at `start`, the field
// most likely first in the block (behind its first CR), and are only good
// where the scan finds a field there; they end at `end`, before the first
// field that the scan must read by the full rules or whose count is not
// digits and blanks in three characters. Where the block begins, the
// state is not known; but every dated record gives the category afresh,
// so the state matters only up to the block's first dated record, and
// there only two cases differ:
// - `zero`: the category is 0 (nothing is counted until a dated record
//   gives one), or the first field is dated;
// - `run`: any other category (EntryCategory below), with the counted
//   records where the block begins going on with the places of the run
//   before. Only for a list whose names are all different, where a name's
//   conference does not depend on its place.
// From the block's first dated record on the two are the same. The first
// block begins with a field, in the state the scan starts in: `zero`.
struct BlockCounts : BlockNote {
  static constexpr std::size_t None = static_cast<std::size_t>(-1);
  static constexpr std::uint8_t EntryCategory = 9;
  // The Messages records of a known conference that either case counts,
  // in order: conference | count << 16 (a count of three characters is at
  // most 999).
  std::vector<std::uint32_t> entries;
  // Runs of entries counted in one category, up to entries[end - 1]; with
  // the sum of their counts. The entries before the block's first dated
  // record are counted by the `run` case alone, in the category the scan
  // brings: their category is EntryCategory.
  struct Run {
    std::uint32_t end = 0;
    std::uint8_t category = 0;
    std::int64_t sum = 0;
  };
  std::vector<Run> runs;
  // Either case's state at `end`; a place counted on from the one where
  // the block begins when `place_follows`.
  struct End {
    int category = 0;
    bool after_counted = false;
    std::int32_t block_position = 0;
    bool place_follows = false;
  };
  std::size_t start = None;  // None: no counts
  std::size_t end = 0;
  bool first_dated = false;  // the field at `start` is a dated record
  bool run_known = false;    // the `run` case was worked out
  // Asked for by a log copy: every record from `start` to `end` is copied
  // as the bytes it was read from (CopiedAsRead).
  bool copied_as_read = false;
  End zero_end;
  End run_end;
};

// Works out BlockCounts; with `copy`, also whether the block's records
// are copied as read.
class BlockCounter : public BlockExaminer {
 public:
  BlockCounter(const ConferenceTable& table, const Calendar& calendar, bool copy = false)
      : table_(table), calendar_(calendar), copy_(copy) {}
  std::unique_ptr<BlockNote> NewNote() const override { return std::make_unique<BlockCounts>(); }
  void Examine(std::string_view data, std::uint64_t offset, BlockNote& note) const noexcept override;

 private:
  const ConferenceTable& table_;
  const Calendar& calendar_;
  bool copy_;
};

// The scan's state between two fields.
struct ScanState {
  int category = 0;
  bool after_counted = false;  // the field before was a counted Messages record
  std::int32_t block_position = 0;
};

// When the scan stands at `counts.start` in `state`: adds the entries of
// the case that holds there to the table and the totals, moves `state` to
// the one at `counts.end` and gives true; provided no sum can leave the
// 32-bit range on the way, which holds when every count added before was
// 0 or more (`natural_counts`) and the category totals of a direction,
// with the entries' sum, stay within it. Else changes nothing and gives
// false: the scan then reads the fields, and meets the overflow where it
// lies.
bool TakeBlockCounts(const BlockCounts& counts, bool natural_counts, ConferenceTable& table, TrafficTotals& totals,
                     ScanState& state);

// The progress spinner: on a terminal, one glyph of codes 224 to 237 at
// `column` of the current row, drawn after reseeding from the time of day.
// Nothing when the console is redirected or the column lies beyond the
// console width.
void ProgressSpinner(FormattedWriter& out, Clock& clock, std::int32_t column);
// The blank that removes the spinner's last glyph, under the same
// conditions.
void ClearSpinner(FormattedWriter& out, std::int32_t column);

}  // namespace xfersum
