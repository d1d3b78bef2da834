// The program's version and its authors' credit, the one place that holds
// them: the banner, --version and --check show them, and the build takes
// its project version from this file.
#pragma once

namespace xfersum {

inline constexpr const char* ProgramVersion = "1.32";
inline constexpr const char* AuthorsCredit = "the XFERSUM authors";

}  // namespace xfersum
