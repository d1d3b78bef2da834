// Expected bulletin files, put together from the bulletins' line lists.
// A test gives the hand-worked pieces (a table row as its three template
// texts, a graph row as its percentage texts and bar lengths, the count
// texts of the box) and these builders add the fixed lines, the colour
// sequences and the CR LF line ends around them.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_support.h"

namespace xfersum::testing {

// The colour sequence a bulletin uses for slot k (1..32).
using SlotColours = std::function<std::string(int slot)>;

// The default scheme, slot by slot: attribute, foreground and background.
inline std::string DefaultColour(int slot) {
  static const std::array<const char*, 33> parameters = {
      "",        "0;31;47", "1;37;47", "0;33;47", "0;34;47", "0;35;47", "1;33;44",
      "1;37;45", "1;31;44", "1;33;41", "1;33;45", "0;34;46", "5;37;41", "0;34;47",
      "0;30;47", "0;34;47", "0;34;47", "1;37;44", "0;31;47", "0;35;47", "0;31;47",
      "0;34;47", "1;31;41", "1;31;41", "0;34;46", "0;31;47", "0;34;46", "1;31;44",
      "1;37;42", "0;30;43", "1;33;46", "0;34;46", "0;32;44"};
  return "\x1b[" + std::string(parameters[slot]) + "m";
}

inline const std::string kClear = "\x1b[2J";
inline const std::string kReset = "\x1b[0m";

inline std::string Bytes(std::size_t n, int code) {
  return std::string(n, static_cast<char>(code));
}

inline const std::string kEquals = std::string(79, '=');
inline const std::string kHyphens = std::string(79, '-');

// ---- Summary bulletin ----

// A table line as its three templated writes, each already laid out: the
// 12-column name field, the 54 columns of the eight counts and the 13 of
// the two totals.
struct SummaryRow {
  std::string name;
  std::string counts;
  std::string totals;
};

struct SummaryPage {
  std::string title_pad, title;
  std::string board_pad, board;
  std::string date_header;     // the whole 79-column date line
  std::vector<SummaryRow> rows;
  SummaryRow totals_plain;     // with "   Totals"
  SummaryRow totals_ansi;      // with "   TOTALS"
};

inline const std::string kSummaryHeading =
    Blanks(24) + "SUMMARY OF TRANSFERRED MESSAGES" + Blanks(24);
inline const std::string kSummaryColumnHeads =
    "                OUT  IN      OUT  IN      OUT  IN      OUT  IN   ||   OUT  IN  ";

inline std::string ExpectedSummaryPlain(const SummaryPage& p) {
  std::vector<std::string> lines = {p.title_pad + p.title, p.board_pad + p.board, kEquals,
                                    kSummaryHeading, kHyphens, p.date_header,
                                    kSummaryColumnHeads, kHyphens};
  for (const SummaryRow& r : p.rows) lines.push_back(r.name + r.counts + r.totals);
  lines.push_back(kHyphens);
  lines.push_back(p.totals_plain.name + p.totals_plain.counts + p.totals_plain.totals);
  return CrLf(lines);
}

inline std::string ExpectedSummaryAnsi(const SummaryPage& p, const SlotColours& c) {
  auto painted = [&](int slot, const std::string& text) { return c(slot) + text + kReset; };
  auto filled = [&](int slot, const std::string& pad, const std::string& text) {
    return c(slot) + pad + text + Blanks(79 - pad.size() - text.size()) + kReset;
  };
  auto row = [&](int first_slot, const SummaryRow& r) {
    return painted(first_slot, r.name) + painted(first_slot + 1, r.counts) +
           painted(first_slot + 2, r.totals);
  };
  std::vector<std::string> lines = {kClear,
                                    filled(13, p.title_pad, p.title),
                                    filled(14, p.board_pad, p.board),
                                    painted(1, kEquals),
                                    painted(2, kSummaryHeading),
                                    painted(3, kHyphens),
                                    painted(4, p.date_header),
                                    painted(5, kSummaryColumnHeads),
                                    painted(6, kHyphens)};
  for (const SummaryRow& r : p.rows) lines.push_back(row(7, r));
  lines.push_back(painted(6, kHyphens));
  lines.push_back(row(10, p.totals_ansi));
  lines.push_back(kReset);
  return CrLf(lines);
}

// ---- Last transfer bulletin ----

struct LastTransferBox {
  std::string pad, line;
  std::string received;  // NumberText of today's IN total
  std::string sent;      // NumberText of today's OUT total
};

inline const std::string kReceivedLabel = "Daily total messages received: ";
inline const std::string kSentLabel = "Daily total messages sent    : ";

inline std::string ExpectedLastTransferAnsi(const LastTransferBox& b, const SlotColours& c) {
  const std::string frame = c(16) + Blanks(79);
  const std::string rule = c(15) + kEquals + kReset;
  auto count_line = [&](int label_slot, const std::string& label, const std::string& count) {
    return c(16) + Blanks(22) + c(label_slot) + label + c(label_slot + 1) + count + kReset + c(16) +
           Blanks(26 - count.size()) + kReset;
  };
  return CrLf({kClear, "", rule, frame, frame + kReset,
               c(16) + b.pad + kReset + c(17) + b.line + kReset + c(16) +
                   Blanks(79 - b.pad.size() - b.line.size()) + kReset,
               frame, count_line(18, kReceivedLabel, b.received), frame,
               count_line(20, kSentLabel, b.sent), frame, frame + kReset, rule, ""});
}

inline std::string ExpectedLastTransferPlain(const LastTransferBox& b) {
  return CrLf({"", kEquals, "", "", b.pad + b.line, "",
               Blanks(22) + kReceivedLabel + b.received + " ", "",
               Blanks(22) + kSentLabel + b.sent + " ", "", "", kEquals, ""});
}

// ---- Usage graph bulletin ----

struct GraphRow {
  std::string name;
  std::string in_percent;   // the 7 bytes of the percent template, "% " included
  int in_bar;
  std::string out_percent;
  int out_bar_ansi;
  int out_bar_plain;
};

struct GraphPage {
  std::string board_pad, board;
  std::vector<GraphRow> rows;
};

inline const std::string kGraphTitle = Blanks(26) + "Message Transfer Graph for" + Blanks(27);

inline std::string ExpectedGraphAnsi(const GraphPage& p, const SlotColours& c) {
  auto bar = [&](int slot, int length) {
    return c(slot) + Bytes(length, 219) + Blanks(57 - length) + kReset;
  };
  std::vector<std::string> lines = {
      kClear,
      c(22) + kEquals + kReset,
      c(24) + kGraphTitle + kReset,
      c(26) + p.board_pad + p.board + Blanks(79 - p.board_pad.size() - p.board.size()) + kReset,
      c(23) + kHyphens + kReset,
      c(27) + "Conference " + Blanks(68) + kReset};
  for (const GraphRow& r : p.rows) {
    lines.push_back(c(28) + r.name + "  " + c(29) + " In  " + c(25) + r.in_percent +
                    bar(30, r.in_bar));
    lines.push_back(c(31) + "           Out " + c(25) + r.out_percent + bar(32, r.out_bar_ansi));
  }
  lines.push_back(kReset);
  return CrLf(lines);
}

inline std::string ExpectedGraphPlain(const GraphPage& p) {
  std::vector<std::string> lines = {kEquals, kGraphTitle, p.board_pad + p.board, kHyphens,
                                    "Conference "};
  for (const GraphRow& r : p.rows) {
    lines.push_back(r.name + "  " + " In  " + r.in_percent + Bytes(r.in_bar, 176));
    lines.push_back("           Out " + r.out_percent + Bytes(r.out_bar_plain, 219));
  }
  return CrLf(lines);
}

}  // namespace xfersum::testing
