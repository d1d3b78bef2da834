// The sixteen positional settings of "xfersum.cfg" and the settings phase.
#pragma once

#include <cstdint>
#include <string>

namespace xfersum {

struct ProgramState;

struct Settings {
  std::string title;               // 1
  std::string board_name;          // 2
  std::string network_name;        // 3
  std::string status_file;         // 4
  std::string conference_file;     // 5
  std::string log_file;            // 6
  std::string summary_ansi_file;   // 7
  std::string summary_ascii_file;  // 8
  std::string last_ansi_file;      // 9
  std::string last_ascii_file;     // 10
  std::string graph_ansi_file;     // 11
  std::string graph_ascii_file;    // 12
  std::int16_t keep_days = 0;      // 13
  std::string old_log_name;        // 14
  std::string use_colour_file;     // 15 (cut to one upper-cased byte by the driver)
  std::string colour_file;         // 16
};

inline constexpr const char* SettingsFileName = "xfersum.cfg";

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
