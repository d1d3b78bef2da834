// The skip test and console line of the bulletin phases.
#include "bulletin/bulletin_common.h"

#include "text/text_functions.h"

namespace xfersum {

// Frames a bulletin phase: the label opens a console line, each version adds its outcome to it,
// and the files pass one at a time through the same channel.
void BeginBulletinReport(FormattedWriter& out, std::string_view label) {
  out.ConsoleLineEnd();
  out.ConsoleText(label, ItemEnd::KeepLine);
}

void WriteBulletinVersion(FormattedWriter& out, const std::string& file_name,
                          const VersionReport& report, const std::function<void()>& write_lines) {
  if (IsSkippedBulletinName(file_name)) {
    // Uses report.end as well, so a skipped plain version still ends the console line.
    out.ConsoleText(report.skipped, report.end);
    return;
  }
  out.OpenForWriting(file_name, BulletinChannel);
  write_lines();
  out.CloseChannel(BulletinChannel);
  out.ConsoleText(report.done, report.end);
}

void BulletinLine(FormattedWriter& out, std::string_view text) { out.FileLine(BulletinChannel, text); }

}  // namespace xfersum
