// The colour phases.
#include "colour/colour_scheme.h"
#include "driver/program_state.h"

namespace xfersum {

void DefaultColourPhase(ProgramState&) {}
void ColourFilePhase(ProgramState& state) { state.error_trap_armed = true; }

}  // namespace xfersum
