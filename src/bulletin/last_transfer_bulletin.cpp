// The last transfer bulletin.
#include "driver/phases.h"
#include "driver/program_state.h"

namespace xfersum {

void LastTransferBulletin(ProgramState&) {}

}  // namespace xfersum
