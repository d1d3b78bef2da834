// The options, the usage errors and the plain run.
#include "driver/command_line.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "driver/settings_check.h"
#include "driver/version.h"

namespace xfersum {
namespace {

// Turns the arguments into one action and an exit status. Parse gathers the whole line into a
// CommandLine and changes nothing outside it. RunCommandLine then reports a usage error, or enters
// the directories in the order given, and only after that carries out the request, so a run or a
// check works in the last directory entered. Usage errors leave through the console's WriteError,
// the help and version texts through Write and Flush.
constexpr std::string_view UsageText =
    "Usage: xfersum [-C DIR] [--exit-code] [--check | --help | --version]\n"
    "\n"
    "Refreshes the board's transfer bulletins from the mail network's transfer\n"
    "log and trims the log. Every setting comes from the file xfersum.cfg in the\n"
    "board's directory: run it there, or name the directory with -C.\n"
    "\n"
    "  (no option)      one run: count the messages of the last four days, write\n"
    "                   the six bulletins, trim the log\n"
    "  -C DIR, --directory=DIR\n"
    "                   run for the board in DIR; a second -C is taken from the\n"
    "                   directory of the first\n"
    "  --exit-code      exit with status 1 when the run stops or does not trim\n"
    "                   the log\n"
    "  --check          read xfersum.cfg as a run does and show each setting, the\n"
    "                   files a run reads, what it would do and what the log\n"
    "                   holds; changes no file; exits with 1 when it foresees a\n"
    "                   stop or a log not trimmed\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Other arguments are ignored, unless they begin with -. The exit status is 0;\n"
    "with --exit-code 1 for a run that stopped or did not trim the log; 2 for a\n"
    "command line that is not understood.\n";

enum class Request { Run, Help, Version, Check };
enum class ExitStatusRule { AlwaysDone, FromRun };

// A directory to enter, with the option as typed, for the usage error.
struct DirectoryOption {
  // With a separate name this is both arguments joined by a blank, with the = form the argument as
  // it stood.
  std::string spelled;
  std::string name;
};

struct CommandLine {
  std::optional<Request> request;  // the first of --help, --version, --check
  ExitStatusRule exit_status = ExitStatusRule::AlwaysDone;
  std::vector<DirectoryOption> directories;
  std::string usage_error;  // the line before the usage text; empty when none
};

std::string Complaint(std::string_view what, std::string_view reason) {
  return "xfersum: " + std::string(what) + ": " + std::string(reason) + "\n";
}

// Takes the whole command line before anything is done with it, so that
// a mistake anywhere in it leaves everything as it was.
CommandLine Parse(int argc, char** argv) {
  CommandLine line;
  // Keeps the first request: with --check --help the second call finds the value already set and
  // leaves Check.
  const auto note = [&line](Request request) {
    if (!line.request) line.request = request;
  };
  const auto directory = [&line](std::string spelled, std::string_view option,
                                 std::optional<std::string> name) {
    // A name that is absent and one that is empty count alike, so a -C at the end of the line and
    // a bare --directory= both end here.
    if (!name || name->empty()) {
      line.usage_error = Complaint(option, "the directory is missing");
    } else {
      line.directories.push_back({std::move(spelled), *name});
    }
  };
  constexpr std::string_view LongDirectory = "--directory";
  // The loop ends at the first usage error, so the leftmost mistake is the one reported.
  for (int i = 1; i < argc && line.usage_error.empty(); ++i) {
    const std::string_view arg = argv[i] == nullptr ? "" : argv[i];
    // Moves i on to the argument it hands out, so the loop does not read that one again as an
    // option: in -C --help the second word is a directory name. At the end of the line i stays
    // where it is.
    const auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc || argv[i + 1] == nullptr) return std::nullopt;
      return std::string(argv[++i]);
    };
    // The empty test has to come first, since front() on an empty view is undefined. A null
    // argument was turned into an empty one above and is skipped here too. A lone - goes on and
    // ends as an unknown option.
    if (arg.empty() || arg.front() != '-') continue;
    if (arg == "--help") {
      note(Request::Help);
    } else if (arg == "--version") {
      note(Request::Version);
    } else if (arg == "--check") {
      note(Request::Check);
    } else if (arg == "--exit-code") {
      line.exit_status = ExitStatusRule::FromRun;
    } else if (arg == "-C" || arg == LongDirectory) {
      // Fetched in a statement of its own, because the call below uses the name twice and next()
      // must advance only once.
      const std::optional<std::string> name = next();
      directory(std::string(arg) + " " + name.value_or(""), arg, name);
    } else if (arg.substr(0, LongDirectory.size() + 1) == "--directory=") {
      directory(std::string(arg), LongDirectory, std::string(arg.substr(LongDirectory.size() + 1)));
    } else {
      line.usage_error = Complaint(arg, "unknown option");
    }
  }
  return line;
}

void Show(Host& host, std::string_view text) {
  host.console.Write(text);
  host.console.Flush();
}

int UsageError(Host& host, const std::string& complaint) {
  // The complaint already ends in a line feed, so the usage text starts on its own line.
  host.console.WriteError(complaint + std::string(UsageText));
  return ExitUsage;
}

}  // namespace

int RunCommandLine(int argc, char** argv, Host& host, WorkingDirectory& directory) {
  const CommandLine line = Parse(argc, argv);
  if (!line.usage_error.empty()) return UsageError(host, line.usage_error);
  for (const DirectoryOption& d : line.directories) {
    const DirectoryChange change = directory.Enter(d.name);
    // Comes before the request is looked at, so even --help ends as a usage error when a directory
    // cannot be entered.
    if (!change.done) return UsageError(host, Complaint(d.spelled, change.reason));
  }
  switch (line.request.value_or(Request::Run)) {
    case Request::Help:
      Show(host, UsageText);
      return ExitDone;
    case Request::Version:
      Show(host, std::string("XFERSUM v") + ProgramVersion + " by " + AuthorsCredit + "\n");
      return ExitDone;
    case Request::Check:
      // Whatever --exit-code says: the check's status is what a run's
      // would be with it.
      return CheckSettings(host) == RunOutcome::Complete ? ExitDone : ExitRunIncomplete;
    case Request::Run:
      break;
  }
  const RunOutcome outcome = RunProgram(host);
  // Both LogNotTrimmed and Stopped count as incomplete. Without --exit-code the outcome is dropped
  // and the status is 0 even after a stop.
  if (line.exit_status == ExitStatusRule::FromRun && outcome != RunOutcome::Complete) {
    return ExitRunIncomplete;
  }
  return ExitDone;
}

}  // namespace xfersum
