// The summary bulletin: a 79-column table of the messages sent and
// received per conference on each day of the four-day window, with each
// conference's four-day totals and a row of totals over all conferences.
// Written with colours (ANSI) and as plain text; both versions share the
// table, laid out by the summary templates, and differ in their headings,
// the colour around each template and the totals label.
#include "bulletin/summary_bulletin.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "text/text_functions.h"

namespace xfersum {
namespace {

// Template k of the table, plain or coloured; [0] unused.
using TableTemplates = std::array<std::string, 13>;

// One templated write of text items. With KeepLine the line stays open for
// the next write.
void WriteTexts(FormattedWriter& w, const std::string& tpl, std::span<const std::string> items,
                ItemEnd end) {
  w.BeginStatement(BulletinChannel);
  w.SetTemplate(tpl);
  for (std::size_t k = 0; k < items.size(); ++k) {
    w.PutText(items[k], k + 1 == items.size() ? end : ItemEnd::KeepLine);
  }
  if (end == ItemEnd::KeepLine) w.EndStatement();
}

// The same for integer items.
void WriteNumbers(FormattedWriter& w, const std::string& tpl,
                  std::span<const std::int32_t> items, ItemEnd end) {
  w.BeginStatement(BulletinChannel);
  w.SetTemplate(tpl);
  w.PutIntegers(items, end);
  if (end == ItemEnd::KeepLine) w.EndStatement();
}

// What the table shows: the window's dates and the counts.
struct TableCounts {
  const Calendar& calendar;
  const ConferenceTable& conferences;
  const TrafficTotals& totals;
};

// From the rule of equals signs to the totals row: the lines both versions
// have in common.
void WriteTable(FormattedWriter& w, const TableTemplates& t, const std::string& totals_label,
                const TableCounts& counts) {
  BulletinLine(w, t[1]);
  BulletinLine(w, t[2]);
  BulletinLine(w, t[3]);
  const auto& window = counts.calendar.window;
  WriteTexts(w, t[4], std::span(window).subspan(1, 4), ItemEnd::EndLine);
  BulletinLine(w, t[5]);
  BulletinLine(w, t[6]);

  const ConferenceTable& table = counts.conferences;
  for (std::int32_t i = 1; i <= table.count; ++i) {
    WriteTexts(w, t[7], std::span(&table.names[i], 1), ItemEnd::KeepLine);
    WriteNumbers(w, t[8], std::span(table.category_counts[i]).subspan(1, 8), ItemEnd::KeepLine);
    WriteNumbers(w, t[9], std::span(table.direction_totals[i]).subspan(1, 2), ItemEnd::EndLine);
  }

  BulletinLine(w, t[6]);
  const TrafficTotals& totals = counts.totals;
  WriteTexts(w, t[10], std::span(&totals_label, 1), ItemEnd::KeepLine);
  WriteNumbers(w, t[11], std::span(totals.CategoryTotals).subspan(1, 8), ItemEnd::KeepLine);
  const std::array<std::int32_t, 2> grand = {totals.grand_out_total, totals.grand_in_total};
  WriteNumbers(w, t[12], grand, ItemEnd::EndLine);
}

// A centred heading painted to the full 79 columns before the reset.
std::string FilledHeading(const BulletinSetup& setup, ColourSlot slot, const std::string& pad,
                          const std::string& text) {
  return setup.colours[slot] + pad + text + Spaces(79 - (Length(pad) + Length(text))) +
         setup.strings.AnsiReset;
}

void WriteAnsiLines(FormattedWriter& w, const BulletinSetup& setup, const TableCounts& counts) {
  const StartupStrings& s = setup.strings;
  TableTemplates coloured;
  for (int k = 1; k <= 12; ++k) {
    coloured[k] = setup.colours[static_cast<ColourSlot>(k)] + s.SummaryTemplates[k] + s.AnsiReset;
  }
  BulletinLine(w, s.AnsiClearScreen);
  BulletinLine(w, FilledHeading(setup, HeadlineTitle, setup.title_pad, setup.settings.title));
  BulletinLine(w, FilledHeading(setup, HeadlineBoardName, setup.board_name_pad,
                                setup.settings.board_name));
  WriteTable(w, coloured, "   TOTALS", counts);
  BulletinLine(w, s.AnsiReset);
}

void WritePlainLines(FormattedWriter& w, const BulletinSetup& setup, const TableCounts& counts) {
  BulletinLine(w, setup.title_pad + setup.settings.title);
  BulletinLine(w, setup.board_name_pad + setup.settings.board_name);
  WriteTable(w, setup.strings.SummaryTemplates, "   Totals", counts);
}

}  // namespace

void SummaryBulletin(FormattedWriter& out, const BulletinSetup& setup, const Calendar& calendar,
                     const ConferenceTable& conferences, const TrafficTotals& totals) {
  const TableCounts counts{calendar, conferences, totals};
  BeginBulletinReport(out, "Printing Bulletins             ");
  WriteBulletinVersion(out, setup.settings.summary_ansi_file, AnsiVersionReport,
                       [&] { WriteAnsiLines(out, setup, counts); });
  WriteBulletinVersion(out, setup.settings.summary_ascii_file, PlainVersionReport,
                       [&] { WritePlainLines(out, setup, counts); });
}

}  // namespace xfersum
