// The last successful transfer, read from the network's status file.
#pragma once

#include <string>

namespace xfersum {

struct ProgramState;

struct LastTransfer {
  std::string LastTransferLine;
  std::string LastTransferPad;
};

void ReadLastTransfer(ProgramState& state);

}  // namespace xfersum
