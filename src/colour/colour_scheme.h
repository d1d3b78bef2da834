// The 32 colour slots of the ANSI bulletins and the two colour phases.
#pragma once

#include <array>
#include <string>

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

struct ColourScheme {
  std::array<std::string, 33> slots;  // 1..32; [0] unused
  const std::string& operator[](ColourSlot slot) const { return slots[slot]; }
};

// The built-in scheme, used when the settings do not pick the colour file.
void DefaultColourPhase(ProgramState& state);
// Reads the 32 records of the colour file; arms the error trap first.
void ColourFilePhase(ProgramState& state);

}  // namespace xfersum
