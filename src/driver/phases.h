// The phases of a run, each a function over the program state, in the
// order the driver runs them.
#pragma once

namespace xfersum {

struct ProgramState;

void TransferLogScanner(ProgramState& state);
void SummaryBulletin(ProgramState& state);
void LastTransferBulletin(ProgramState& state);
void UsageGraphBulletin(ProgramState& state);

}  // namespace xfersum
