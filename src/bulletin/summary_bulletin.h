// The summary bulletin phase: the table of the messages sent and received
// per conference on each day of the four-day window.
#pragma once

#include "bulletin/bulletin_common.h"
#include "calendar/calendar.h"
#include "log/conference_table.h"
#include "log/traffic_totals.h"

namespace xfersum {

// Writes the ANSI version to summary_ansi_file and the plain version to
// summary_ascii_file (each unless its name is skipped), with the phase's
// console line.
void SummaryBulletin(FormattedWriter& out, const BulletinSetup& setup, const Calendar& calendar,
                     const ConferenceTable& conferences, const TrafficTotals& totals);

}  // namespace xfersum
