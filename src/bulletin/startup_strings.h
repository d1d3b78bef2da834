// The fixed byte strings the bulletins share, built once at start.
#pragma once

#include <array>
#include <string>

namespace xfersum {

struct StartupStrings {
  std::string CSI;
  std::string AnsiClearScreen;
  std::string AnsiReset;
  std::array<std::string, 13> SummaryTemplates;  // 1..12; [0] unused
  std::string ReceivedLabelText;
  std::string SentLabelText;
  std::string GraphIndent;
  std::string GraphTitleLine;
  std::string PercentTemplate;
};

StartupStrings BuildStartupStrings();

}  // namespace xfersum
