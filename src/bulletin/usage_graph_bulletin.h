// The usage graph bulletin phase: each conference's share of the four
// days' messages as a percentage and a bar.
#pragma once

#include "bulletin/bulletin_common.h"
#include "log/conference_table.h"
#include "log/traffic_totals.h"

namespace xfersum {

// Writes the ANSI version to graph_ansi_file and the plain version to
// graph_ascii_file (each unless its name is skipped), with the phase's
// console line.
void UsageGraphBulletin(FormattedWriter& out, const BulletinSetup& setup,
                        const ConferenceTable& conferences, const TrafficTotals& totals);

}  // namespace xfersum
