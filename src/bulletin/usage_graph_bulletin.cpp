// The usage graph bulletin: each conference's share of the four days'
// messages, received (IN) and sent (OUT), as a percentage and as a bar
// scaled to the busiest conference of that direction. Written with colours
// (ANSI) and as plain text.
#include "bulletin/usage_graph_bulletin.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_functions.h"
#include "text/using_template.h"

namespace xfersum {
namespace {

constexpr int FullBlock = 219;
constexpr int LightShade = 176;
// The width of the bar area, the scale of the busiest conference's bar.
constexpr std::int64_t BarWidth = 57;

// (total x width) / scale, exactly: the quotient rounded toward minus
// infinity and the remainder, 0 <= remainder < scale (scale >= 1).
struct Quotient {
  std::int64_t floor;
  std::int64_t remainder;
  std::int64_t scale;
};

Quotient BarQuotient(std::int64_t total, std::int64_t width, std::int64_t scale) {
  const std::int64_t n = total * width;
  std::int64_t q = n / scale;
  std::int64_t r = n % scale;
  if (r < 0) {
    q -= 1;
    r += scale;
  }
  return {q, r, scale};
}

// The nearest integer, an exact half going to the even one.
std::int64_t RoundHalfEven(const Quotient& x) {
  const std::int64_t twice = 2 * x.remainder;
  if (twice > x.scale) return x.floor + 1;
  if (twice == x.scale) return x.floor % 2 == 0 ? x.floor : x.floor + 1;
  return x.floor;
}

// A percentage of a total: the division and the multiplication in double,
// the result held in single precision.
float Percentage(std::int32_t total, std::int32_t divisor) {
  return static_cast<float>(static_cast<double>(total) / static_cast<double>(divisor) * 100.0);
}

struct GraphRow {
  float in_percent;
  float out_percent;
  std::int64_t in_bar;          // both versions
  std::int64_t out_bar_ansi;    // rounded down
  std::int64_t out_bar_plain;   // rounded to the nearest
};

std::vector<GraphRow> ComputeRows(const ConferenceTable& table, const TrafficTotals& totals) {
  const std::int32_t out_divisor = totals.grand_out_total == 0 ? 1 : totals.grand_out_total;
  const std::int32_t in_divisor = totals.grand_in_total == 0 ? 1 : totals.grand_in_total;
  // The largest total of each direction, from 0; a scale is at least 1.
  std::int32_t out_scale = 0;
  std::int32_t in_scale = 0;
  for (std::int32_t i = 1; i <= table.count; ++i) {
    if (table.direction_totals[i][1] > out_scale) out_scale = table.direction_totals[i][1];
  }
  for (std::int32_t i = 1; i <= table.count; ++i) {
    if (table.direction_totals[i][2] > in_scale) in_scale = table.direction_totals[i][2];
  }
  if (out_scale == 0) out_scale = 1;
  if (in_scale == 0) in_scale = 1;

  std::vector<GraphRow> rows(static_cast<std::size_t>(table.count) + 1);
  for (std::int32_t i = 1; i <= table.count; ++i) {
    const std::int32_t out_total = table.direction_totals[i][1];
    const std::int32_t in_total = table.direction_totals[i][2];
    const Quotient out_bar = BarQuotient(out_total, BarWidth, out_scale);
    GraphRow& row = rows[i];
    row.in_percent = Percentage(in_total, in_divisor);
    row.out_percent = Percentage(out_total, out_divisor);
    row.in_bar = RoundHalfEven(BarQuotient(in_total, BarWidth, in_scale));
    row.out_bar_ansi = out_bar.floor;
    row.out_bar_plain = RoundHalfEven(out_bar);
  }
  return rows;
}

// The bytes of a graph line before its bar, written as a statement that
// continues the line, so that a bar that cannot be drawn stops the run
// with them written.
void KeepText(FormattedWriter& w, std::string_view text) {
  w.BeginStatement(BulletinChannel);
  w.PutText(text, ItemEnd::KeepLine);
  w.EndStatement();
}

// A line of a conference's graph: its label, its percentage and a bar of
// `length` bytes `code`.
struct BarLine {
  std::string_view label;
  float percent;
  std::int64_t length;
  int code;
};
// How an ANSI bar is painted: in its colour, padded with blanks to the bar
// area's width, then reset.
struct AnsiBar {
  std::string_view colour;
  std::string_view reset;
};

// Writes a graph line after what `line` holds, the percentage laid out by
// `percent`, and leaves `line` empty. A negative length fails as in
// AppendRepeated (error 5), as does, in an ANSI bar, one longer than the
// bar area; the line's start is written then, its bar not.
void WriteBarLine(FormattedWriter& w, TemplateCursor& percent, const BarLine& b,
                  const AnsiBar* ansi, std::string& line) {
  line.append(b.label);
  percent.PutReal(b.percent, line);
  KeepText(w, line);
  line.clear();
  if (ansi != nullptr) line.append(ansi->colour);
  AppendRepeated(line, b.length, b.code);
  if (ansi != nullptr) {
    AppendRepeated(line, BarWidth - b.length, ' ');
    line.append(ansi->reset);
  }
  BulletinLine(w, line);
  line.clear();
}

void WriteAnsiLines(FormattedWriter& w, const BulletinSetup& setup, const ConferenceTable& table,
                    const std::vector<GraphRow>& rows) {
  const StartupStrings& s = setup.strings;
  const ColourScheme& c = setup.colours;
  const std::string coloured_top_rule = c[GraphTopRule] + s.SummaryTemplates[1];
  const std::string coloured_rule = c[GraphRule] + s.SummaryTemplates[3];
  const std::string coloured_title = c[GraphTitle] + s.GraphTitleLine;
  const std::string& board = setup.settings.board_name;
  const std::string& board_pad = setup.board_name_pad;
  const std::string in_label = c[GraphInLabel] + " In  ";
  const std::string out_label = c[GraphOutLabel] + "           Out ";
  const AnsiBar in_bar{c[GraphInBar], s.AnsiReset};
  const AnsiBar out_bar{c[GraphOutBar], s.AnsiReset};
  TemplateCursor percent;
  percent.Start(c[GraphPercent] + s.PercentTemplate);
  std::string line;

  BulletinLine(w, s.AnsiClearScreen);
  BulletinLine(w, coloured_top_rule + s.AnsiReset);
  BulletinLine(w, coloured_title + s.AnsiReset);
  BulletinLine(w, c[GraphBoardName] + board_pad + board +
                      Spaces(79 - (Length(board_pad) + Length(board))) + s.AnsiReset);
  BulletinLine(w, coloured_rule + s.AnsiReset);
  BulletinLine(w, c[GraphConferenceHeader] + "Conference " + Spaces(68) + s.AnsiReset);
  for (std::int32_t i = 1; i <= table.count; ++i) {
    const GraphRow& row = rows[i];
    line.append(c[GraphConferenceName]).append(table.names[i]).append("  ");
    WriteBarLine(w, percent, {in_label, row.in_percent, row.in_bar, FullBlock}, &in_bar, line);
    WriteBarLine(w, percent, {out_label, row.out_percent, row.out_bar_ansi, FullBlock}, &out_bar,
                 line);
  }
  BulletinLine(w, s.AnsiReset);
}

void WritePlainLines(FormattedWriter& w, const BulletinSetup& setup, const ConferenceTable& table,
                     const std::vector<GraphRow>& rows) {
  const StartupStrings& s = setup.strings;
  BulletinLine(w, s.SummaryTemplates[1]);
  BulletinLine(w, s.GraphTitleLine);
  BulletinLine(w, setup.board_name_pad + setup.settings.board_name);
  BulletinLine(w, s.SummaryTemplates[3]);
  BulletinLine(w, "Conference ");
  TemplateCursor percent;
  percent.Start(s.PercentTemplate);
  std::string line;
  for (std::int32_t i = 1; i <= table.count; ++i) {
    const GraphRow& row = rows[i];
    line.append(table.names[i]).append("  ");
    WriteBarLine(w, percent, {" In  ", row.in_percent, row.in_bar, LightShade}, nullptr, line);
    WriteBarLine(w, percent, {"           Out ", row.out_percent, row.out_bar_plain, FullBlock},
                 nullptr, line);
  }
}

}  // namespace

void UsageGraphBulletin(FormattedWriter& out, const BulletinSetup& setup,
                        const ConferenceTable& conferences, const TrafficTotals& totals) {
  BeginBulletinReport(out, "Printing Usage Graphs          ");
  const std::vector<GraphRow> rows = ComputeRows(conferences, totals);
  WriteBulletinVersion(out, setup.settings.graph_ansi_file, GraphAnsiVersionReport,
                       [&] { WriteAnsiLines(out, setup, conferences, rows); });
  WriteBulletinVersion(out, setup.settings.graph_ascii_file, PlainVersionReport,
                       [&] { WritePlainLines(out, setup, conferences, rows); });
}

}  // namespace xfersum
