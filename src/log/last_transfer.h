// The last successful transfer, read from the network's status file.
#pragma once

#include <string>

namespace xfersum {

struct ProgramState;

// The fields of the status file a run reads; the last of them describes
// the last successful transfer.
inline constexpr int StatusFileFields = 2;

struct LastTransfer {
  std::string LastTransferLine;
  std::string LastTransferPad;
};

void ReadLastTransfer(ProgramState& state);

}  // namespace xfersum
