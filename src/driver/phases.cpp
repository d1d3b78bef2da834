// The steps of the phase table: each hands its phase the parts of the
// program state the phase needs, and stores what the phase gives back.
#include "driver/phases.h"

#include "bulletin/last_transfer_bulletin.h"
#include "bulletin/summary_bulletin.h"
#include "bulletin/usage_graph_bulletin.h"
#include "calendar/calendar.h"
#include "colour/colour_scheme.h"
#include "driver/program_state.h"
#include "log/conference_list.h"
#include "log/last_transfer.h"
#include "log/transfer_log_scanner.h"

namespace xfersum {
namespace {

// Connects the phases to the ProgramState. Each step passes its phase the members it works on, and
// the steps hand results to one another only through that state: the calendar serves the scan and
// the summary, and the conferences and totals serve the bulletins. The step that produces a member
// must therefore run before those that use it. The colour decision stands apart, since the driver
// may call it a second time.
BulletinSetup Setup(const ProgramState& s) {
  return {s.settings, s.strings, s.colours, s.TitlePad, s.BoardNamePad};
}

}  // namespace

void ColourDecisionStep(ProgramState& s) {
  // When the colour file is missing, the driver sets the letter to B and calls this step again; B
  // is not ColourFile, so the second pass takes the defaults.
  if (ColourSourceOf(s.settings.use_colour_file) == ColourSource::ColourFile) {
    ColourFileStep(s);
  } else {
    DefaultColourStep(s);
  }
}

void DefaultColourStep(ProgramState& s) {
  const DefaultColoursLine line =
      ColourSourceOf(s.settings.use_colour_file) == ColourSource::DefaultsOnTheSameLine
          ? DefaultColoursLine::AfterMissingColourFile
          : DefaultColoursLine::OwnLine;
  DefaultColourPhase(s.writer, line, s.colours);
}

void ColourFileStep(ProgramState& s) {
  // Has to come before the open: with the trap unarmed the driver would answer a missing colour
  // file with a stop report.
  s.error_trap_armed = true;
  s.opening_colour_file = true;
  OpenColourFile(s.reader, s.settings.colour_file);
  // From here on a "File not found" is fatal again. When the open throws, this line is passed over
  // and the driver clears the flag itself.
  s.opening_colour_file = false;
  ColourFilePhase(s.reader, s.channels, s.writer, s.settings.colour_file, s.colours);
}

void CalendarStep(ProgramState& s) { s.calendar = TodaysCalendar(s.host.clock, s.settings.keep_days); }

void CountConferencesStep(ProgramState& s) {
  CountConferences(s.writer, s.reader, s.channels, s.settings.conference_file, s.conferences);
}

void ConferenceNamesStep(ProgramState& s) {
  ReadConferenceNames(s.writer, s.reader, s.channels, s.settings.conference_file, s.conferences);
}

// The parts of the state the trimming and the scan work on.
LogTrimming TrimmingOf(ProgramState& s) {
  // The stop report builds this bundle too, possibly before the settings have been read, so it
  // must not rely on any step having run.
  return LogTrimming{s.settings,      s.calendar,      s.channels, s.writer,   s.host.files,
                     s.host.commands, s.host.console, s.copying,  s.log_copy, s.log_not_trimmed};
}

LogScan ScanOf(ProgramState& s, const LogTrimming& trimming) {
  return LogScan{s.settings, s.calendar, s.conferences,     s.totals, s.channels, s.reader, s.writer,
                 s.host.clock, s.host.cores, s.counting_threads, trimming};
}

void LogScanStep(ProgramState& s) {
  const LogTrimming trimming = TrimmingOf(s);
  TransferLogScanner(ScanOf(s, trimming));
}

void LastTransferStep(ProgramState& s) {
  // Stored for LastTransferBulletinStep, which must come later.
  s.last_transfer =
      ReadLastTransfer(s.reader, s.channels, s.settings.status_file, s.settings.network_name);
}

void SummaryBulletinStep(ProgramState& s) {
  SummaryBulletin(s.writer, Setup(s), s.calendar, s.conferences, s.totals);
}

void LastTransferBulletinStep(ProgramState& s) {
  LastTransferBulletin(s.writer, Setup(s), s.last_transfer, s.totals);
}

void UsageGraphBulletinStep(ProgramState& s) {
  UsageGraphBulletin(s.writer, Setup(s), s.conferences, s.totals);
}

}  // namespace xfersum
