// The colour phases on fakes: which slots they fill and what they say.
#include <gtest/gtest.h>

#include "base/run_error.h"
#include "colour/ansi_colour_code.h"
#include "colour/colour_scheme.h"
#include "colour/default_colours.h"
#include "driver/phases.h"
#include "driver/program_state.h"
#include "fakes.h"

namespace xfersum {
namespace {

using testing::FakeHost;

// Runs the colour-file step and the default-colour step against a fake host and checks what each
// leaves behind: the 32 colour slots, counted from 1, the error-trap flags and the console text.
// Each test builds its own host and state, changes one setting and calls its step directly. A
// missing colour file leaves the step as a RunError, for the caller to handle.
TEST(ColourPhases, ColourFileSetsEachSlotFromItsRecord) {
  FakeHost fake;
  std::string file;
  // Record 12 has blanks round both words. AnsiColourCode takes a padded word for no colour name,
  // so the step must trim them to get 5;37;41 and not 0;37;40.
  for (int i = 1; i <= 32; ++i) file += (i == 12 ? "  fwhite ,  red  " : "hred,blue") + std::string("\r\n");
  file += "green,green\r\n";  // a 33rd record is never read
  fake.files.files["colors.dat"] = file;
  ProgramState state(fake.host);
  state.settings.colour_file = "colors.dat";
  ColourFileStep(state);
  EXPECT_TRUE(state.error_trap_armed);
  for (int slot = 1; slot <= 32; ++slot) {
    EXPECT_EQ(state.colours.slots[slot], slot == 12 ? "\x1b[5;37;41m" : "\x1b[1;31;44m") << slot;
  }
  EXPECT_EQ(fake.console.out, "\r\nRetrieving data from COLORS.DAT    Done \r\n");
  EXPECT_FALSE(state.channels.IsOpen(1));
}

TEST(ColourPhases, DefaultSchemeAndItsLine) {
  for (const char* setting : {"N", "B"}) {
    FakeHost fake;
    ProgramState state(fake.host);
    state.settings.use_colour_file = setting;
    DefaultColourStep(state);
    EXPECT_EQ(fake.console.out, std::string(setting[0] == 'B' ? "" : "\r\n") + "Using default colors\r\n");
    for (int slot = 1; slot <= 32; ++slot) {
      EXPECT_EQ(state.colours.slots[slot], AnsiColourCode(DefaultColours()[slot].foreground,
                                                          DefaultColours()[slot].background))
          << "slot " << slot;
    }
    // The loop takes its expected values from DefaultColours itself, so these fixed sequences
    // catch a change in the table.
    EXPECT_EQ(state.colours[SummaryTopRule], "\x1b[0;31;47m");
    EXPECT_EQ(state.colours[SummaryGrandTotals], "\x1b[5;37;41m");
    EXPECT_EQ(state.colours[GraphOutBar], "\x1b[0;32;44m");
  }
}

TEST(ColourPhases, MissingFileIsMarkedForTheFallback) {
  FakeHost fake;
  ProgramState state(fake.host);
  state.settings.colour_file = "colors.dat";
  try {
    ColourFileStep(state);
    ADD_FAILURE() << "a missing colour file must raise 53";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), error::FileNotFound);
    EXPECT_TRUE(state.opening_colour_file);
    EXPECT_TRUE(state.error_trap_armed);
  }
  // The open must fail before the Retrieving line is printed.
  EXPECT_EQ(fake.console.out, "");
}

}  // namespace
}  // namespace xfersum
