// The last-transfer status.
#include "driver/program_state.h"
#include "log/last_transfer.h"

namespace xfersum {

void ReadLastTransfer(ProgramState&) {}

}  // namespace xfersum
