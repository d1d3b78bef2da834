// The command line of the built program, as a sysop's scripts meet it: the
// exit status with and without --exit-code, a run for a board in another
// directory (-C), usage errors that leave the board alone, and the console
// of a dumb terminal. Boards are the demo board laid out for 5 July 1991.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_console.h"
#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::FixedDateArguments;
using testing::LayOutDemoBoard;
using testing::ReadFile;
using testing::RunProgramWith;
using testing::RunResult;
using testing::ShellWord;
using testing::TempDir;
using testing::TreeOf;
using testing::WriteFile;

const char* const kRunDate = "1991-07-05";
const char* const kNoComspec = "-u COMSPEC ";

// Replaces setting `position` (from 1) of the board's xfersum.cfg.
void SetSetting(const std::string& board, int position, const std::string& value) {
  const std::string cfg = ReadFile(board + "/xfersum.cfg");
  std::string out;
  std::size_t start = 0;
  for (int line = 1; start < cfg.size(); ++line) {
    const std::size_t end = cfg.find("\r\n", start);
    out += (line == position ? value : cfg.substr(start, end - start)) + "\r\n";
    start = end + 2;
  }
  WriteFile(board + "/xfersum.cfg", out);
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

enum class Ending { Complete, LogNotTrimmed, Stopped };

// The console's own words for how a run ended.
Ending EndingShown(const std::string& console) {
  if (Holds(console, " in line No line number in module XFERSUM  at address ")) return Ending::Stopped;
  EXPECT_TRUE(Holds(console, "  *** XFERSUM DONE! ***\r\n")) << console;
  return Holds(console, "\r\nLog not trimmed: ") ? Ending::LogNotTrimmed : Ending::Complete;
}

TEST(ExitStatus, OneWithExitCodeAfterAStopOrAnUntrimmedLogZeroOtherwise) {
  struct Case {
    const char* name;
    void (*change)(const std::string& board);
    std::string environment;
    Ending ending;
    int with_exit_code;
  };
  const Case cases[] = {
      {"a complete run", [](const std::string&) {}, kNoComspec, Ending::Complete, 0},
      {"a stop before the banner",
       [](const std::string& board) { std::filesystem::remove(board + "/xfersum.cfg"); },
       kNoComspec, Ending::Stopped, 1},
      {"a stop with the error trap armed",
       [](const std::string& board) { std::filesystem::remove(board + "/status.dat"); },
       kNoComspec, Ending::Stopped, 1},
      {"a refused rotation",
       [](const std::string& board) { SetSetting(board, 14, "transfer.log"); },
       kNoComspec, Ending::LogNotTrimmed, 1},
      {"a failed command", [](const std::string&) {}, "COMSPEC=/bin/false ", Ending::LogNotTrimmed, 1},
  };
  for (const Case& c : cases) {
    TempDir plain;
    TempDir asked;
    for (const TempDir* board : {&plain, &asked}) {
      LayOutDemoBoard(board->path());
      c.change(board->path());
    }
    const RunResult without = RunProgramWith(plain.path(), {}, kRunDate, c.environment);
    const RunResult with = RunProgramWith(asked.path(), {"--exit-code"}, kRunDate, c.environment);
    EXPECT_EQ(EndingShown(without.console), c.ending) << "case: " << c.name << "\n" << without.console;
    EXPECT_EQ(without.exit_status, 0) << "case: " << c.name;
    EXPECT_EQ(with.exit_status, c.with_exit_code) << "case: " << c.name;
    // The option changes the status alone.
    EXPECT_EQ(with.console, without.console) << "case: " << c.name;
    EXPECT_EQ(TreeOf(asked.path()), TreeOf(plain.path())) << "case: " << c.name;
    EXPECT_EQ(with.errors, "") << "case: " << c.name;
  }
}

// A run for the board in another directory leaves every file as a run in
// that directory does, shows the same console, and writes nothing where
// it was started. A relative COMSPEC is taken from the board's directory
// too: the stand-in interpreter notes its commands in a file there, and
// does not rotate the log.
TEST(DirectoryOption, RunsForTheBoardAsARunInsideIt) {
  const std::string interpreter = "#!/bin/sh\nprintf '%s\\r\\n' \"$2\" >>commands.txt\n";
  struct Case {
    const char* name;
    std::string from;  // below the test's directory
    std::vector<std::string> args;
    std::string environment;
    std::vector<std::string> inside_args;  // of the run inside the board's directory
  };
  const Case cases[] = {
      {"-C, absolute, from an empty directory", "elsewhere", {"-C", "@/other/board"}, kNoComspec, {}},
      {"-C, relative", "other", {"-C", "board"}, kNoComspec, {}},
      {"--directory=DIR", "other", {"--directory=board"}, kNoComspec, {}},
      {"--directory DIR", "", {"--directory", "other/board"}, kNoComspec, {}},
      {"a second -C from the first", "", {"-C", "other", "-C", "board"}, kNoComspec, {}},
      {"with --exit-code after it", "other", {"-C", "board", "--exit-code"}, kNoComspec, {}},
      {"a relative COMSPEC", "elsewhere", {"-C", "../other/board"}, "COMSPEC=./interp.sh ", {}},
      {"--check", "elsewhere", {"-C", "../other/board", "--check"}, kNoComspec, {"--check"}},
  };
  for (const Case& c : cases) {
    TempDir root;
    const std::string inside = root / "inside";
    const std::string other = root / "other/board";
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_directories(root / "other");
    for (const std::string& board : {inside, other}) {
      LayOutDemoBoard(board);
      WriteFile(board + "/interp.sh", interpreter);
      chmod((board + "/interp.sh").c_str(), 0755);
    }
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      if (a.front() == '@') a = root.path() + a.substr(1);
    }
    const RunResult reference = RunProgramWith(inside, c.inside_args, kRunDate, c.environment);
    const RunResult run = RunProgramWith(root / c.from, args, kRunDate, c.environment);
    EXPECT_EQ(run.exit_status, 0) << "case: " << c.name;
    EXPECT_EQ(run.errors, "") << "case: " << c.name;
    EXPECT_TRUE(Holds(reference.console, c.inside_args.empty() ? "  *** XFERSUM DONE! ***\r\n"
                                                               : "No two settings name the same file.\n"))
        << "case: " << c.name << "\n"
        << reference.console;
    EXPECT_EQ(run.console, reference.console) << "case: " << c.name;
    EXPECT_EQ(TreeOf(other), TreeOf(inside)) << "case: " << c.name;
    // Nothing anywhere else: the two boards and the three directories.
    EXPECT_EQ(TreeOf(root.path()).size(), 2 * TreeOf(inside).size() + 4) << "case: " << c.name;
  }
}

// A command line that is not understood: one line naming the mistake and
// the usage text (the text --help shows) on standard error, status 2,
// nothing on standard output, and the board exactly as it was.
TEST(DirectoryOption, UsageErrorsLeaveTheBoardAlone) {
  TempDir board;
  LayOutDemoBoard(board.path());
  WriteFile(board / "plain", "x");
  const RunResult help = RunProgramWith(board.path(), {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(help.console.find('\r'), std::string::npos);
  ASSERT_EQ(help.console.substr(0, 15), "Usage: xfersum ");
  const RunResult version = RunProgramWith(board.path(), {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.console, "XFERSUM v1.32 by the XFERSUM authors\n");

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string complaint;
  };
  const Case cases[] = {
      {"a misspelt option", {"--chekc"}, "xfersum: --chekc: unknown option\n"},
      {"a short option", {"-h"}, "xfersum: -h: unknown option\n"},
      {"no such directory", {"-C", "gone"}, "xfersum: -C gone: No such file or directory\n"},
      {"a file for a directory", {"--directory=plain"}, "xfersum: --directory=plain: Not a directory\n"},
      {"no directory after -C", {"-C"}, "xfersum: -C: the directory is missing\n"},
  };
  const auto before = TreeOf(board.path());
  for (const Case& c : cases) {
    const RunResult run = RunProgramWith(board.path(), c.args, kRunDate, kNoComspec);
    EXPECT_EQ(run.exit_status, 2) << "case: " << c.name;
    EXPECT_EQ(run.console, "") << "case: " << c.name;
    EXPECT_EQ(run.errors, c.complaint + help.console) << "case: " << c.name;
    EXPECT_EQ(TreeOf(board.path()), before) << "case: " << c.name;
  }
}

// Runs the program on a pseudo-terminal of `columns` columns, standard
// input and output both on it, typing keys once it has shown `prompt`
// until it ends; returns every byte it wrote to the terminal.
std::string RunOnTerminal(const std::string& dir, const std::string& environment,
                          unsigned short columns, const std::string& prompt) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "<no pty>";
  const std::string slave_name = ptsname(master);
  const winsize size{30, columns, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  const std::string command = "cd " + ShellWord(dir) + " && exec env " + environment + " " +
                              FixedDateArguments(kRunDate) + ShellWord(XFERSUM_BINARY);
  const pid_t child = fork();
  if (child == 0) {
    const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave < 0 || tcgetattr(slave, &raw) != 0) _exit(120);
    // The bytes reach the master exactly as written, and the keys typed
    // are not echoed among them.
    cfmakeraw(&raw);
    raw.c_lflag |= ICANON;
    tcsetattr(slave, TCSANOW, &raw);
    dup2(slave, 0);
    dup2(slave, 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(slave);
    close(master);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  const auto read_some = [&](int wait_ms) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, wait_ms) <= 0) return false;
    char block[4096];
    const ssize_t got = read(master, block, sizeof block);
    if (got <= 0) return false;
    seen.append(block, static_cast<std::size_t>(got));
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    read_some(50);
    // Keys typed before the wait are discarded: keep typing once it shows.
    if (seen.find(prompt) != std::string::npos && write(master, "k", 1) != 1) break;
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    seen += "<the program never ended>";
  }
  while (read_some(0)) {
  }
  close(master);
  return seen;
}

// On a dumb terminal the console is the redirected one, wrapped at 80
// columns whatever the terminal's width, with code page 437 shown by the
// locale, and the key prompt after a stop.
TEST(DumbTerminal, ConsoleIsTheRedirectedOneWithTheKeyPrompt) {
  const std::string prompt = "Hit any key to return to system";
  TempDir terminal_board;
  TempDir redirected_board;
  for (const TempDir* board : {&terminal_board, &redirected_board}) {
    LayOutDemoBoard(board->path());
    SetSetting(board->path(), 2, "The \xDB Demo Board");
    std::filesystem::remove(board->path() + "/status.dat");  // stops after the count
  }
  const RunResult redirected = RunProgramWith(redirected_board.path(), {}, kRunDate, kNoComspec);
  ASSERT_EQ(EndingShown(redirected.console), Ending::Stopped) << redirected.console;
  std::string expected;
  for (char c : redirected.console) {
    expected += static_cast<unsigned char>(c) >= 128 ? Cp437ToUtf8(static_cast<unsigned char>(c))
                                                     : std::string(1, c);
  }
  expected += "\r\n" + prompt + "\r\n";

  const std::string shown = RunOnTerminal(terminal_board.path(),
                                          std::string(kNoComspec) + "TERM=dumb LC_ALL=C.UTF-8", 40, prompt);
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(Holds(shown, "Running on The \xE2\x96\x88 Demo Board for DemoNet Network\r\n")) << shown;

  // The same board on a terminal that takes screen control, for contrast.
  TempDir xterm_board;
  LayOutDemoBoard(xterm_board.path());
  std::filesystem::remove(xterm_board / "status.dat");
  const std::string xterm =
      RunOnTerminal(xterm_board.path(), std::string(kNoComspec) + "TERM=xterm LC_ALL=C.UTF-8", 40, prompt);
  EXPECT_EQ(xterm.substr(0, 7), "\x1b[H\x1b[2J");
  EXPECT_TRUE(Holds(xterm, prompt)) << xterm;
}

}  // namespace
}  // namespace xfersum
