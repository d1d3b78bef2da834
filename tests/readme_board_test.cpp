// The README's "Your first board", as a sysop follows it: its literal
// files (each fenced block after a line "<!-- file: NAME -->") written to
// an empty directory with CR LF line ends, the built program run there at
// the date the log is written for; the console and the plain bulletins
// must be the README's blocks after "<!-- console -->" and "<!-- bulletin:
// NAME -->", the trimmed log the block after "<!-- trimmed: NAME -->", and
// the ANSI bulletins the same lines in the built-in colours, laid out by
// the bulletins' rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bulletin_expected.h"
#include "program_run.h"

namespace xfersum {
namespace {

using namespace testing;

// The README's first board: the blocks of its section, by their marker.
struct ReadmeBoard {
  std::map<std::string, std::vector<std::string>> files;
  std::map<std::string, std::vector<std::string>> bulletins;
  std::map<std::string, std::vector<std::string>> trimmed;
  std::vector<std::string> console;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

ReadmeBoard ReadFirstBoard() {
  const std::string readme = ReadFile(std::string(XFERSUM_SOURCE_DIR) + "/README.md");
  const std::size_t begin = readme.find("\n## Your first board\n");
  const std::size_t end = readme.find("\n## ", begin + 1);
  const std::vector<std::string> lines = Lines(readme.substr(begin, end - begin));
  ReadmeBoard board;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& marker = lines[i];
    if (!marker.starts_with("<!-- ") || !marker.ends_with(" -->") || lines[i + 1] != "```") continue;
    std::vector<std::string> block;
    std::size_t j = i + 2;
    for (; j < lines.size() && lines[j] != "```"; ++j) block.push_back(lines[j]);
    const std::string inside = marker.substr(5, marker.size() - 9);  // "file: xfersum.cfg"
    const std::size_t colon = inside.find(": ");
    const std::string kind = inside.substr(0, colon);
    const std::string name = colon == std::string::npos ? "" : inside.substr(colon + 2);
    if (kind == "file") board.files[name] = block;
    if (kind == "bulletin") board.bulletins[name] = block;
    if (kind == "trimmed") board.trimmed[name] = block;
    if (kind == "console") board.console = block;
    i = j;
  }
  return board;
}

// The README shows the code page 437 bars as their UTF-8 forms.
std::string Cp437(std::string text) {
  for (const auto& [utf8, code] : {std::pair<std::string, char>{"\xE2\x96\x91", '\xB0'},  // 176
                                   std::pair<std::string, char>{"\xE2\x96\x88", '\xDB'}}) {  // 219
    for (std::size_t at; (at = text.find(utf8)) != std::string::npos;) text.replace(at, utf8.size(), 1, code);
  }
  return text;
}

std::string CrLfCp437(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += Cp437(line) + "\r\n";
  return out;
}

std::size_t Leading(const std::string& line) { return line.find_first_not_of(' '); }

// The summary bulletin's page, from the plain version's lines: the two
// centred headings, the date line, each conference's row as its three
// templated parts (12, 54 and 13 columns) and the totals row.
SummaryPage SummaryFrom(const std::vector<std::string>& plain) {
  SummaryPage page;
  page.title_pad = plain[0].substr(0, Leading(plain[0]));
  page.title = plain[0].substr(page.title_pad.size());
  page.board_pad = plain[1].substr(0, Leading(plain[1]));
  page.board = plain[1].substr(page.board_pad.size());
  page.date_header = plain[5];
  const auto row = [](const std::string& line) {
    return SummaryRow{line.substr(0, 12), line.substr(12, 54), line.substr(66)};
  };
  for (std::size_t i = 8; i + 2 < plain.size(); ++i) page.rows.push_back(row(plain[i]));
  page.totals_plain = row(plain.back());
  page.totals_ansi = page.totals_plain;
  page.totals_ansi.name = "   TOTALS   ";
  return page;
}

TEST(ReadmeFirstBoard, RunsAndGivesTheBulletinsShown) {
  const ReadmeBoard readme = ReadFirstBoard();
  for (const char* name : {"xfersum.cfg", "confs.lst", "status.dat", "transfer.log"}) {
    ASSERT_TRUE(readme.files.count(name)) << "the README gives no " << name;
  }
  for (const char* name : {"summary.asc", "lasttran.asc", "graph.asc"}) {
    ASSERT_TRUE(readme.bulletins.count(name)) << "the README shows no " << name;
  }
  ASSERT_TRUE(readme.trimmed.count("transfer.log"));
  TempDir dir;
  for (const auto& [name, lines] : readme.files) WriteFile(dir / name, CrLf(lines));

  const RunResult run = RunProgramIn(dir.path(), "1991-07-05", "-u COMSPEC ");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.console, CrLf(readme.console));
  for (const auto& [name, lines] : readme.bulletins) {
    EXPECT_EQ(ReadFile(dir / name), CrLfCp437(lines)) << name;
  }
  EXPECT_EQ(ReadFile(dir / "transfer.log"), CrLf(readme.trimmed.at("transfer.log")));
  EXPECT_EQ(ReadFile(dir / "transfer.old"), CrLf(readme.files.at("transfer.log")));

  // The ANSI versions: the plain lines in the built-in colours.
  const std::vector<std::string>& summary = readme.bulletins.at("summary.asc");
  const SummaryPage page = SummaryFrom(summary);
  EXPECT_EQ(ReadFile(dir / "summary.ans"), ExpectedSummaryAnsi(page, DefaultColour));

  const std::vector<std::string>& last = readme.bulletins.at("lasttran.asc");
  // Each count line: the indent, the label, the count's text and a blank.
  const auto count_text = [](const std::string& line) {
    return line.substr(22 + kReceivedLabel.size(), line.size() - 22 - kReceivedLabel.size() - 1);
  };
  const LastTransferBox box{last[4].substr(0, Leading(last[4])), last[4].substr(Leading(last[4])),
                            count_text(last[6]), count_text(last[8])};
  EXPECT_EQ(ReadFile(dir / "lasttran.ans"), ExpectedLastTransferAnsi(box, DefaultColour));

  // The graph's rows, two lines a conference: its name, each direction's
  // percentage and bar. The ANSI OUT bar is the OUT total times 57 over the
  // largest OUT total, rounded down, where the plain one is rounded to the
  // nearest; the OUT totals are the summary's.
  const std::vector<std::string> graph = readme.bulletins.at("graph.asc");
  GraphPage graph_page{graph[2].substr(0, Leading(graph[2])), graph[2].substr(Leading(graph[2])), {}};
  std::vector<long> out_totals;
  for (const SummaryRow& row : page.rows) out_totals.push_back(std::stol(row.totals.substr(1, 6)));
  const long out_scale = std::max(1L, *std::max_element(out_totals.begin(), out_totals.end()));
  const auto bar = [](const std::string& line) { return static_cast<int>(Cp437(line).size() - 22); };
  for (std::size_t i = 5, k = 0; i + 1 < graph.size(); i += 2, ++k) {
    graph_page.rows.push_back({graph[i].substr(0, 8), graph[i].substr(15, 7), bar(graph[i]),
                               graph[i + 1].substr(15, 7), static_cast<int>(out_totals[k] * 57 / out_scale),
                               bar(graph[i + 1])});
  }
  EXPECT_EQ(ReadFile(dir / "graph.asc"), ExpectedGraphPlain(graph_page));
  EXPECT_EQ(ReadFile(dir / "graph.ans"), ExpectedGraphAnsi(graph_page, DefaultColour));
}

}  // namespace
}  // namespace xfersum
