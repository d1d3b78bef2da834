// The colour sequence of one pair of colour words, as the colour scheme
// stores it in a slot.
#pragma once

#include <string>
#include <string_view>

namespace xfersum {

// ESC "[" attribute ";" foreground ";" background "m", always 10 bytes.
// Both words are upper-cased (a to z only). A foreground word beginning
// with H, F or I gives the attribute 1 (bold), 5 (blinking) or 7 (reverse)
// and is looked up without that letter; any other first character gives 0.
// Only that one character is examined. The remaining foreground word and
// the whole background word are looked up as whole words among BLACK, RED,
// GREEN, YELLOW, BLUE, MAGENTA, CYAN and WHITE (codes 30 to 37, 40 to 47);
// any other word, the empty one included, gives 37 (white) for the
// foreground and 40 (black) for the background.
std::string AnsiColourCode(std::string_view foreground, std::string_view background);

}  // namespace xfersum
