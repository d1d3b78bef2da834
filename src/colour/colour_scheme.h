// The 32 colour slots of the ANSI bulletins and the two colour phases.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace xfersum {

struct ProgramState;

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

// Where a run takes its colours from, by the first byte of the
// use_colour_file setting in either case: "Y" the colour file; "B" the
// built-in scheme with its text on the line before (as after a missing
// colour file); anything else the built-in scheme.
enum class ColourSource { ColourFile, DefaultsOnTheSameLine, Defaults };
ColourSource ColourSourceOf(std::string_view use_colour_file);

struct ColourScheme {
  std::array<std::string, 33> slots;  // 1..32; [0] unused
  const std::string& operator[](ColourSlot slot) const { return slots[slot]; }
};

// The built-in scheme, used when the settings do not pick the colour file.
void DefaultColourPhase(ProgramState& state);
// Reads the 32 records of the colour file; arms the error trap first.
void ColourFilePhase(ProgramState& state);

}  // namespace xfersum
