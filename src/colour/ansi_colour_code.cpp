// Colour words to Select Graphic Rendition sequences. Every sequence sets
// the attribute first, and "0" switches all attributes off, so each one
// sets the whole rendition on its own.
#include "colour/ansi_colour_code.h"

#include <array>

#include "text/text_functions.h"

namespace xfersum {
namespace {

// The same two bytes as the start-up string CSI.
constexpr std::string_view ControlSequenceIntroducer = "\x1b[";

struct ColourName {
  std::string_view name;
  std::string_view foreground;
  std::string_view background;
};

constexpr std::array<ColourName, 8> ColourNames{{
    {"BLACK", "30", "40"},
    {"RED", "31", "41"},
    {"GREEN", "32", "42"},
    {"YELLOW", "33", "43"},
    {"BLUE", "34", "44"},
    {"MAGENTA", "35", "45"},
    {"CYAN", "36", "46"},
    {"WHITE", "37", "47"},
}};

const ColourName* FindColour(std::string_view word) {
  for (const ColourName& colour : ColourNames) {
    if (colour.name == word) return &colour;
  }
  return nullptr;
}

}  // namespace

std::string AnsiColourCode(std::string_view foreground, std::string_view background) {
  const std::string upper_foreground = UpperCase(foreground);
  const std::string upper_background = UpperCase(background);

  std::string_view word = upper_foreground;
  std::string_view attribute = "0";
  if (!word.empty()) {
    switch (word.front()) {
      case 'H': attribute = "1"; break;
      case 'F': attribute = "5"; break;
      case 'I': attribute = "7"; break;
      default: break;
    }
    if (attribute != "0") word.remove_prefix(1);
  }

  const ColourName* fg = FindColour(word);
  const ColourName* bg = FindColour(upper_background);

  std::string out(ControlSequenceIntroducer);
  out += attribute;
  out += ';';
  out += fg ? fg->foreground : std::string_view("37");
  out += ';';
  out += bg ? bg->background : std::string_view("40");
  out += 'm';
  return out;
}

}  // namespace xfersum
