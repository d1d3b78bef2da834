// The last successful transfer, read from the network's status file.
#pragma once

#include <string>

namespace xfersum {

class Channels;
class FieldReader;

// The fields of the status file a run reads; the last of them describes
// the last successful transfer.
inline constexpr int StatusFileFields = 2;

struct LastTransfer {
  std::string LastTransferLine;
  std::string LastTransferPad;
};

// The last-transfer status phase: reads the status file's second field on
// channel 1 and builds the line and the blanks that centre it. It prints
// nothing. Its three steps follow.
LastTransfer ReadLastTransfer(FieldReader& in, Channels& channels, const std::string& status_file,
                              const std::string& network_name);
// The last field the phase reads of the status file.
std::string ReadStatusField(FieldReader& in, Channels& channels, const std::string& status_file);
// "Last Successful ", the network's name, a blank and characters 25 to 58
// of the status field.
std::string LastTransferLineOf(const std::string& network_name, const std::string& status);
// The blanks that centre the line in 79 columns; error 5 for a line of 80
// characters or more.
std::string LastTransferPadOf(const std::string& line);

}  // namespace xfersum
