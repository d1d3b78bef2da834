// The summary bulletin: a 79-column table of the messages sent and
// received per conference on each day of the four-day window, with each
// conference's four-day totals and a row of totals over all conferences.
// Written with colours (ANSI) and as plain text; both versions share the
// table, laid out by the summary templates, and differ in their headings,
// the colour around each template and the totals label.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "bulletin/bulletin_common.h"
#include "driver/phases.h"
#include "driver/program_state.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

// Template k of the table, plain or coloured; [0] unused.
using TableTemplates = std::array<std::string, 13>;

// One templated write of text items. With KeepLine the line stays open for
// the next write.
void WriteTexts(ProgramState& state, const std::string& tpl, std::span<const std::string> items,
                ItemEnd end) {
  FormattedWriter& w = state.writer;
  w.BeginStatement(BulletinChannel);
  w.SetTemplate(tpl);
  for (std::size_t k = 0; k < items.size(); ++k) {
    w.PutText(items[k], k + 1 == items.size() ? end : ItemEnd::KeepLine);
  }
  if (end == ItemEnd::KeepLine) w.EndStatement();
}

// The same for integer items.
void WriteNumbers(ProgramState& state, const std::string& tpl,
                  std::span<const std::int32_t> items, ItemEnd end) {
  FormattedWriter& w = state.writer;
  w.BeginStatement(BulletinChannel);
  w.SetTemplate(tpl);
  for (std::size_t k = 0; k < items.size(); ++k) {
    w.PutInteger(items[k], k + 1 == items.size() ? end : ItemEnd::KeepLine);
  }
  if (end == ItemEnd::KeepLine) w.EndStatement();
}

// From the rule of equals signs to the totals row: the lines both versions
// have in common.
void WriteTable(ProgramState& state, const TableTemplates& t, const std::string& totals_label) {
  BulletinLine(state, t[1]);
  BulletinLine(state, t[2]);
  BulletinLine(state, t[3]);
  const auto& window = state.calendar.window;
  WriteTexts(state, t[4], std::span(window).subspan(1, 4), ItemEnd::EndLine);
  BulletinLine(state, t[5]);
  BulletinLine(state, t[6]);

  const ConferenceTable& table = state.conferences;
  for (std::int32_t i = 1; i <= table.count; ++i) {
    WriteTexts(state, t[7], std::span(&table.names[i], 1), ItemEnd::KeepLine);
    WriteNumbers(state, t[8], std::span(table.category_counts[i]).subspan(1, 8),
                 ItemEnd::KeepLine);
    WriteNumbers(state, t[9], std::span(table.direction_totals[i]).subspan(1, 2),
                 ItemEnd::EndLine);
  }

  BulletinLine(state, t[6]);
  const TrafficTotals& totals = state.totals;
  WriteTexts(state, t[10], std::span(&totals_label, 1), ItemEnd::KeepLine);
  WriteNumbers(state, t[11], std::span(totals.CategoryTotals).subspan(1, 8), ItemEnd::KeepLine);
  const std::array<std::int32_t, 2> grand = {totals.grand_out_total, totals.grand_in_total};
  WriteNumbers(state, t[12], grand, ItemEnd::EndLine);
}

// A centred heading painted to the full 79 columns before the reset.
std::string FilledHeading(const ProgramState& state, ColourSlot slot, const std::string& pad,
                          const std::string& text) {
  return state.colours[slot] + pad + text + Spaces(79 - (Length(pad) + Length(text))) +
         state.strings.AnsiReset;
}

void WriteAnsiLines(ProgramState& state) {
  const StartupStrings& s = state.strings;
  TableTemplates coloured;
  for (int k = 1; k <= 12; ++k) {
    coloured[k] = state.colours[static_cast<ColourSlot>(k)] + s.SummaryTemplates[k] + s.AnsiReset;
  }
  BulletinLine(state, s.AnsiClearScreen);
  BulletinLine(state, FilledHeading(state, HeadlineTitle, state.TitlePad, state.settings.title));
  BulletinLine(state, FilledHeading(state, HeadlineBoardName, state.BoardNamePad,
                                    state.settings.board_name));
  WriteTable(state, coloured, "   TOTALS");
  BulletinLine(state, s.AnsiReset);
}

void WritePlainLines(ProgramState& state) {
  BulletinLine(state, state.TitlePad + state.settings.title);
  BulletinLine(state, state.BoardNamePad + state.settings.board_name);
  WriteTable(state, state.strings.SummaryTemplates, "   Totals");
}

}  // namespace

void SummaryBulletin(ProgramState& state) {
  BeginBulletinReport(state, "Printing Bulletins             ");
  WriteBulletinVersion(state, state.settings.summary_ansi_file, AnsiVersionReport,
                       [&] { WriteAnsiLines(state); });
  WriteBulletinVersion(state, state.settings.summary_ascii_file, PlainVersionReport,
                       [&] { WritePlainLines(state); });
}

}  // namespace xfersum
