// The transfer log scan.
#include "driver/phases.h"
#include "driver/program_state.h"

namespace xfersum {

void TransferLogScanner(ProgramState&) {}

}  // namespace xfersum
