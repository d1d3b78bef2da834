// The skip test and console line of the bulletin phases.
#include "bulletin/bulletin_common.h"

#include "driver/program_state.h"
#include "text/text_functions.h"

namespace xfersum {

bool IsSkippedBulletinName(std::string_view file_name) {
  return LeftPart(UpperCase(file_name), 3) == "NUL";
}

void BeginBulletinReport(ProgramState& state, std::string_view label) {
  state.writer.ConsoleLineEnd();
  state.writer.ConsoleText(label, ItemEnd::KeepLine);
}

void WriteBulletinVersion(ProgramState& state, const std::string& file_name,
                          const VersionReport& report, const std::function<void()>& write_lines) {
  if (IsSkippedBulletinName(file_name)) {
    state.writer.ConsoleText(report.skipped, report.end);
    return;
  }
  state.writer.OpenForWriting(file_name, BulletinChannel);
  write_lines();
  state.writer.CloseChannel(BulletinChannel);
  state.writer.ConsoleText(report.done, report.end);
}

void BulletinLine(ProgramState& state, std::string_view text) {
  state.writer.FileLine(BulletinChannel, text);
}

}  // namespace xfersum
