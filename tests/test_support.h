// What the tests share: file text from lines, the number of the run-time
// error an operation raises, the records of a transfer log, the files of a
// board, and the console texts of a run, each built from the rules that
// give the bytes.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "base/settings.h"

namespace xfersum::testing {

// The lines, each followed by CR LF, as every file the program reads is
// written.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

inline std::string Blanks(std::size_t n) { return std::string(n, ' '); }

inline std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Where two byte strings of any size part: "" when they are the same,
// else the first byte that differs with a few bytes of each around it.
// For files of megabytes, whose whole text a failure should not print:
// EXPECT_EQ(Difference(actual, expected), "").
inline std::string Difference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return "";
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t from = at < 20 ? 0 : at - 20;
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(at) + ": [" + actual.substr(from, 40) +
         "] against [" + expected.substr(from, 40) + "]";
}

// The run-time error number the operation raises, 0 when it raises none.
inline int ErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& e) {
    return e.number();
  }
  return 0;
}

// ---------------------------------------------------------- log records

// A dated record of the transfer log: the date in characters 1 to 8, the
// time after a blank, the direction word ("Export", "Import" or another)
// from character 26.
inline std::string Dated(const std::string& date, const std::string& word,
                         const std::string& time = "10:15:00") {
  std::string r = date + " " + time;
  r.resize(25, ' ');
  return r + word;
}

// A Messages record: the count field in characters 21 to 23 and the
// conference name from character 28. The mailer writes it indented by six
// blanks (Blanks(6) + Msgs(...)), which the reader drops.
inline std::string Msgs(const std::string& count3, const std::string& name) {
  std::string r = "Messages";
  r.resize(20, ' ');
  return r + count3 + "    " + name;
}

// A Messages line as the mailer writes it: six blanks, then the record.
inline std::string MailerMsgs(const std::string& count3, const std::string& name) {
  return Blanks(6) + Msgs(count3, name);
}

// ---------------------------------------------------------- board files

// The sixteen settings of `s` in their order, as the lines of the
// settings file; a test that needs a line no setting gives edits them.
inline std::vector<std::string> SettingsLines(const Settings& s) {
  return {s.title,           s.board_name,         s.network_name,   s.status_file,
          s.conference_file, s.log_file,           s.summary_ansi_file, s.summary_ascii_file,
          s.last_ansi_file,  s.last_ascii_file,    s.graph_ansi_file, s.graph_ascii_file,
          std::to_string(s.keep_days), s.old_log_name, s.use_colour_file, s.colour_file};
}

// The settings file of `s`, one setting a line.
inline std::string SettingsFile(const Settings& s) { return CrLf(SettingsLines(s)); }

// A board's settings: every bulletin left out, the log not trimmed, the
// default colours; a test changes what it needs.
inline Settings BoardSettings(const std::string& title = "Transfer Statistics",
                              const std::string& board_name = "The Test Board",
                              const std::string& network_name = "TestNet") {
  return Settings{.title = title,
                  .board_name = board_name,
                  .network_name = network_name,
                  .status_file = "status.dat",
                  .conference_file = "confs.lst",
                  .log_file = "transfer.log",
                  .summary_ansi_file = "NUL",
                  .summary_ascii_file = "NUL",
                  .last_ansi_file = "NUL",
                  .last_ascii_file = "NUL",
                  .graph_ansi_file = "NUL",
                  .graph_ascii_file = "NUL",
                  .keep_days = 0,
                  .old_log_name = "transfer.old",
                  .use_colour_file = "N",
                  .colour_file = "colors.dat"};
}

// The six bulletin names, in the order of the settings: summary, last
// transfer and usage graph, each ANSI then plain.
inline void NameBulletins(Settings& s, const std::array<std::string, 6>& names) {
  s.summary_ansi_file = names[0];
  s.summary_ascii_file = names[1];
  s.last_ansi_file = names[2];
  s.last_ascii_file = names[3];
  s.graph_ansi_file = names[4];
  s.graph_ascii_file = names[5];
}

// A conference list: nine header fields, then the given lines, one a
// conference, whose characters 5 to 12 are its name.
inline std::string ConferenceList(const std::vector<std::string>& conferences) {
  std::vector<std::string> lines = {"The Test Board", "Conference list", "Version 6",
                                    "Sysop: J. Smith", "Node 1:234/5",    "Max users 20",
                                    "Opened 01-01-90", "",                "---"};
  lines.insert(lines.end(), conferences.begin(), conferences.end());
  return CrLf(lines);
}

// The files of a board with one count, -5 for GENERAL in today's export
// (07-05-91), and only the ANSI usage graph named: its four-day OUT total
// is negative, so the graph's OUT bar stops the run with error 5.
inline std::map<std::string, std::string> NegativeCountBoard() {
  Settings settings = BoardSettings("T", "The Board", "NetMail");
  settings.graph_ansi_file = "graph.ans";
  return {{"xfersum.cfg", SettingsFile(settings)},
          {"confs.lst", ConferenceList({"001 GENERAL conference"})},
          {"transfer.log", CrLf({Dated("07-05-91", "Export"), MailerMsgs("-5 ", "GENERAL")})},
          {"status.dat", CrLf({"x", "y"})}};
}

// A conference line: the number in characters 1 to 4, the name (eight
// characters as the list pads it) in 5 to 12, a description after it.
inline std::string ConferenceLine(int number, const std::string& name8) {
  std::string digits = std::to_string(number);
  return std::string(4 - digits.size(), '0') + digits + name8 + " conference " + digits;
}

// -------------------------------------------------------- console texts

// The console form of an integer item: a blank or "-", the digits, a blank.
inline std::string NumberItem(std::int64_t n) {
  return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " ";
}

// The three banner lines.
inline std::string Banner(const Settings& s) {
  return "XFERSUM.EXE v1.32 by the XFERSUM authors\r\n"
         "               Compiled on 07/05/91\r\n"
         "Running on " + s.board_name + " for " + s.network_name + " Network\r\n";
}

inline const std::string kDefaultColours = "\r\nUsing default colors\r\n";

inline std::string ColourFileLines(const std::string& colour_file) {
  return "\r\nRetrieving data from " + Upper(colour_file) + "    Done \r\n";
}

// The two conference list phases, with `count` conferences.
inline std::string ConferenceLines(const Settings& s, std::int64_t count) {
  return "\r\nCounting conferences     " + NumberItem(count) + " Found\r\n" +
         "\r\nGetting conference names from " + Upper(s.conference_file) + "    Done\r\n";
}

// The scan's label, and its line of totals.
inline std::string ScanLabel(const Settings& s) {
  return "\r\nCounting messages in " + Upper(s.log_file) + "   ";
}
inline std::string ScanLines(const Settings& s, std::int64_t out, std::int64_t in) {
  return ScanLabel(s) + "\r\n  Messages Out: " + NumberItem(out) + "  Messages In: " +
         NumberItem(in) + "\r\n";
}

// The rotation's report after the totals.
inline std::string TrimmedLine(const Settings& s) {
  return "\r\nTrimmed " + Upper(s.log_file) + " to " + NumberItem(s.keep_days) + " days in length\r\n";
}

// The console lines of the three bulletin phases: a version is written
// unless its file name begins with NUL in any case.
inline std::string BulletinLines(const Settings& s) {
  const auto version = [](const std::string& file, const std::string& done,
                          const std::string& left_out) {
    return Upper(file).substr(0, 3) == "NUL" ? left_out : done;
  };
  const auto phase = [&](const std::string& label, const std::string& ansi,
                         const std::string& ansi_done, const std::string& ascii) {
    return "\r\n" + label + version(ansi, ansi_done, "   No ANSI  ") +
           version(ascii, " ASCII Done ", "  No ASCII  ") + "\r\n";
  };
  return phase("Printing Bulletins             ", s.summary_ansi_file, "  ANSI Done ",
               s.summary_ascii_file) +
         phase("Printing Last Transfer files   ", s.last_ansi_file, "  ANSI Done ",
               s.last_ascii_file) +
         phase("Printing Usage Graphs          ", s.graph_ansi_file, "  ANSI Done  ",
               s.graph_ascii_file);
}

inline const std::string kDone = "\r\n  *** XFERSUM DONE! ***\r\n";

// The whole console of a run of `s` that ends with the done line, in the
// default colours unless `colours` says otherwise; `after_totals` is what
// the rotation reports (TrimmedLine, or a refusal).
inline std::string CompleteRun(const Settings& s, std::int64_t conferences, std::int64_t out,
                               std::int64_t in, const std::string& after_totals = "",
                               const std::string& colours = kDefaultColours) {
  return Banner(s) + colours + ConferenceLines(s, conferences) + ScanLines(s, out, in) +
         after_totals + BulletinLines(s) + kDone;
}

// The stop report's line of a run-time error message, as a regular
// expression: the address is any four and four hexadecimal digits.
inline std::string StopLine(const std::string& message) {
  return message + " in line No line number in module XFERSUM  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

// The error trap's report of error `number`, then the stop report of
// "STOP", as a regular expression.
inline std::string FatalReport(int number) {
  return "Unrecoverable program error--" + NumberItem(number) +
         "\r\n  Closing all open files and \r\n  halting program execution\r\n\r\n\r\n" +
         StopLine("STOP");
}

// `text` with every character a regular expression gives a meaning to
// escaped, so that it matches itself.
inline std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The lines of a text whose lines end in LF (the texts of --check, --help
// and usage errors).
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Whether one of those lines is `line`, whole.
inline bool HasLine(const std::string& report, const std::string& line) {
  for (const std::string& l : SplitLines(report)) {
    if (l == line) return true;
  }
  return false;
}

}  // namespace xfersum::testing
