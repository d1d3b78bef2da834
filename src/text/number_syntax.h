// The decimal number syntax shared by integer fields and the numeric value
// of a text: an optional sign, digits with an optional point, and an
// optional exponent (E or D, either case, with an optional sign). Bytes of
// the skip set are ignored before and between the number's characters;
// reading stops at the first byte that cannot continue the number.
#pragma once

#include <string_view>

namespace xfersum {

enum class SkipSet {
  BlanksTabsLineEnds,  // blanks, tabs, CR and LF (numeric value of a text)
  TabsLineFeeds,       // tabs and LF, plus leading blanks (integer fields)
};

// The number the text begins with; 0 when it begins with no number. A
// number beyond the range of a double gives an infinity.
double LeadingNumber(std::string_view text, SkipSet skip);

}  // namespace xfersum
