// The 32 colour slots of the ANSI bulletins and the two colour phases.
#pragma once

#include <array>
#include <string>

namespace xfersum {

class Channels;
class FieldReader;
class FormattedWriter;

enum ColourSlot : int {
  SummaryTopRule = 1,
  SummaryTitle,
  SummaryRule,
  SummaryDateHeader,
  SummaryColumnHeader,
  SummaryRowRule,
  SummaryConferenceName,
  SummaryDayCounts,
  SummaryRowTotals,
  SummaryTotalsLabel,
  SummaryDayTotals,
  SummaryGrandTotals,
  HeadlineTitle,
  HeadlineBoardName,
  LastTransferRule,
  LastTransferFrame,
  LastTransferText,
  ReceivedLabel,
  ReceivedCount,
  SentLabel,
  SentCount,
  GraphTopRule,
  GraphRule,
  GraphTitle,
  GraphPercent,
  GraphBoardName,
  GraphConferenceHeader,
  GraphConferenceName,
  GraphInLabel,
  GraphInBar,
  GraphOutLabel,
  GraphOutBar,
};

// The colour file holds two words for each slot, foreground and
// background, one record a line.
inline constexpr int ColourFileFields = 2 * GraphOutBar;

struct ColourScheme {
  std::array<std::string, 33> slots;  // 1..32; [0] unused
  const std::string& operator[](ColourSlot slot) const { return slots[slot]; }
};

// Where the default-colour phase's console text stands: after a line end
// of its own, or on the line that reported the colour file missing.
enum class DefaultColoursLine { OwnLine, AfterMissingColourFile };

// The built-in scheme, used when the settings do not pick the colour file
// or the colour file is missing: "Using default colors" on the console.
void DefaultColourPhase(FormattedWriter& out, DefaultColoursLine line, ColourScheme& colours);

// The colour-file phase in its two steps. Opening the colour file (on
// channel 1) is kept apart, as the one operation whose "File not found"
// the driver's error trap turns into the default colours.
void OpenColourFile(FieldReader& in, const std::string& name);
// Then: "Retrieving data from NAME", the 32 records of the open colour
// file into the slots, the file closed, " Done ".
void ColourFilePhase(FieldReader& in, Channels& channels, FormattedWriter& out,
                     const std::string& name, ColourScheme& colours);

}  // namespace xfersum
