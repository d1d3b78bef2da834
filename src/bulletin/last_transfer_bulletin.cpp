// The last transfer bulletin: a box that names the last successful
// transfer and gives today's totals of received and sent messages. The
// ANSI version is a block of colour 79 columns wide; the plain version has
// the same lines without the box.
#include "bulletin/last_transfer_bulletin.h"

#include <cstdint>
#include <string>

#include "text/text_functions.h"

namespace xfersum {
namespace {

// Today's totals: category 8 is today's IN, 7 today's OUT.
std::int32_t ReceivedToday(const TrafficTotals& totals) { return totals.CategoryTotals[8]; }
std::int32_t SentToday(const TrafficTotals& totals) { return totals.CategoryTotals[7]; }

// A count line of the box: the label and the count in their colours, then
// the frame colour to column 79. A count's text has at most 11 bytes, so
// the filling blanks are never negative.
std::string CountLine(const BulletinSetup& setup, ColourSlot label_colour, const std::string& label,
                      ColourSlot count_colour, const std::string& count_text) {
  const StartupStrings& s = setup.strings;
  const ColourScheme& c = setup.colours;
  const std::string& frame = c[LastTransferFrame];
  return frame + s.GraphIndent + c[label_colour] + label + c[count_colour] + count_text +
         s.AnsiReset + frame + Spaces(26 - Length(count_text)) + s.AnsiReset;
}

void WriteAnsiLines(FormattedWriter& w, const BulletinSetup& setup, const LastTransfer& last,
                    const TrafficTotals& totals) {
  const StartupStrings& s = setup.strings;
  const ColourScheme& c = setup.colours;
  const std::string coloured_rule = c[LastTransferRule] + s.SummaryTemplates[1];
  // Used bare and followed by the reset, as the box needs.
  const std::string frame_line = c[LastTransferFrame] + Spaces(79);
  const std::string received_text = NumberText(ReceivedToday(totals));
  const std::string sent_text = NumberText(SentToday(totals));

  BulletinLine(w, s.AnsiClearScreen);
  BulletinLine(w, "");
  BulletinLine(w, coloured_rule + s.AnsiReset);
  BulletinLine(w, frame_line);
  BulletinLine(w, frame_line + s.AnsiReset);
  const std::int64_t filling = 79 - (Length(last.LastTransferPad) + Length(last.LastTransferLine));
  BulletinLine(w, c[LastTransferFrame] + last.LastTransferPad + s.AnsiReset + c[LastTransferText] +
                      last.LastTransferLine + s.AnsiReset + c[LastTransferFrame] + Spaces(filling) +
                      s.AnsiReset);
  BulletinLine(w, frame_line);
  BulletinLine(w, CountLine(setup, ReceivedLabel, s.ReceivedLabelText, ReceivedCount, received_text));
  BulletinLine(w, frame_line);
  BulletinLine(w, CountLine(setup, SentLabel, s.SentLabelText, SentCount, sent_text));
  BulletinLine(w, frame_line);
  BulletinLine(w, frame_line + s.AnsiReset);
  BulletinLine(w, coloured_rule + s.AnsiReset);
  BulletinLine(w, "");
}

// A count line of the plain version: the label, then the count as an
// integer item, which brings its closing blank.
void PlainCountLine(FormattedWriter& w, const StartupStrings& s, const std::string& label,
                    std::int32_t count) {
  w.BeginStatement(BulletinChannel);
  w.PutText(s.GraphIndent + label, ItemEnd::KeepLine);
  w.PutInteger(count, ItemEnd::EndLine);
}

void WritePlainLines(FormattedWriter& w, const BulletinSetup& setup, const LastTransfer& last,
                     const TrafficTotals& totals) {
  const StartupStrings& s = setup.strings;
  BulletinLine(w, "");
  BulletinLine(w, s.SummaryTemplates[1]);
  BulletinLine(w, "");
  BulletinLine(w, "");
  BulletinLine(w, last.LastTransferPad + last.LastTransferLine);
  BulletinLine(w, "");
  PlainCountLine(w, s, s.ReceivedLabelText, ReceivedToday(totals));
  BulletinLine(w, "");
  PlainCountLine(w, s, s.SentLabelText, SentToday(totals));
  BulletinLine(w, "");
  BulletinLine(w, "");
  BulletinLine(w, s.SummaryTemplates[1]);
  BulletinLine(w, "");
}

}  // namespace

void LastTransferBulletin(FormattedWriter& out, const BulletinSetup& setup, const LastTransfer& last,
                          const TrafficTotals& totals) {
  BeginBulletinReport(out, "Printing Last Transfer files   ");
  WriteBulletinVersion(out, setup.settings.last_ansi_file, AnsiVersionReport,
                       [&] { WriteAnsiLines(out, setup, last, totals); });
  WriteBulletinVersion(out, setup.settings.last_ascii_file, PlainVersionReport,
                       [&] { WritePlainLines(out, setup, last, totals); });
}

}  // namespace xfersum
