// The last transfer bulletin: a box that names the last successful
// transfer and gives today's totals of received and sent messages. The
// ANSI version is a block of colour 79 columns wide; the plain version has
// the same lines without the box.
#include <cstdint>
#include <string>

#include "bulletin/bulletin_common.h"
#include "driver/phases.h"
#include "driver/program_state.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

// Today's totals: category 8 is today's IN, 7 today's OUT.
std::int32_t ReceivedToday(const ProgramState& state) { return state.totals.CategoryTotals[8]; }
std::int32_t SentToday(const ProgramState& state) { return state.totals.CategoryTotals[7]; }

// A count line of the box: the label and the count in their colours, then
// the frame colour to column 79. A count's text has at most 11 bytes, so
// the filling blanks are never negative.
std::string CountLine(const ProgramState& state, ColourSlot label_colour, const std::string& label,
                      ColourSlot count_colour, const std::string& count_text) {
  const StartupStrings& s = state.strings;
  const std::string& frame = state.colours[LastTransferFrame];
  return frame + s.GraphIndent + state.colours[label_colour] + label +
         state.colours[count_colour] + count_text + s.AnsiReset + frame +
         Spaces(26 - Length(count_text)) + s.AnsiReset;
}

void WriteAnsiLines(ProgramState& state) {
  const StartupStrings& s = state.strings;
  const LastTransfer& last = state.last_transfer;
  const std::string coloured_rule = state.colours[LastTransferRule] + s.SummaryTemplates[1];
  // Used bare and followed by the reset, as the box needs.
  const std::string frame_line = state.colours[LastTransferFrame] + Spaces(79);
  const std::string received_text = NumberText(ReceivedToday(state));
  const std::string sent_text = NumberText(SentToday(state));

  BulletinLine(state, s.AnsiClearScreen);
  BulletinLine(state, "");
  BulletinLine(state, coloured_rule + s.AnsiReset);
  BulletinLine(state, frame_line);
  BulletinLine(state, frame_line + s.AnsiReset);
  const std::int64_t filling = 79 - (Length(last.LastTransferPad) + Length(last.LastTransferLine));
  BulletinLine(state, state.colours[LastTransferFrame] + last.LastTransferPad + s.AnsiReset +
                          state.colours[LastTransferText] + last.LastTransferLine + s.AnsiReset +
                          state.colours[LastTransferFrame] + Spaces(filling) + s.AnsiReset);
  BulletinLine(state, frame_line);
  BulletinLine(state, CountLine(state, ReceivedLabel, s.ReceivedLabelText, ReceivedCount,
                                received_text));
  BulletinLine(state, frame_line);
  BulletinLine(state, CountLine(state, SentLabel, s.SentLabelText, SentCount, sent_text));
  BulletinLine(state, frame_line);
  BulletinLine(state, frame_line + s.AnsiReset);
  BulletinLine(state, coloured_rule + s.AnsiReset);
  BulletinLine(state, "");
}

// A count line of the plain version: the label, then the count as an
// integer item, which brings its closing blank.
void PlainCountLine(ProgramState& state, const std::string& label, std::int32_t count) {
  FormattedWriter& w = state.writer;
  w.BeginStatement(BulletinChannel);
  w.PutText(state.strings.GraphIndent + label, ItemEnd::KeepLine);
  w.PutInteger(count, ItemEnd::EndLine);
}

void WritePlainLines(ProgramState& state) {
  const StartupStrings& s = state.strings;
  BulletinLine(state, "");
  BulletinLine(state, s.SummaryTemplates[1]);
  BulletinLine(state, "");
  BulletinLine(state, "");
  BulletinLine(state, state.last_transfer.LastTransferPad + state.last_transfer.LastTransferLine);
  BulletinLine(state, "");
  PlainCountLine(state, s.ReceivedLabelText, ReceivedToday(state));
  BulletinLine(state, "");
  PlainCountLine(state, s.SentLabelText, SentToday(state));
  BulletinLine(state, "");
  BulletinLine(state, "");
  BulletinLine(state, s.SummaryTemplates[1]);
  BulletinLine(state, "");
}

}  // namespace

void LastTransferBulletin(ProgramState& state) {
  BeginBulletinReport(state, "Printing Last Transfer files   ");
  WriteBulletinVersion(state, state.settings.last_ansi_file, AnsiVersionReport,
                       [&] { WriteAnsiLines(state); });
  WriteBulletinVersion(state, state.settings.last_ascii_file, PlainVersionReport,
                       [&] { WritePlainLines(state); });
}

}  // namespace xfersum
