// The last successful transfer, read from the network's status file.
#pragma once

#include <string>

namespace xfersum {

class Channels;
class FieldReader;

struct LastTransfer {
  std::string LastTransferLine;
  std::string LastTransferPad;
};

// The last-transfer status phase: reads the status file's second field on
// channel 1 and builds the line and the blanks that centre it. It prints
// nothing.
LastTransfer ReadLastTransfer(FieldReader& in, Channels& channels, const std::string& status_file,
                              const std::string& network_name);

}  // namespace xfersum
