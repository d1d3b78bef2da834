// The one program-wide state record. The driver's phase table (phases.h)
// hands each phase the parts of it that the phase reads and stores what
// the phase fills, for the phases after it, which only read it.
#pragma once

#include <string>

#include "base/settings.h"
#include "bulletin/startup_strings.h"
#include "calendar/calendar.h"
#include "colour/colour_scheme.h"
#include "log/conference_table.h"
#include "log/last_transfer.h"
#include "log/log_trimming.h"
#include "log/traffic_totals.h"
#include "platform/host.h"
#include "text/channels.h"
#include "text/field_reader.h"
#include "text/formatted_writer.h"

namespace xfersum {

struct ProgramState {
  explicit ProgramState(Host& h)
      : host(h), channels(h.files), reader(channels), writer(channels, h.console) {}

  Host& host;
  Channels channels;
  FieldReader reader;
  FormattedWriter writer;

  // Run control.
  StartupStrings strings;
  Settings settings;
  std::string TitlePad;
  std::string BoardNamePad;
  bool error_trap_armed = false;
  // The step of the run going on: 0 start-up and settings, 1 the colours,
  // 2 to 9 the later steps of the phase table (for the stop report).
  int current_step = 0;
  // Set by the colour file step while it opens the colour file: a 53 then
  // is the one error the trap turns into the default colours.
  bool opening_colour_file = false;
  // Threads that count the log's blocks ahead; -1: as the host's cores
  // allow.
  int counting_threads = -1;

  // Filled by the phases, in phase order.
  ColourScheme colours;
  Calendar calendar;
  ConferenceTable conferences;
  TrafficTotals totals;
  bool copying = false;  // the log copy has started (log trimming)
  LogCopy log_copy;
  bool log_not_trimmed = false;  // a "Log not trimmed" line was shown
  LastTransfer last_transfer;
};

}  // namespace xfersum
