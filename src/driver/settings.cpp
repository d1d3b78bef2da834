// The settings phase: sixteen positional fields, one read each.
#include "driver/settings.h"

#include "driver/program_state.h"
#include "text/text_functions.h"

namespace xfersum {

// An 11-byte text gets 39 - 5 = 34 blanks; 78 and 79 bytes both get none, and 80 gives -1, which
// Spaces refuses.
std::string CentringPad(const std::string& text) { return Spaces(39 - Length(text) / 2); }

void ReadSettings(ProgramState& state) {
  FieldReader& in = state.reader;
  Settings& s = state.settings;
  constexpr int channel = 1;
  in.OpenForReading(SettingsFileName, channel);
  // Fields have no names in the file, so the order of these reads is its format; SettingFields in
  // settings_check.cpp must keep the same order.
  s.title = in.ReadText(channel);
  s.board_name = in.ReadText(channel);
  s.network_name = in.ReadText(channel);
  s.status_file = in.ReadText(channel);
  s.conference_file = in.ReadText(channel);
  s.log_file = in.ReadText(channel);
  s.summary_ansi_file = in.ReadText(channel);
  s.summary_ascii_file = in.ReadText(channel);
  s.last_ansi_file = in.ReadText(channel);
  s.last_ascii_file = in.ReadText(channel);
  s.graph_ansi_file = in.ReadText(channel);
  s.graph_ascii_file = in.ReadText(channel);
  s.keep_days = in.ReadInteger(channel);
  s.old_log_name = in.ReadText(channel);
  s.use_colour_file = in.ReadText(channel);
  s.colour_file = in.ReadText(channel);
  // Reached only when every read succeeds; after an error the caller closes the channel, as
  // SettingsSection does.
  state.channels.CloseChannel(channel);

  // Runs last, so an overlong heading raises its error with all settings already stored, and the
  // report can still list them.
  state.TitlePad = CentringPad(s.title);
  state.BoardNamePad = CentringPad(s.board_name);
}

}  // namespace xfersum
