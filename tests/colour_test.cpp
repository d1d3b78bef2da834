// Colour words to colour sequences, and the default colour words of the 32
// slots.
#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "colour/ansi_colour_code.h"
#include "colour/colour_scheme.h"
#include "colour/default_colours.h"

namespace xfersum {
namespace {

// Checks three lookups: a pair of colour words to an escape sequence, the colour setting to its
// source, and each slot's default words to their sequence. Sequence wraps the attribute,
// foreground and background numbers in the escape characters, so the tables list only the part
// that varies. One loop runs through each table, and the failure text tells which row broke.
std::string Sequence(const std::string& parameters) { return "\x1b[" + parameters + "m"; }

TEST(AnsiColourCode, TurnsColourWordsIntoSequences) {
  struct Case {
    const char* name;
    std::string foreground;
    std::string background;
    std::string parameters;
  };
  // One leading h, f or i sets the attribute to 1, 5 or 7, and the rest must be a colour name or
  // 37 is used: hhred loses one h, and hred is no name, giving 1;37. The background takes no
  // prefix and falls back to 40. The e9 literal is split because the hex escape would take the
  // following d as another digit.
  const Case cases[] = {
      {"plain", "red", "white", "0;31;47"},
      {"h is bold", "hwhite", "blue", "1;37;44"},
      {"f is blinking", "fwhite", "red", "5;37;41"},
      {"i is reverse, any case", "iblue", "Black", "7;34;40"},
      {"lower case", "hyellow", "cyan", "1;33;46"},
      {"mixed case", "HYellow", "cyan", "1;33;46"},
      {"upper case", "HYELLOW", "CYAN", "1;33;46"},
      {"every name as foreground and background", "green", "magenta", "0;32;45"},
      {"yellow on green", "yellow", "green", "0;33;42"},
      {"no colour names", "purple", "pink", "0;37;40"},
      {"prefix on no colour name", "hpurple", "pink", "1;37;40"},
      {"no prefix on the background", "black", "hred", "0;30;40"},
      {"only one prefix letter examined", "hhred", "green", "1;37;42"},
      {"prefix letter alone", "h", "", "1;37;40"},
      {"both empty", "", "", "0;37;40"},
      {"blank before", " red", " white", "0;37;40"},
      {"blank after", "red ", "white ", "0;37;40"},
      {"tab after", "red\t", "blue", "0;37;44"},
      {"only a to z upper-cased", "r\xe9" "d", "blue", "0;37;44"},
  };
  for (const Case& c : cases) {
    const std::string code = AnsiColourCode(c.foreground, c.background);
    EXPECT_EQ(code, Sequence(c.parameters)) << "case: " << c.name;
    // Escape, bracket, one attribute digit, two two-digit colours, two semicolons and the final m
    // make 10 bytes, even when neither word is known.
    EXPECT_EQ(code.size(), 10u) << "case: " << c.name;
  }
}

// The colour source is the first byte of the setting, in either case
// (of the letters a to z only: 0xD9 is no "Y").
TEST(ColourSource, IsChosenByTheSettingsFirstByte) {
  // A leading blank is not skipped, so " Y" gives the defaults. 0xD9 with its top bit cleared is
  // 0x59, the letter Y, so a seven-bit comparison would choose the colour file.
  const struct {
    const char* setting;
    ColourSource expected;
  } cases[] = {
      {"Y", ColourSource::ColourFile},  {"yes", ColourSource::ColourFile},
      {"B", ColourSource::DefaultsOnTheSameLine}, {"b", ColourSource::DefaultsOnTheSameLine},
      {"N", ColourSource::Defaults},    {"", ColourSource::Defaults},
      {" Y", ColourSource::Defaults},   {"\xd9", ColourSource::Defaults},
  };
  for (const auto& c : cases) EXPECT_EQ(ColourSourceOf(c.setting), c.expected) << "case: \"" << c.setting << "\"";
}

TEST(DefaultColours, GiveTheDefaultSequenceOfEachSlot) {
  // Attribute, foreground and background of each slot's default sequence.
  const char* const parameters[33] = {
      nullptr,
      "0;31;47", "1;37;47", "0;33;47", "0;34;47", "0;35;47", "1;33;44", "1;37;45", "1;31;44",
      "1;33;41", "1;33;45", "0;34;46", "5;37;41", "0;34;47", "0;30;47", "0;34;47", "0;34;47",
      "1;37;44", "0;31;47", "0;35;47", "0;31;47", "0;34;47", "1;31;41", "1;31;41", "0;34;46",
      "0;31;47", "0;34;46", "1;31;44", "1;37;42", "0;30;43", "1;33;46", "0;34;46", "0;32;44",
  };
  const auto& colours = DefaultColours();
  // Slots count from 1, so entry 0 is a null pointer the loop must not reach, and GraphOutBar must
  // not pass 32, the last index of parameters.
  for (int slot = SummaryTopRule; slot <= GraphOutBar; ++slot) {
    EXPECT_EQ(AnsiColourCode(colours[slot].foreground, colours[slot].background),
              Sequence(parameters[slot]))
        << "case: slot " << slot;
  }
}

}  // namespace
}  // namespace xfersum
