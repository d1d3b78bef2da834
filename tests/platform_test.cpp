// The POSIX host layer: the file system's errno mapping and its bytes, the
// console redirected and on a terminal, the local clock, and the command
// interpreter's built-in steps and outside interpreter on real files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_command_interpreter.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/posix_working_directory.h"
#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::ErrorOf;

void WriteWhole(PosixFileSystem& files, const std::string& name, const std::string& bytes) {
  auto out = files.OpenForWriting(name);
  out->Write(bytes.data(), bytes.size());
  out->Close();
}

std::string ReadWhole(PosixFileSystem& files, const std::string& name, std::size_t chunk = 7) {
  auto in = files.OpenForReading(name);
  std::string bytes;
  std::string block(chunk, '\0');
  while (std::size_t got = in->Read(block.data(), block.size())) bytes.append(block.data(), got);
  EXPECT_EQ(in->Read(block.data(), block.size()), 0u) << "a second read at the end";
  return bytes;
}

// Each test runs in a fresh directory of its own, which is also the current
// directory, holding a directory "sub" and a regular file "plain".
class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xfersum-platform-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::filesystem::create_directory("sub");
    WriteWhole(files_, "plain", "plain\r\n");
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  PosixFileSystem files_;
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

TEST_F(PosixFiles, OpenFailuresMapToRunErrors) {
  constexpr int Opens = 0;
  struct Case {
    const char* name;
    const char* path;
    int reading;
    int writing;
  };
  const Case cases[] = {
      {"missing file, no directory part", "absent1.txt", 53, Opens},
      {"missing file in an existing directory", "sub/absent2.txt", 53, Opens},
      {"missing file, backslash directory", "sub\\absent3.txt", 53, Opens},
      {"missing directory", "nodir/file.txt", 76, 76},
      {"missing directory, backslashes", "nodir\\deeper\\file.txt", 76, 76},
      {"path through a regular file", "plain/file.txt", 76, 76},
      {"path through a regular file, backslash", "plain\\file.txt", 76, 76},
      {"a directory", "sub", 75, 75},
      {"a directory with a trailing backslash", "sub\\", 75, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { files_.OpenForReading(c.path); }), c.reading) << "case: " << c.name;
    EXPECT_EQ(ErrorOf([&] { files_.OpenForWriting(c.path)->Close(); }), c.writing)
        << "case: " << c.name;
    if (c.writing == Opens) {
      EXPECT_TRUE(files_.IdentityOf(c.path).has_value()) << "case: " << c.name << " (created)";
      EXPECT_EQ(ReadWhole(files_, c.path), "") << "case: " << c.name;
    }
  }
}

TEST_F(PosixFiles, BytesWrittenAreReadBackUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "\r\n\x1a tail";
  {
    auto out = files_.OpenForWriting("sub\\data.bin");
    out->Write(all.data(), 100);
    out->Write(all.data() + 100, all.size() - 100);
    out->Sync();
    out->Close();
  }
  EXPECT_EQ(ReadWhole(files_, "sub/data.bin"), all);
  EXPECT_EQ(ReadWhole(files_, "sub\\data.bin", 4096), all);

  // Opening for writing replaces an existing file, even when nothing is written.
  WriteWhole(files_, "sub/data.bin", "ab");
  EXPECT_EQ(ReadWhole(files_, "sub/data.bin"), "ab");
  files_.OpenForWriting("sub/data.bin")->Close();
  EXPECT_EQ(ReadWhole(files_, "sub/data.bin"), "");
}

TEST_F(PosixFiles, OutputFileDestroyedUnclosedKeepsItsBytes) {
  files_.OpenForWriting("left.txt")->Write("kept", 4);
  EXPECT_EQ(ReadWhole(files_, "left.txt"), "kept");
}

// A longer file replaced holds the new bytes alone, while it is written
// and once it is closed or let go unclosed (as after a failure); a device
// is written as it is.
TEST_F(PosixFiles, ReplacingALongerFileLeavesNoneOfItsTail) {
  WriteWhole(files_, "long.txt", std::string(5000, 'o'));
  WriteWhole(files_, "long.txt", "new");
  EXPECT_EQ(ReadWhole(files_, "long.txt"), "new");

  WriteWhole(files_, "long.txt", std::string(5000, 'o'));
  files_.OpenForWriting("long.txt")->Write("left", 4);
  EXPECT_EQ(ReadWhole(files_, "long.txt"), "left");

  // While it is written, as a run killed then would leave it: the new
  // bytes, none of the old behind them.
  WriteWhole(files_, "long.txt", std::string(5000, 'o'));
  {
    auto out = files_.OpenForWriting("long.txt");
    out->Write("new", 3);
    EXPECT_EQ(ReadWhole(files_, "long.txt"), "new");
    out->Close();
  }

  // Let go with nothing written, closed or not: nothing of the old file.
  for (const bool closed : {true, false}) {
    WriteWhole(files_, "long.txt", std::string(5000, 'o'));
    auto out = files_.OpenForWriting("long.txt");
    if (closed) out->Close();
    out.reset();
    EXPECT_EQ(ReadWhole(files_, "long.txt"), "") << (closed ? "closed" : "let go unclosed");
  }
  WriteWhole(files_, "one.txt", "o");
  files_.OpenForWriting("one.txt")->Close();
  EXPECT_EQ(ReadWhole(files_, "one.txt"), "");

  auto device = files_.OpenForWriting("/dev/null");
  device->Write("x", 1);
  device->Close();
}

TEST_F(PosixFiles, IdentityFollowsTheFileNotTheName) {
  WriteWhole(files_, "a.txt", "a");
  WriteWhole(files_, "c.txt", "a");
  ASSERT_EQ(link("a.txt", "sub/b.txt"), 0);

  const auto a = files_.IdentityOf("a.txt");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(files_.IdentityOf("sub\\b.txt"), a);
  EXPECT_EQ(files_.IdentityOf("sub\\..\\a.txt"), a);
  EXPECT_EQ(files_.OpenForReading("sub/b.txt")->Identity(), *a);
  auto out = files_.OpenForWriting("sub\\b.txt");
  EXPECT_EQ(out->Identity(), *a);
  out->Close();
  EXPECT_NE(files_.IdentityOf("c.txt"), a);
  EXPECT_EQ(files_.IdentityOf("absent.txt"), std::nullopt);
  EXPECT_EQ(files_.IdentityOf("nodir\\absent.txt"), std::nullopt);
}

// Writes past a small file-size limit; exits 0 when that is error 61.
void WritePastFileSizeLimit(PosixFileSystem& files) {
  PrepareHost();
  const rlimit limit{1000, 1000};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
  const std::string block(4000, 'x');
  auto out = files.OpenForWriting("big.bin");
  const int number = ErrorOf([&] { out->Write(block.data(), block.size()); });
  out.reset();  // let go, as a stopping run lets go of its files
  _exit(number == error::DiskFull ? 0 : number == 0 ? 1 : 2);
}

TEST_F(PosixFiles, WritePastTheFileSizeLimitIsDiskFull) {
  // An older, longer file under the name is replaced all the same.
  WriteWhole(files_, "big.bin", std::string(3000, 'o'));
  // In a child: the limit and the ignored SIGXFSZ must not reach the tests.
  EXPECT_EXIT(WritePastFileSizeLimit(files_), ::testing::ExitedWithCode(0), "");
  // The bytes below the limit were written before the failure.
  EXPECT_EQ(ReadWhole(files_, "big.bin", 4096), std::string(1000, 'x'));
}

// Read gives the file's bytes in turn, ReadAt any of them at once and
// without moving Read on; both see what the file gains while it is open,
// and 0 only at the physical end.
TEST_F(PosixFiles, ReadInTurnAndAtAnyOffsetSeeTheFileGrow) {
  std::string bytes(100000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 4099) % 256);
  WriteWhole(files_, "log", bytes);
  auto in = files_.OpenForReading("log");
  char buffer[4096];
  ASSERT_EQ(in->ReadAt(buffer, 10, 99995), 5u);
  EXPECT_EQ(std::string(buffer, 5), bytes.substr(99995));
  EXPECT_EQ(in->ReadAt(buffer, 10, 100000), 0u);
  std::string back;
  while (const std::size_t got = in->Read(buffer, sizeof buffer)) back.append(buffer, got);
  EXPECT_EQ(back, bytes);
  {
    const int fd = open("log", O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "more", 4), 4);
    close(fd);
  }
  ASSERT_EQ(in->ReadAt(buffer, 10, 100000), 4u);
  EXPECT_EQ(std::string(buffer, 4), "more");
  ASSERT_EQ(in->Read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 0u);
}

TEST(Cp437ToUtf8, GivesTheUtf8FormOfTheCodePageCharacter) {
  struct Case {
    const char* name;
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {"ASCII letter is itself", 'A', "A"},
      {"escape is itself", 27, "\x1b"},
      {"first high byte, C cedilla U+00C7", 128, "\xC3\x87"},
      {"light shade U+2591", 176, "\xE2\x96\x91"},
      {"full block U+2588", 219, "\xE2\x96\x88"},
      {"alpha U+03B1", 224, "\xCE\xB1"},
      {"phi U+03C6", 237, "\xCF\x86"},
      {"no-break space U+00A0", 255, "\xC2\xA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << "case: " << c.name;
}

struct ChildRun {
  std::string output;
  int status = -1;
};

enum class ErrorsTo { DevNull, ThePipe };

// Runs `body` in a child whose standard output is a pipe and returns what
// it wrote and how it ended. The child's exit code is the body's result.
ChildRun RunWithPipedOutput(const std::function<int()>& body, ErrorsTo errors = ErrorsTo::DevNull) {
  int pipe_fds[2];
  ChildRun run;
  if (pipe(pipe_fds) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], 1);
    if (errors == ErrorsTo::ThePipe) {
      dup2(pipe_fds[1], 2);
    } else {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
    }
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    _exit(body());
  }
  close(pipe_fds[1]);
  char block[512];
  ssize_t got;
  while ((got = read(pipe_fds[0], block, sizeof block)) > 0) run.output.append(block, got);
  close(pipe_fds[0]);
  waitpid(child, &run.status, 0);
  return run;
}

TEST(PosixConsole, RedirectedWritesBytesUnchangedAndNoScreenControl) {
  const ChildRun run = RunWithPipedOutput([] {
    PosixConsole console;
    if (console.IsTerminal() || console.IsInteractive() || console.Width() != 80) return 3;
    console.ClearScreen();
    console.Write("A\xDB\xB0\r\n");
    console.MoveToColumn(5);
    console.Write("\xE0\t");
    console.WaitForKey();  // returns at once: not interactive
    console.Write("end");
    return 0;  // the destructor writes out the unfinished line
  });
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.output, "A\xDB\xB0\r\n\xE0\tend");
}

// The error stream is standard error, and what the console holds goes out
// before it.
TEST(PosixConsole, ErrorStreamFollowsWhatTheConsoleHolds) {
  const auto body = [] {
    PosixConsole console;
    console.Write("held ");
    console.WriteError("error\n");
    console.Write("after");
    return 0;
  };
  struct Case {
    const char* name;
    ErrorsTo errors;
    std::string output;
  };
  const Case cases[] = {
      {"standard error elsewhere", ErrorsTo::DevNull, "held after"},
      {"standard error on the same pipe", ErrorsTo::ThePipe, "held error\nafter"},
  };
  for (const Case& c : cases) {
    const ChildRun run = RunWithPipedOutput(body, c.errors);
    ASSERT_TRUE(WIFEXITED(run.status)) << "case: " << c.name;
    EXPECT_EQ(run.output, c.output) << "case: " << c.name;
  }
}

// In turn, each from the directory the one before entered.
TEST_F(PosixFiles, WorkingDirectoryEntersADirectoryOrSaysWhyNot) {
  std::filesystem::create_directory("sub/net");
  const std::string root = std::filesystem::current_path().string();
  struct Case {
    const char* name;
    std::string directory;
    bool done;
    std::string reason;
    std::string now_in;  // the current directory afterwards, below the test's own
  };
  const Case cases[] = {
      {"absolute", root + "/sub", true, "", "/sub"},
      {"relative to the one before", "net", true, "", "/sub/net"},
      {"up again", "../..", true, "", ""},
      {"missing", "gone", false, "No such file or directory", ""},
      {"a file", "plain", false, "Not a directory", ""},
      {"empty", "", false, "No such file or directory", ""},
  };
  PosixWorkingDirectory working;
  for (const Case& c : cases) {
    const DirectoryChange change = working.Enter(c.directory);
    EXPECT_EQ(change.done, c.done) << "case: " << c.name;
    EXPECT_EQ(change.reason, c.reason) << "case: " << c.name;
    EXPECT_EQ(std::filesystem::current_path().string(), root + c.now_in) << "case: " << c.name;
  }
}

TEST(PosixConsole, ClosedPipeSilencesTheConsoleWithoutFailing) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);  // nobody will ever read
  const pid_t child = fork();
  if (child == 0) {
    PrepareHost();
    dup2(pipe_fds[1], 1);
    close(pipe_fds[1]);
    {
      PosixConsole console;
      const std::string line(200, 'x');
      for (int i = 0; i < 100; ++i) {
        console.Write(line);
        console.Write("\r\n");
      }
      console.Flush();
    }
    _exit(0);
  }
  close(pipe_fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Reads from the pseudo-terminal's master until `marker` has arrived or
// a few seconds have passed.
std::string ReadUntil(int master, char marker) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char block[256];
    const ssize_t got = read(master, block, sizeof block);
    if (got <= 0) break;
    seen.append(block, got);
  }
  return seen;
}

// On a terminal of 100 columns: the screen control a terminal takes, the
// code page 437 byte as the locale shows it, and the key wait. A dumb
// terminal takes no screen control and is 80 columns wide, as redirected
// output, but keeps the rest.
TEST(PosixConsole, TerminalControlsTheScreenAndWaitsForOneKey) {
  struct Case {
    const char* name;
    const char* locale;
    const char* term;
    bool screen_control;
    int width;
    std::string shown;  // what reaches the terminal before the key wait
  };
  const std::string control = "\x1b[H\x1b[2J\x1b[12G";
  const Case cases[] = {
      {"UTF-8 locale", "C.UTF-8", "xterm", true, 100, control + "\xE2\x96\x88" "A?"},
      {"single-byte locale", "C", "xterm", true, 100, control + "\xDB" "A?"},
      {"dumb, UTF-8 locale", "C.UTF-8", "dumb", false, 80, "\xE2\x96\x88" "A?"},
      {"dumb, single-byte locale", "C", "dumb", false, 80, "\xDB" "A?"},
  };
  for (const Case& c : cases) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_name = ptsname(master);
    const winsize size{30, 100, 0, 0};
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);

    const pid_t child = fork();
    if (child == 0) {
      const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
      termios raw{};
      if (slave < 0 || tcgetattr(slave, &raw) != 0) _exit(10);
      cfmakeraw(&raw);  // the bytes reach the master exactly as written
      raw.c_lflag |= ICANON | ECHO;
      tcsetattr(slave, TCSANOW, &raw);
      dup2(slave, 0);
      dup2(slave, 1);
      close(slave);
      close(master);
      setenv("LC_ALL", c.locale, 1);
      setenv("TERM", c.term, 1);
      PosixConsole console;
      if (console.IsTerminal() != c.screen_control || !console.IsInteractive()) _exit(11);
      if (console.Width() != c.width) _exit(12);
      console.ClearScreen();
      console.MoveToColumn(12);
      console.Write("\xDB" "A?");
      termios before{};
      tcgetattr(0, &before);
      console.WaitForKey();
      termios after{};
      tcgetattr(0, &after);
      const bool restored = before.c_lflag == after.c_lflag &&
                            before.c_cc[VMIN] == after.c_cc[VMIN] &&
                            before.c_cc[VTIME] == after.c_cc[VTIME];
      _exit(restored ? 0 : 13);
    }
    ASSERT_GT(child, 0);

    const std::string shown = ReadUntil(master, '?');
    EXPECT_EQ(shown, c.shown) << "case: " << c.name;
    // Keys typed before the wait are discarded, so keep typing until the
    // console has read one.
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      if (write(master, "k", 1) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "case: " << c.name << ": the key wait never ended";
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "case: " << c.name;
      EXPECT_EQ(WEXITSTATUS(status), 0) << "case: " << c.name;
    }
    close(master);
  }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
LocalDate CivilDate(long long days) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long day_of_era = days - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const int year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  return LocalDate{year, month, day};
}

TEST(PosixClock, FollowsTheLocalTimeZone) {
  struct Case {
    const char* name;
    const char* tz;
    long long offset;  // seconds east of UTC
  };
  const Case cases[] = {
      {"UTC", "UTC0", 0},
      {"ten hours east", "XST-10", 36000},
      {"five hours west", "XST5", -18000},
  };
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved != nullptr ? saved : "";
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    PosixClock clock;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const long long before = std::time(nullptr) + c.offset;
      const LocalDate today = clock.Today();
      const double seconds = clock.SecondsSinceMidnight();
      const long long after = std::time(nullptr) + c.offset;
      if (before / 86400 != after / 86400) continue;  // midnight passed: try again
      const LocalDate expected = CivilDate(before / 86400);
      EXPECT_EQ(today.year, expected.year) << "case: " << c.name;
      EXPECT_EQ(today.month, expected.month) << "case: " << c.name;
      EXPECT_EQ(today.day, expected.day) << "case: " << c.name;
      EXPECT_GE(seconds, static_cast<double>(before % 86400)) << "case: " << c.name;
      EXPECT_LT(seconds, static_cast<double>(after % 86400 + 1)) << "case: " << c.name;
      break;
    }
  }
  if (saved != nullptr) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// ---------------------------------------------- the command interpreter

using testing::FileExists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Sets or removes COMSPEC for one test and puts it back afterwards.
class ComspecFor {
 public:
  explicit ComspecFor(const char* value) {
    if (const char* old = std::getenv("COMSPEC")) {
      saved_ = old;
      had_ = true;
    }
    if (value) {
      setenv("COMSPEC", value, 1);
    } else {
      unsetenv("COMSPEC");
    }
  }
  ~ComspecFor() {
    if (had_) {
      setenv("COMSPEC", saved_.c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }

 private:
  std::string saved_;
  bool had_ = false;
};

// Each step foreseen first, which changes nothing: the foresight is the
// step's own outcome where the files decide it, and done where the steps
// before it would have made way (the old name deleted) or only the run
// finds it out (the log replaced meanwhile).
TEST(PosixCommandInterpreter, BuiltInStepsWithDosSemantics) {
  using Action = RotationCommand::Action;
  // D/A is the scratch log, D/B the log and D/OLD another name of it; D/X
  // a file of its own.
  struct Case {
    const char* name;
    Action action;
    const char* source;  // within the test directory, backslashes as in the settings
    const char* target;
    const char* check;
    bool done;
    const char* reason;
    bool about_log;
    std::map<std::string, std::string> after;  // files and their bytes afterwards
    std::vector<std::string> gone;
    const char* foreseen = "";  // the reason foreseen, "" for done
  };
  const Case cases[] = {
      {"delete a file", Action::DeleteIfExists, "D\\A", "", "", true, "", false, {{"D/B", "b"}}, {"D/A"}},
      {"delete a missing file", Action::DeleteIfExists, "D\\NONE", "", "", true, "", false,
       {{"D/A", "a"}}, {}},
      {"delete in a missing directory", Action::DeleteIfExists, "NODIR\\A", "", "", true, "", false, {}, {}},
      {"delete a directory", Action::DeleteIfExists, "D\\SUB", "", "", false, "Is a directory", false,
       {{"D/SUB/F", "f"}}, {}, "Is a directory"},
      {"old name as well", Action::GiveOldName, "D\\B", "D\\C", "", true, "", false,
       {{"D/B", "b"}, {"D/C", "b"}}, {}},
      {"old name that exists", Action::GiveOldName, "D\\B", "D\\X", "", false, "File exists", false,
       {{"D/B", "b"}, {"D/X", "x"}}, {}},
      {"old name of a missing file", Action::GiveOldName, "D\\NONE", "D\\C", "", false,
       "No such file or directory", false, {{"D/B", "b"}}, {"D/C"}},
      {"old name in a missing directory", Action::GiveOldName, "D\\B", "NODIR\\B", "", false,
       "No such file or directory", false, {{"D/B", "b"}}, {}, "No such file or directory"},
      {"swap into place", Action::SwapIntoPlace, "D\\A", "D\\B", "D\\OLD", true, "", false,
       {{"D/B", "a"}, {"D/OLD", "b"}}, {"D/A"}},
      {"log replaced during the run", Action::SwapIntoPlace, "D\\A", "D\\B", "D\\X", false,
       "the log was replaced during the run", true, {{"D/A", "a"}, {"D/B", "b"}, {"D/X", "x"}}, {}},
      {"swap with a missing log", Action::SwapIntoPlace, "D\\A", "D\\NONE", "D\\OLD", false,
       "No such file or directory", false, {{"D/A", "a"}}, {"D/NONE"}},
  };
  ComspecFor built_in(nullptr);
  PosixCommandInterpreter interpreter;
  EXPECT_TRUE(interpreter.BuiltIn());
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir / "D/SUB");
    WriteFile(dir / "D/A", "a");
    WriteFile(dir / "D/B", "b");
    WriteFile(dir / "D/X", "x");
    WriteFile(dir / "D/SUB/F", "f");
    ASSERT_EQ(link((dir / "D/B").c_str(), (dir / "D/OLD").c_str()), 0);
    // The previous log is the file `check` names, as the run read it.
    FileIdentity previous;
    std::string check_path = c.check;
    for (char& ch : check_path) ch = ch == '\\' ? '/' : ch;
    if (struct stat info {}; stat((dir / check_path).c_str(), &info) == 0) {
      previous = FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    }
    const RotationCommand command{"a command", c.action, dir.path() + "\\" + c.source,
                                  dir.path() + "\\" + c.target, dir.path() + "\\" + c.check, previous};
    const std::map<std::string, std::string> before = testing::TreeOf(dir.path());
    const CommandOutcome foreseen = interpreter.Foresee(command);
    EXPECT_EQ(testing::TreeOf(dir.path()), before) << "case: " << c.name << ": foreseeing changed the files";
    EXPECT_EQ(foreseen.done, std::string(c.foreseen).empty()) << "case: " << c.name;
    EXPECT_EQ(foreseen.reason, c.foreseen) << "case: " << c.name;
    const CommandOutcome outcome = interpreter.Run(command);
    EXPECT_EQ(outcome.done, c.done) << "case: " << c.name;
    EXPECT_EQ(outcome.reason, c.reason) << "case: " << c.name;
    EXPECT_EQ(outcome.about_log, c.about_log) << "case: " << c.name;
    for (const auto& [name, bytes] : c.after) {
      EXPECT_EQ(ReadFile(dir / name), bytes) << "case: " << c.name << ", file " << name;
    }
    for (const std::string& name : c.gone) {
      EXPECT_FALSE(FileExists(dir / name)) << "case: " << c.name << ", file " << name;
    }
  }
}

TEST(PosixCommandInterpreter, OldNameIsASyncedCopyWhereTheFileSystemCannotLink) {
  // /dev/shm is another file system than the test directory: a hard link
  // between them fails with EXDEV.
  TempDir dir;
  struct stat here {};
  struct stat shm {};
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::string old_name = "/dev/shm/xfersum-old-" + std::to_string(getpid());
  unlink(old_name.c_str());
  WriteFile(dir / "LOG", "the log\r\n");
  ComspecFor built_in(nullptr);
  PosixCommandInterpreter interpreter;
  const CommandOutcome outcome = interpreter.Run(
      RotationCommand{"REN LOG OLD>NUL", RotationCommand::Action::GiveOldName, dir / "LOG", old_name, "", {}});
  EXPECT_TRUE(outcome.done) << outcome.reason;
  EXPECT_EQ(ReadFile(old_name), "the log\r\n");
  EXPECT_EQ(ReadFile(dir / "LOG"), "the log\r\n");
  // Made exclusively: a second time the name exists.
  const CommandOutcome again = interpreter.Run(
      RotationCommand{"REN LOG OLD>NUL", RotationCommand::Action::GiveOldName, dir / "LOG", old_name, "", {}});
  EXPECT_EQ(again.reason, "File exists");
  unlink(old_name.c_str());
}

TEST(PosixCommandInterpreter, OutsideInterpreterGetsTheTextWithNoShellAndItsStatusCounts) {
  struct Case {
    const char* name;
    const char* body;  // the interpreter's last line
    bool done;
    const char* reason;
  };
  const Case cases[] = {
      {"exit status 0", "exit 0", true, ""},
      {"exit status 3", "exit 3", false, "exit status 3"},
      {"killed", "kill -9 $$", false, "killed by signal 9"},
  };
  // Bytes a shell would act on: the text must arrive as it is.
  const std::string text = "REN A B>NUL; echo $HOME `x` 'q' \"d\" * \\ end";
  for (const Case& c : cases) {
    TempDir dir;
    const std::string script = dir / "interpreter.sh";
    WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" \"$2\" > '" + dir / "ARGS" + "'\n" +
                          c.body + "\n");
    chmod(script.c_str(), 0755);
    ComspecFor outside(script.c_str());
    PosixCommandInterpreter interpreter;
    const CommandOutcome outcome =
        interpreter.Run(RotationCommand{text, RotationCommand::Action::GiveOldName, "A", "B", "", {}});
    EXPECT_EQ(outcome.done, c.done) << "case: " << c.name;
    EXPECT_EQ(outcome.reason, c.reason) << "case: " << c.name;
    EXPECT_EQ(ReadFile(dir / "ARGS"), "2|/C|" + text + "|") << "case: " << c.name;
  }
}

// An outside interpreter that cannot be started is error 5, foreseen so
// with the reason in a few words; one that can is foreseen as done,
// without being started.
TEST(PosixCommandInterpreter, OutsideInterpreterThatCannotStartIsError5) {
  TempDir dir;
  const std::string not_executable = dir / "plain.txt";
  WriteFile(not_executable, "#!/bin/sh\nexit 0\n");
  chmod(not_executable.c_str(), 0644);  // no execute bit: refused even to root
  const std::string program = dir / "interpreter.sh";
  WriteFile(program, "#!/bin/sh\n: > '" + dir / "STARTED" + "'\n");
  chmod(program.c_str(), 0755);
  struct Case {
    std::string comspec;
    const char* unstartable;  // "" when it can be started
  };
  const Case cases[] = {
      {dir / "missing", "does not exist"},
      {dir / "missing/below", "does not exist"},
      {not_executable, "may not be run by this user"},
      {dir.path(), "is a directory"},
      {"/dev/null", "is not a regular file"},
      {program, ""},
  };
  const RotationCommand command{"REN A B>NUL", RotationCommand::Action::GiveOldName, "A", "B", "", {}};
  for (const Case& c : cases) {
    ComspecFor outside(c.comspec.c_str());
    PosixCommandInterpreter interpreter;
    const std::optional<CommandInterpreter::Outside> named = interpreter.OutsideInterpreter();
    ASSERT_TRUE(named.has_value()) << "case: " << c.comspec;
    EXPECT_EQ(named->name, c.comspec) << "case: " << c.comspec;
    EXPECT_EQ(named->unstartable, c.unstartable) << "case: " << c.comspec;
    if (std::string(c.unstartable).empty()) {
      EXPECT_TRUE(interpreter.Foresee(command).done) << "case: " << c.comspec;
      EXPECT_FALSE(FileExists(dir / "STARTED")) << "case: " << c.comspec;
      continue;
    }
    EXPECT_EQ(ErrorOf([&] { interpreter.Foresee(command); }), error::IllegalFunctionCall) << "case: " << c.comspec;
    EXPECT_EQ(ErrorOf([&] { interpreter.Run(command); }), error::IllegalFunctionCall) << "case: " << c.comspec;
  }
}

TEST(PosixCommandInterpreter, EmptyComspecMeansTheBuiltInInterpreter) {
  TempDir dir;
  WriteFile(dir / "A", "a");
  ComspecFor empty("");
  PosixCommandInterpreter interpreter;
  const CommandOutcome outcome = interpreter.Run(
      RotationCommand{"REN A B>NUL", RotationCommand::Action::GiveOldName, dir / "A", dir / "B", "", {}});
  EXPECT_TRUE(outcome.done) << outcome.reason;
  EXPECT_EQ(ReadFile(dir / "B"), "a");
  EXPECT_TRUE(interpreter.BuiltIn());
  EXPECT_FALSE(interpreter.OutsideInterpreter().has_value());
}

}  // namespace
}  // namespace xfersum
