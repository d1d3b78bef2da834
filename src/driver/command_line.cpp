// The three options and the plain run.
#include "driver/command_line.h"

#include <string>
#include <string_view>

#include "driver/driver.h"
#include "driver/settings_check.h"
#include "driver/version.h"

namespace xfersum {
namespace {

// Console lines end in CR LF, as everything else the program writes there.
constexpr std::string_view UsageText =
    "Usage: xfersum [--check | --help | --version]\r\n"
    "\r\n"
    "Refreshes the board's transfer bulletins from the mail network's transfer\r\n"
    "log and trims the log. Run it in the board's directory: every setting comes\r\n"
    "from the file xfersum.cfg there.\r\n"
    "\r\n"
    "  (no option)  one run: count the messages of the last four days, write the\r\n"
    "               six bulletins, trim the log\r\n"
    "  --check      read xfersum.cfg as a run does and show each setting, the\r\n"
    "               files a run reads and what it would do; changes no file\r\n"
    "  --help       show this text\r\n"
    "  --version    show the version\r\n"
    "\r\n"
    "Any other argument is ignored. The exit status is always 0.\r\n";

enum class Request { Run, Help, Version, Check };

Request RequestOf(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] == nullptr ? "" : argv[i];
    if (arg == "--help") return Request::Help;
    if (arg == "--version") return Request::Version;
    if (arg == "--check") return Request::Check;
  }
  return Request::Run;
}

void Show(Host& host, std::string_view text) {
  host.console.Write(text);
  host.console.Flush();
}

}  // namespace

int RunCommandLine(int argc, char** argv, Host& host) {
  switch (RequestOf(argc, argv)) {
    case Request::Help:
      Show(host, UsageText);
      break;
    case Request::Version:
      Show(host, std::string("XFERSUM v") + ProgramVersion + " by " + AuthorsCredit + "\r\n");
      break;
    case Request::Check:
      CheckSettings(host);
      break;
    case Request::Run:
      RunProgram(host);
      break;
  }
  return 0;
}

}  // namespace xfersum
