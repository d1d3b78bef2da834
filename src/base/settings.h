// The sixteen positional settings of the run, as the driver reads them
// from the settings file (driver/settings.h). Every part of the run that
// depends on a setting takes it from this record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xfersum {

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

// The settings file, in the directory the run starts in.
inline constexpr const char* SettingsFileName = "xfersum.cfg";

// Where a run takes its colours from, by the first byte of the
// use_colour_file setting in either case: "Y" the colour file; "B" the
// built-in scheme with its text on the line before (as after a missing
// colour file); anything else the built-in scheme.
enum class ColourSource { ColourFile, DefaultsOnTheSameLine, Defaults };
inline ColourSource ColourSourceOf(std::string_view use_colour_file) {
  const char first = use_colour_file.empty() ? ' ' : use_colour_file[0];
  if (first == 'Y' || first == 'y') return ColourSource::ColourFile;
  if (first == 'B' || first == 'b') return ColourSource::DefaultsOnTheSameLine;
  return ColourSource::Defaults;
}

}  // namespace xfersum
