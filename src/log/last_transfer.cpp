// The last-transfer status: the second field of the network's status file
// describes its last successful transfer in characters 25 to 58. The line
// is centred in the 79 columns of the last transfer bulletin's box.
#include <cmath>

#include "driver/program_state.h"
#include "log/last_transfer.h"
#include "text/text_functions.h"

namespace xfersum {

void ReadLastTransfer(ProgramState& state) {
  constexpr int channel = 1;
  FieldReader& in = state.reader;
  in.OpenForReading(state.settings.status_file, channel);
  std::string status;
  // Each field replaces the one before.
  for (int field = 1; field <= StatusFileFields; ++field) status = in.ReadText(channel);
  state.channels.CloseChannel(channel);

  LastTransfer& last = state.last_transfer;
  last.LastTransferLine = Concat(Concat(Concat("Last Successful ", state.settings.network_name), " "),
                                 MidPart(status, 25, 34));
  // 39 - L / 2 as a real, rounded half to even: L = 51 gives 14 (13.5),
  // L = 53 gives 12 (12.5); a line of 80 or more gives a negative count,
  // which Spaces refuses with error 5.
  const double pad = std::nearbyint(39.0 - static_cast<double>(Length(last.LastTransferLine)) / 2.0);
  last.LastTransferPad = Spaces(static_cast<std::int64_t>(pad));
}

}  // namespace xfersum
