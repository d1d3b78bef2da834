// The driver. Every failure reaches it as a RunError: before the colour
// file phase arms the error trap, the stop report ends the run with the
// error's message; once armed, a missing colour file falls back to the
// default colours and every other error is fatal.
#include "driver/driver.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "base/run_error.h"
#include "driver/phases.h"
#include "driver/program_state.h"
#include "driver/settings.h"
#include "driver/version.h"
#include "log/log_trimming.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

void WriteBanner(ProgramState& state) {
  FormattedWriter& out = state.writer;
  out.ConsoleText(std::string("XFERSUM.EXE v") + ProgramVersion + " by " + AuthorsCredit,
                  ItemEnd::EndLine);
  out.ConsoleText("               Compiled on 07/05/91", ItemEnd::EndLine);
  out.BeginStatement();
  out.PutText("Running on ", ItemEnd::KeepLine);
  out.PutText(state.settings.board_name, ItemEnd::KeepLine);
  out.PutText(" for ", ItemEnd::KeepLine);
  out.PutText(state.settings.network_name, ItemEnd::KeepLine);
  out.PutText(" Network", ItemEnd::EndLine);
}

// Two runs on one board or one log must not meet: from here until it ends
// the run holds the board's directory (the current one) and the log's.
void TakeRunLock(ProgramState& state) {
  state.host.run_lock.Acquire({"", LogDirectory(state.settings.log_file)}, [&state] {
    state.writer.ConsoleText("Waiting for another XFERSUM run", ItemEnd::EndLine);
    state.host.console.Flush();
  });
}

std::string HexWord(unsigned value) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

void StopReport(ProgramState& state, const std::string& message, const RunError& where) {
  FormattedWriter& out = state.writer;
  // The address combines the place that raised the error with the step of
  // the run, so the same shared operation (opening a file, reading a field)
  // shows a different address in each phase that uses it.
  const auto segment = static_cast<unsigned>(where.segment() ^ (state.current_step * 0x1F3Du));
  out.ConsoleRaw("\r\n");
  out.ConsoleRaw(message + " in line No line number in module XFERSUM  at address " +
                 HexWord(segment) + ":" + HexWord(where.offset()));
  out.ConsoleRaw("\r\n");
  // A partial scratch log would keep the room it takes (a full disk stays
  // full for the mailer too): it goes before anything else is let go.
  AbandonScratchLog(TrimmingOf(state));
  state.channels.CloseAllQuietly();
  // The one place a stopped run lets go of the run lock: its files are
  // closed and its partial scratch log gone, while the board is still its
  // own, and the key wait comes after, so that a prompt nobody answers
  // holds up no run.
  state.host.run_lock.Release();
  Console& console = state.host.console;
  if (console.IsInteractive()) {
    out.ConsoleRaw("\r\nHit any key to return to system");
    console.WaitForKey();
    out.ConsoleRaw("\r\n");
  }
  console.Flush();
}

void Start(ProgramState& state) {
  state.conferences.count = 0;
  state.copying = false;
  state.strings = BuildStartupStrings();
  state.writer.ClearScreen();
  ReadSettings(state);
  WriteBanner(state);
  TakeRunLock(state);
  state.settings.use_colour_file = LeftPart(UpperCase(state.settings.use_colour_file), 1);
}

RunOutcome Run(ProgramState& state) {
  bool colours_chosen = false;
  for (;;) {
    try {
      try {
        if (!colours_chosen) {
          state.current_step = 1;
          ColourDecisionStep(state);
          colours_chosen = true;
        }
        state.current_step = 2;
        for (const PhaseStep step : RemainingSteps) {
          step(state);
          ++state.current_step;
        }
        state.writer.ConsoleLineEnd();
        state.writer.ConsoleText("  *** XFERSUM DONE! ***", ItemEnd::EndLine);
        state.channels.CloseAllQuietly();
        state.host.run_lock.Release();
        state.host.console.Flush();
        return state.log_not_trimmed ? RunOutcome::LogNotTrimmed : RunOutcome::Complete;
      } catch (const std::bad_alloc&) {
        throw RunError(error::OutOfMemory);
      } catch (const std::length_error&) {
        throw RunError(error::OutOfMemory);
      }
    } catch (const RunError& e) {
      if (!state.error_trap_armed) {
        StopReport(state, RunErrorMessage(e.number()), e);
        return RunOutcome::Stopped;
      }
      if (e.number() == error::FileNotFound && state.opening_colour_file) {
        state.opening_colour_file = false;
        state.settings.use_colour_file = "B";
        state.writer.ConsoleLineEnd();
        state.writer.ConsoleText(state.settings.colour_file, ItemEnd::KeepLine);
        state.writer.ConsoleText(" file not found  ", ItemEnd::KeepLine);
        continue;  // back to the colour decision, the trap still armed
      }
      state.opening_colour_file = false;
      FormattedWriter& out = state.writer;
      out.BeginStatement();
      out.PutText("Unrecoverable program error--", ItemEnd::KeepLine);
      out.PutInteger(e.number(), ItemEnd::EndLine);
      out.ConsoleText("  Closing all open files and ", ItemEnd::EndLine);
      out.ConsoleText("  halting program execution", ItemEnd::EndLine);
      out.ConsoleLineEnd();
      StopReport(state, "STOP", e);
      return RunOutcome::Stopped;
    }
  }
}

}  // namespace

RunOutcome RunProgram(Host& host, const RunOptions& options) {
  ProgramState state(host);
  state.channels.set_read_block_size(options.read_block_size);
  state.counting_threads = options.counting_threads;
  try {
    try {
      Start(state);
    } catch (const std::bad_alloc&) {
      throw RunError(error::OutOfMemory);
    } catch (const std::length_error&) {
      throw RunError(error::OutOfMemory);
    }
  } catch (const RunError& e) {
    StopReport(state, RunErrorMessage(e.number()), e);
    return RunOutcome::Stopped;
  }
  return Run(state);
}

}  // namespace xfersum
