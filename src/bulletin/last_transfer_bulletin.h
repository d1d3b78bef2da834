// The last transfer bulletin phase: the box that names the last successful
// transfer and gives today's totals of received and sent messages.
#pragma once

#include "bulletin/bulletin_common.h"
#include "log/last_transfer.h"
#include "log/traffic_totals.h"

namespace xfersum {

// Writes the ANSI version to last_ansi_file and the plain version to
// last_ascii_file (each unless its name is skipped), with the phase's
// console line.
void LastTransferBulletin(FormattedWriter& out, const BulletinSetup& setup, const LastTransfer& last,
                          const TrafficTotals& totals);

}  // namespace xfersum
