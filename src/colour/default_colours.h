// The built-in colour scheme: the foreground and background words of each
// of the 32 colour slots, turned into sequences by AnsiColourCode.
#pragma once

#include <array>

namespace xfersum {

struct DefaultColour {
  const char* foreground;
  const char* background;
};

// Indexed by ColourSlot (1..32); [0] is unused and holds empty words.
const std::array<DefaultColour, 33>& DefaultColours();

}  // namespace xfersum
