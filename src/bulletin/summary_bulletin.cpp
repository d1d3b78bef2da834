// The summary bulletin.
#include "driver/phases.h"
#include "driver/program_state.h"

namespace xfersum {

void SummaryBulletin(ProgramState&) {}

}  // namespace xfersum
