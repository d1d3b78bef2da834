// The fixed strings of the bulletins. The templates are laid out for 79
// columns; the field widths here decide the bulletins' columns.
#include "bulletin/startup_strings.h"

namespace xfersum {

// Builds the rules, headings, row templates and labels the three bulletins write; templates 7 to 9
// together form a conference row, 10 to 12 the totals row.
StartupStrings BuildStartupStrings() {
  StartupStrings s;
  // Set first, since the next two sequences start with it.
  s.CSI = "\x1b[";
  s.AnsiClearScreen = s.CSI + "2J";
  s.AnsiReset = s.CSI + "0m";

  const std::string date_field = "\\      \\";     // a string field of width 8
  const std::string name_field = "\\          \\";  // a string field of width 12
  s.SummaryTemplates[1] = std::string(79, '=');
  s.SummaryTemplates[2] =
      std::string(24, ' ') + "SUMMARY OF TRANSFERRED MESSAGES" + std::string(24, ' ');
  s.SummaryTemplates[3] = std::string(79, '-');
  s.SummaryTemplates[4] = "Conference" + std::string(6, ' ') + date_field + std::string(5, ' ') +
                          date_field + std::string(5, ' ') + date_field + std::string(5, ' ') +
                          date_field + "  || 4 DAY TOTAL";
  s.SummaryTemplates[5] = std::string(16, ' ') + "OUT  IN" + std::string(6, ' ') + "OUT  IN" +
                          std::string(6, ' ') + "OUT  IN" + std::string(6, ' ') + "OUT  IN" +
                          std::string(3, ' ') + "||" + std::string(3, ' ') + "OUT  IN  ";
  s.SummaryTemplates[6] = std::string(79, '-');
  s.SummaryTemplates[7] = name_field;
  s.SummaryTemplates[8] = "|  #### ####  | #### ####  | #### ####  | #### ####  |";
  // Ends the row at column 79: 12 for the name, 54 for the four days, 13 here.
  s.SummaryTemplates[9] = "| ####  #### ";
  s.SummaryTemplates[10] = s.SummaryTemplates[7];
  s.SummaryTemplates[11] = s.SummaryTemplates[8];
  // The second field holds five digits; one blank fewer before it keeps the width at 13.
  s.SummaryTemplates[12] = "| #### ##### ";
  // Both labels are 31 bytes, so after the indent of 22 they leave the 26 columns that the ANSI
  // count line fills.
  s.ReceivedLabelText = "Daily total messages received: ";
  s.SentLabelText = "Daily total messages sent    : ";
  s.GraphIndent = std::string(22, ' ');
  s.GraphTitleLine = std::string(26, ' ') + "Message Transfer Graph for" + std::string(27, ' ');
  s.PercentTemplate = "###.#% ";
  return s;
}

}  // namespace xfersum
