// The usage graph bulletin.
#include "driver/phases.h"
#include "driver/program_state.h"

namespace xfersum {

void UsageGraphBulletin(ProgramState&) {}

}  // namespace xfersum
