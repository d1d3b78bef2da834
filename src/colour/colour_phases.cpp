// The colour phases: the built-in scheme, or the 32 records of the colour
// file. The colour file phase arms the error trap before anything else, so
// that a missing colour file falls back to the built-in scheme.
#include "colour/ansi_colour_code.h"
#include "colour/colour_scheme.h"
#include "colour/default_colours.h"
#include "driver/program_state.h"
#include "text/text_functions.h"

namespace xfersum {

ColourSource ColourSourceOf(std::string_view use_colour_file) {
  const std::string letter = LeftPart(UpperCase(use_colour_file), 1);
  if (letter == "Y") return ColourSource::ColourFile;
  if (letter == "B") return ColourSource::DefaultsOnTheSameLine;
  return ColourSource::Defaults;
}

void DefaultColourPhase(ProgramState& state) {
  // After the fallback ("B") the text follows "file not found" on its line.
  if (ColourSourceOf(state.settings.use_colour_file) != ColourSource::DefaultsOnTheSameLine) {
    state.writer.ConsoleLineEnd();
  }
  state.writer.ConsoleText("Using default colors", ItemEnd::EndLine);
  const auto& defaults = DefaultColours();
  for (int slot = SummaryTopRule; slot <= GraphOutBar; ++slot) {
    state.colours.slots[slot] = AnsiColourCode(defaults[slot].foreground, defaults[slot].background);
  }
}

void ColourFilePhase(ProgramState& state) {
  state.error_trap_armed = true;
  constexpr int channel = 1;
  const std::string& name = state.settings.colour_file;
  state.opening_colour_file = true;
  state.reader.OpenForReading(name, channel);
  state.opening_colour_file = false;

  FormattedWriter& out = state.writer;
  out.ConsoleLineEnd();
  out.ConsoleText("Retrieving data from ", ItemEnd::KeepLine);
  out.ConsoleText(UpperCase(name), ItemEnd::KeepLine);
  out.ConsoleText("   ", ItemEnd::KeepLine);
  for (int slot = SummaryTopRule; slot <= GraphOutBar; ++slot) {
    const std::string foreground = state.reader.ReadText(channel);
    const std::string background = state.reader.ReadText(channel);
    state.colours.slots[slot] = AnsiColourCode(foreground, background);
  }
  state.channels.CloseChannel(channel);
  out.ConsoleText(" Done ", ItemEnd::EndLine);
}

}  // namespace xfersum
