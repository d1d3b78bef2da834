// The colour phases: the built-in scheme, or the 32 records of the colour
// file.
#include "colour/colour_scheme.h"

#include "colour/ansi_colour_code.h"
#include "colour/default_colours.h"
#include "text/channels.h"
#include "text/field_reader.h"
#include "text/formatted_writer.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

// Fills the 32 slots of a ColourScheme with finished escape sequences and tells the console where
// they come from. The words come from the built-in table or from the colour file, and both ways
// pass each pair through AnsiColourCode. OpenColourFile has to succeed before ColourFilePhase is
// called, because the second reads from this channel without opening it and closes it at the end.
constexpr int ColourChannel = 1;

}  // namespace

void DefaultColourPhase(FormattedWriter& out, DefaultColoursLine line, ColourScheme& colours) {
  if (line == DefaultColoursLine::OwnLine) out.ConsoleLineEnd();
  out.ConsoleText("Using default colors", ItemEnd::EndLine);
  const auto& defaults = DefaultColours();
  for (int slot = SummaryTopRule; slot <= GraphOutBar; ++slot) {
    colours.slots[slot] = AnsiColourCode(defaults[slot].foreground, defaults[slot].background);
  }
}

void OpenColourFile(FieldReader& in, const std::string& name) { in.OpenForReading(name, ColourChannel); }

void ColourFilePhase(FieldReader& in, Channels& channels, FormattedWriter& out,
                     const std::string& name, ColourScheme& colours) {
  out.ConsoleLineEnd();
  out.ConsoleText("Retrieving data from ", ItemEnd::KeepLine);
  out.ConsoleText(UpperCase(name), ItemEnd::KeepLine);
  out.ConsoleText("   ", ItemEnd::KeepLine);
  for (int slot = SummaryTopRule; slot <= GraphOutBar; ++slot) {
    // Two statements rather than two calls inside the argument list, whose order of evaluation C++
    // leaves open; the foreground record comes first.
    const std::string foreground = in.ReadText(ColourChannel);
    const std::string background = in.ReadText(ColourChannel);
    colours.slots[slot] = AnsiColourCode(foreground, background);
  }
  channels.CloseChannel(ColourChannel);
  out.ConsoleText(" Done ", ItemEnd::EndLine);
}

}  // namespace xfersum
