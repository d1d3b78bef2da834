// The settings phase: the sixteen positional settings (base/settings.h)
// read from "xfersum.cfg".
#pragma once

#include <string>

#include "base/settings.h"

namespace xfersum {

struct ProgramState;

// The settings phase reads sixteen fields, each with one read; the
// thirteenth, keep_days, as an integer.
inline constexpr int SettingCount = 16;
inline constexpr int KeepDaysPosition = 13;

// Reads "xfersum.cfg" on channel 1 into state.settings and builds
// state.TitlePad and state.BoardNamePad. Writes nothing on the console.
void ReadSettings(ProgramState& state);

// The blanks that centre a text in a 79-column line: 39 - floor(len / 2);
// error 5 for a text of 80 bytes or more.
std::string CentringPad(const std::string& text);

}  // namespace xfersum
