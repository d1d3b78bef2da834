// What the three bulletin phases share: what every bulletin is made from,
// the name test that leaves a version out, and the phase's console line.
// Every bulletin is written on channel 1, one file at a time, opened just
// before it is written and closed right after.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "bulletin/startup_strings.h"
#include "colour/colour_scheme.h"
#include "text/formatted_writer.h"

namespace xfersum {

inline constexpr int BulletinChannel = 1;

// What every bulletin is made from besides the counts: the settings (its
// file names, the board's title and name), the fixed strings, the colour
// scheme and the blanks that centre the title and the board name.
struct BulletinSetup {
  const Settings& settings;
  const StartupStrings& strings;
  const ColourScheme& colours;
  const std::string& title_pad;
  const std::string& board_name_pad;
};

// The console texts after one version, and whether the console line ends
// with them (it does after the plain version, the phase's last).
struct VersionReport {
  std::string_view done;
  std::string_view skipped;
  ItemEnd end;
};
inline constexpr VersionReport AnsiVersionReport{"  ANSI Done ", "   No ANSI  ", ItemEnd::KeepLine};
// The graph phase writes two blanks after its ANSI text.
inline constexpr VersionReport GraphAnsiVersionReport{"  ANSI Done  ", "   No ANSI  ",
                                                      ItemEnd::KeepLine};
inline constexpr VersionReport PlainVersionReport{" ASCII Done ", "  No ASCII  ", ItemEnd::EndLine};

// The start of the phase's console line: a line end, then the label.
void BeginBulletinReport(FormattedWriter& out, std::string_view label);

// One version of a bulletin: unless its name is skipped, opens the file on
// the bulletin channel (an existing file is replaced), runs `write_lines`,
// closes the channel and shows report.done; a skipped name shows
// report.skipped and opens nothing. A failure leaves the channel open for
// the stop report to close.
void WriteBulletinVersion(FormattedWriter& out, const std::string& file_name,
                          const VersionReport& report, const std::function<void()>& write_lines);

// One line given as one text: a PutText with EndLine on the bulletin channel.
void BulletinLine(FormattedWriter& out, std::string_view text);

}  // namespace xfersum
