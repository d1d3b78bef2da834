// Code page 437, the character set of the DOS console the program was made
// for: the characters its bytes 128 to 255 stand for.
#pragma once

namespace xfersum {

// The Unicode code point of a code page 437 byte; a byte below 128 is
// itself.
char16_t Cp437ToUnicode(unsigned char byte);

}  // namespace xfersum
