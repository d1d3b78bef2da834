// The default words of the 32 colour slots, in slot order.
#include "colour/default_colours.h"

#include "colour/colour_scheme.h"

namespace xfersum {

// Builds the table of built-in colour words on the first call and returns a reference to that same
// table on every call. The lambda fills it by slot name, so the index and not the order of the
// lines decides where a pair lands.
const std::array<DefaultColour, 33>& DefaultColours() {
  static const std::array<DefaultColour, 33> colours = [] {
    std::array<DefaultColour, 33> table{};
    // Value initialisation leaves null pointers; empty words make even the unused entry fit to
    // turn into a string_view.
    table[0] = {"", ""};
    table[SummaryTopRule] = {"red", "white"};
    // The h is a prefix, not part of the colour: AnsiColourCode makes attribute 1 of it and looks
    // up WHITE, which gives 1;37;47.
    table[SummaryTitle] = {"hwhite", "white"};
    table[SummaryRule] = {"yellow", "white"};
    table[SummaryDateHeader] = {"blue", "white"};
    table[SummaryColumnHeader] = {"magenta", "white"};
    table[SummaryRowRule] = {"hyellow", "blue"};
    table[SummaryConferenceName] = {"hwhite", "magenta"};
    table[SummaryDayCounts] = {"hred", "blue"};
    table[SummaryRowTotals] = {"hyellow", "red"};
    table[SummaryTotalsLabel] = {"hyellow", "magenta"};
    table[SummaryDayTotals] = {"blue", "cyan"};
    // The prefix f gives attribute 5, so this pair becomes 5;37;41.
    table[SummaryGrandTotals] = {"fwhite", "red"};
    table[HeadlineTitle] = {"blue", "white"};
    table[HeadlineBoardName] = {"black", "white"};
    table[LastTransferRule] = {"blue", "white"};
    table[LastTransferFrame] = {"blue", "white"};
    table[LastTransferText] = {"hwhite", "blue"};
    table[ReceivedLabel] = {"red", "white"};
    table[ReceivedCount] = {"magenta", "white"};
    table[SentLabel] = {"red", "white"};
    table[SentCount] = {"blue", "white"};
    table[GraphTopRule] = {"hred", "red"};
    table[GraphRule] = {"hred", "red"};
    table[GraphTitle] = {"blue", "cyan"};
    table[GraphPercent] = {"red", "white"};
    table[GraphBoardName] = {"blue", "cyan"};
    table[GraphConferenceHeader] = {"hred", "blue"};
    table[GraphConferenceName] = {"hwhite", "green"};
    table[GraphInLabel] = {"black", "yellow"};
    table[GraphInBar] = {"hyellow", "cyan"};
    table[GraphOutLabel] = {"blue", "cyan"};
    table[GraphOutBar] = {"green", "blue"};
    return table;
  }();
  return colours;
}

}  // namespace xfersum
