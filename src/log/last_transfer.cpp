// The last-transfer status: the second field of the network's status file
// describes its last successful transfer in characters 25 to 58. The line
// is centred in the 79 columns of the last transfer bulletin's box.
#include "log/last_transfer.h"

#include <cmath>
#include <utility>

#include "text/channels.h"
#include "text/field_reader.h"
#include "text/text_functions.h"

namespace xfersum {

std::string ReadStatusField(FieldReader& in, Channels& channels, const std::string& status_file) {
  constexpr int channel = 1;
  in.OpenForReading(status_file, channel);
  std::string status;
  // Each field replaces the one before.
  for (int field = 1; field <= StatusFileFields; ++field) status = in.ReadText(channel);
  channels.CloseChannel(channel);
  return status;
}

std::string LastTransferLineOf(const std::string& network_name, const std::string& status) {
  return Concat(Concat(Concat("Last Successful ", network_name), " "), MidPart(status, 25, 34));
}

std::string LastTransferPadOf(const std::string& line) {
  // 39 - L / 2 as a real, rounded half to even: L = 51 gives 14 (13.5),
  // L = 53 gives 12 (12.5); a line of 80 or more gives a negative count,
  // which Spaces refuses with error 5.
  const double pad = std::nearbyint(39.0 - static_cast<double>(Length(line)) / 2.0);
  return Spaces(static_cast<std::int64_t>(pad));
}

LastTransfer ReadLastTransfer(FieldReader& in, Channels& channels, const std::string& status_file,
                              const std::string& network_name) {
  std::string line = LastTransferLineOf(network_name, ReadStatusField(in, channels, status_file));
  std::string pad = LastTransferPadOf(line);
  return {std::move(line), std::move(pad)};
}

}  // namespace xfersum
