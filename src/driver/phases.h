// The phase table. Each phase is a function of its own subsystem that
// takes only what it needs (the writer, the reader, the settings it uses,
// the tables it reads or fills) and is declared in that subsystem's
// header; no subsystem knows the program state. Each step here adapts one
// phase to the program state: it hands the phase the parts of the state
// and stores what the phase gives back. The driver runs the steps in the
// order of the table.
#pragma once

#include <array>

#include "log/log_trimming.h"
#include "log/transfer_log_scanner.h"

namespace xfersum {

struct ProgramState;

using PhaseStep = void (*)(ProgramState&);

// The parts of the program state the log copy and the rotation work on,
// and the scan.
LogTrimming TrimmingOf(ProgramState& state);
LogScan ScanOf(ProgramState& state, const LogTrimming& trimming);

// Step 1, the colour decision: the colour file step when use_colour_file
// is "Y", else the default colour step.
void ColourDecisionStep(ProgramState& state);
// The built-in scheme; its text follows "file not found" on the same line
// after the error trap's fallback (use_colour_file "B").
void DefaultColourStep(ProgramState& state);
// Arms the error trap, then opens the colour file marked as the one
// opening whose "File not found" the trap turns into the default colours,
// then reads it.
void ColourFileStep(ProgramState& state);

// Steps 2 to 9.
void CalendarStep(ProgramState& state);
void CountConferencesStep(ProgramState& state);
void ConferenceNamesStep(ProgramState& state);
void LogScanStep(ProgramState& state);
void LastTransferStep(ProgramState& state);
void SummaryBulletinStep(ProgramState& state);
void LastTransferBulletinStep(ProgramState& state);
void UsageGraphBulletinStep(ProgramState& state);

inline constexpr std::array<PhaseStep, 8> RemainingSteps = {
    CalendarStep,     CountConferencesStep, ConferenceNamesStep,      LogScanStep,
    LastTransferStep, SummaryBulletinStep,  LastTransferBulletinStep, UsageGraphBulletinStep,
};

}  // namespace xfersum
