// One run at a time: the POSIX run lock on real directories, with the test
// holding a lock in another run's place; and the driver's use of it on the
// fakes: which directories, when it waits, when it lets go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "directory_hold.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "fakes.h"
#include "platform/posix/posix_run_lock.h"
#include "test_support.h"

namespace xfersum {
namespace {

using namespace std::chrono_literals;
using testing::DirectoryHold;
using testing::ErrorOf;
using testing::FakeHost;
using testing::HeldByAnother;

// The descriptors of this process that are open on the directory.
std::vector<int> DescriptorsOn(const std::string& path) {
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return {};
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_dev == target.st_dev && info.st_ino == target.st_ino) {
      found.push_back(fd);
    }
  }
  return found;
}

std::pair<dev_t, ino_t> IdentityOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {info.st_dev, info.st_ino};
}

// Each test runs in a fresh directory of its own, which is also the
// current directory, holding the directories "a" and "b", a symbolic link
// "link" to "a" and a regular file "plain".
class PosixRunLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xfersum-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::filesystem::create_directory("a");
    std::filesystem::create_directory("b");
    std::filesystem::create_directory_symlink("a", "link");
    std::ofstream("plain") << "plain\r\n";
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // "a" and "b" in the order the lock takes them.
  std::pair<std::string, std::string> InLockOrder() {
    return IdentityOf("a") < IdentityOf("b") ? std::pair{"a", "b"} : std::pair{"b", "a"};
  }

  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

// Acquire on a thread of its own, so that the test can let go of its lock
// while the run lock waits.
class AcquireOnAThread {
 public:
  AcquireOnAThread(PosixRunLock& lock, std::vector<std::string> names)
      : waiting_future_(waiting_.get_future()) {
    thread_ = std::thread([this, &lock, names = std::move(names)] {
      try {
        lock.Acquire(names, [this] {
          if (waits_++ == 0) waiting_.set_value();
        });
      } catch (const RunError& e) {
        error_ = e.number();
      }
      returned_ = true;
    });
  }
  ~AcquireOnAThread() {
    if (thread_.joinable()) thread_.join();
  }

  // Whether the run lock has begun to wait (it is given a few seconds).
  bool Waits() { return waiting_future_.wait_for(10s) == std::future_status::ready; }
  bool Returned() const { return returned_; }
  int waits() const { return waits_; }
  // Waits for Acquire to return: the error it gave, 0 for none.
  int Join() {
    thread_.join();
    return error_;
  }

 private:
  std::promise<void> waiting_;
  std::future<void> waiting_future_;
  std::atomic<int> waits_{0};
  std::atomic<bool> returned_{false};
  int error_ = 0;
  std::thread thread_;
};

TEST_F(PosixRunLockTest, EachDirectoryOnceOnADescriptorClosedOnExec) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    std::vector<std::string> held;
  };
  const Case cases[] = {
      {"the current directory, empty and as .\\", {"", ".\\"}, {"."}},
      {"with and without a separator, backslash and slash", {"a", "a\\", "a/"}, {"a"}},
      {"through .. and through a symbolic link", {"b\\..\\a", "link", "a"}, {"a"}},
      {"two directories", {"b", "a"}, {"a", "b"}},
      {"missing ones, and a file, are skipped", {"missing", "plain", "missing\\deeper\\", "a\\"},
       {"a"}},
      {"none at all", {"missing"}, {}},
  };
  for (const Case& c : cases) {
    PosixRunLock lock(200ms);
    int waits = 0;
    EXPECT_EQ(ErrorOf([&] { lock.Acquire(c.names, [&] { ++waits; }); }), 0) << "case: " << c.name;
    EXPECT_EQ(waits, 0) << "case: " << c.name;
    for (const std::string& path : c.held) {
      EXPECT_TRUE(HeldByAnother(path)) << "case: " << c.name << ", " << path;
      const std::vector<int> fds = DescriptorsOn(path);
      ASSERT_EQ(fds.size(), 1u) << "case: " << c.name << ", " << path;
      EXPECT_NE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0) << "case: " << c.name << ", " << path;
    }
    lock.Release();
    for (const char* path : {".", "a", "b"}) {
      EXPECT_FALSE(HeldByAnother(path)) << "case: " << c.name << ", released " << path;
      EXPECT_EQ(DescriptorsOn(path).size(), 0u) << "case: " << c.name << ", released " << path;
    }
  }
}

// The test holds one of the two directories. The lock takes them in
// ascending order of device and inode, holding the first while it waits
// for the second; it tells of the wait once, and is done as soon as the
// test lets go.
TEST_F(PosixRunLockTest, WaitsOnceForTheHolderAndTakesItWhenLetGo) {
  const auto [first, second] = InLockOrder();
  struct Case {
    const char* name;
    std::string held_by_test;
    std::string other;
    bool other_held_while_waiting;
  };
  const Case cases[] = {
      {"the first held: the second is not taken yet", first, second, false},
      {"the second held: the first is taken already", second, first, true},
  };
  for (const Case& c : cases) {
    DirectoryHold hold(c.held_by_test);
    ASSERT_TRUE(hold.Take()) << "case: " << c.name;
    PosixRunLock lock(30s);
    AcquireOnAThread acquire(lock, {second, first});  // the order of the names is no matter
    ASSERT_TRUE(acquire.Waits()) << "case: " << c.name;
    EXPECT_FALSE(acquire.Returned()) << "case: " << c.name;
    EXPECT_EQ(HeldByAnother(c.other), c.other_held_while_waiting) << "case: " << c.name;
    const auto let_go = std::chrono::steady_clock::now();
    hold.LetGo();
    EXPECT_EQ(acquire.Join(), 0) << "case: " << c.name;
    // Retried every few hundredths of a second, nowhere near the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - let_go, 5s) << "case: " << c.name;
    EXPECT_EQ(acquire.waits(), 1) << "case: " << c.name;
    EXPECT_TRUE(HeldByAnother("a")) << "case: " << c.name;
    EXPECT_TRUE(HeldByAnother("b")) << "case: " << c.name;
  }
}

// Both held: the lock takes the first when the test lets go of it, waits
// on for the second, and still tells of its wait only once.
TEST_F(PosixRunLockTest, OneWaitForSeveralHolders) {
  const auto [first, second] = InLockOrder();
  DirectoryHold hold_first(first);
  DirectoryHold hold_second(second);
  ASSERT_TRUE(hold_first.Take());
  ASSERT_TRUE(hold_second.Take());
  PosixRunLock lock(30s);
  AcquireOnAThread acquire(lock, {"a", "b"});
  ASSERT_TRUE(acquire.Waits());
  hold_first.LetGo();
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!HeldByAnother(first) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(HeldByAnother(first)) << "the lock did not take the first directory";
  EXPECT_FALSE(acquire.Returned());
  hold_second.LetGo();
  EXPECT_EQ(acquire.Join(), 0);
  EXPECT_EQ(acquire.waits(), 1);
}

// Past the limit the lock gives up with error 70 and keeps nothing, not
// even the directory it had taken before it waited.
TEST_F(PosixRunLockTest, AWaitPastTheLimitIsError70AndHoldsNothing) {
  const auto [first, second] = InLockOrder();
  DirectoryHold hold(second);
  ASSERT_TRUE(hold.Take());
  PosixRunLock lock(300ms);
  int waits = 0;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { lock.Acquire({"a", "b"}, [&] { ++waits; }); }), error::PermissionDenied);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms);
  EXPECT_EQ(waits, 1);
  EXPECT_FALSE(HeldByAnother(first));
  EXPECT_EQ(DescriptorsOn(first).size(), 0u);
}

// --- The driver, on the fakes ------------------------------------------------

std::string SettingsFile(const std::string& log_file, const std::string& use_colour_file = "N") {
  return testing::CrLf({"My Board Stats", "The Board", "NetMail", "status.dat", "confs.lst",
                        log_file, "sum.ans", "sum.asc", "last.ans", "last.asc", "graph.ans",
                        "graph.asc", "7", "transfer.old", use_colour_file, "colors.dat"});
}

void LayOutBoard(FakeHost& fake, const std::string& log_file, const std::string& use_colour_file = "N") {
  fake.files.files["xfersum.cfg"] = SettingsFile(log_file, use_colour_file);
  fake.files.files["confs.lst"] = testing::CrLf({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
  fake.files.files[log_file] = "";
  fake.files.files["status.dat"] = testing::CrLf({"x", "y"});
}

const std::string kBanner =
    "XFERSUM.EXE v1.32 by the XFERSUM authors\r\n"
    "               Compiled on 07/05/91\r\n"
    "Running on The Board for NetMail Network\r\n";
const std::string kWaiting = "Waiting for another XFERSUM run\r\n";
const std::string kDone = "\r\n  *** XFERSUM DONE! ***\r\n";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The board's directory (the current one) and the log's, asked for right
// after the banner; a run that waits says so there and is otherwise the
// same run; the lock is let go once, after the done line.
TEST(RunLockInTheRun, BoardAndLogDirectoriesAfterTheBannerUntilTheEnd) {
  struct Case {
    std::string log_file;
    std::string log_directory;
  };
  const Case cases[] = {
      {"transfer.log", ""},
      {"C:\\NET\\TRANSFER.LOG", "C:\\NET\\"},
      {"net/sub\\transfer.log", "net/sub\\"},
  };
  for (const Case& c : cases) {
    FakeHost free_board;
    LayOutBoard(free_board, c.log_file);
    std::string at_release;
    free_board.run_lock.on_release = [&] { at_release = free_board.console.out; };
    RunProgram(free_board.host);
    const std::vector<std::vector<std::string>> asked = {{"", c.log_directory}};
    EXPECT_EQ(free_board.run_lock.acquired, asked) << "case: " << c.log_file;
    EXPECT_EQ(free_board.run_lock.releases, 1) << "case: " << c.log_file;
    EXPECT_TRUE(EndsWith(at_release, kDone)) << "case: " << c.log_file << "\n" << at_release;
    const std::string& out = free_board.console.out;
    ASSERT_EQ(out.substr(0, kBanner.size()), kBanner) << "case: " << c.log_file;

    FakeHost held_board;
    LayOutBoard(held_board, c.log_file);
    held_board.run_lock.held_by_another = true;
    RunProgram(held_board.host);
    EXPECT_EQ(held_board.console.out, kBanner + kWaiting + out.substr(kBanner.size()))
        << "case: " << c.log_file;
    EXPECT_EQ(held_board.run_lock.releases, 1) << "case: " << c.log_file;
  }
}

// A wait past the limit comes before the colour choice, so even with the
// colour file selected the error trap is not armed: the stop report of
// error 70, no file written, the lock let go before the key prompt.
TEST(RunLockInTheRun, AWaitPastTheLimitIsTheStopReportOf70) {
  FakeHost fake;
  LayOutBoard(fake, "transfer.log", "Y");
  fake.files.files["colors.dat"] = "";
  const std::map<std::string, std::string> before = fake.files.files;
  fake.console.interactive = true;
  fake.run_lock.held_by_another = true;
  fake.run_lock.wait_times_out = true;
  int key_waits_at_release = -1;
  fake.run_lock.on_release = [&] { key_waits_at_release = fake.console.key_waits; };
  RunProgram(fake.host);
  EXPECT_TRUE(std::regex_match(
      fake.console.out,
      std::regex(kBanner + kWaiting +
                 "\r\nPermission denied in line No line number in module XFERSUM  at address "
                 "[0-9A-F]{4}:[0-9A-F]{4}\r\n\r\nHit any key to return to system\r\n")))
      << fake.console.out;
  EXPECT_EQ(fake.files.files, before);
  EXPECT_EQ(fake.run_lock.releases, 1);
  EXPECT_EQ(key_waits_at_release, 0);
  EXPECT_EQ(fake.console.key_waits, 1);
}

// A run stopped by an error in a bulletin lets go once its files are closed
// (what it wrote has reached the bulletin) and before the key prompt. A
// negative four-day total gives a negative ANSI OUT bar, error 5.
TEST(RunLockInTheRun, AStopLetsGoAfterClosingTheFilesAndBeforeTheKeyPrompt) {
  FakeHost fake;
  fake.files.files = testing::NegativeCountBoard();
  fake.console.interactive = true;
  std::string graph_at_release;
  int key_waits_at_release = -1;
  fake.run_lock.on_release = [&] {
    graph_at_release = fake.files.files["graph.ans"];
    key_waits_at_release = fake.console.key_waits;
  };
  RunProgram(fake.host);
  ASSERT_NE(fake.console.out.find("\r\nIllegal function call in line "), std::string::npos)
      << fake.console.out;
  EXPECT_EQ(fake.run_lock.releases, 1);
  EXPECT_EQ(graph_at_release, fake.files.files["graph.ans"]);
  EXPECT_EQ(graph_at_release.substr(0, 6), "\x1b[2J\r\n");
  EXPECT_EQ(key_waits_at_release, 0);
  EXPECT_EQ(fake.console.key_waits, 1);
}

TEST(RunLockInTheRun, OnlyAPlainRunTakesTheLock) {
  struct Case {
    std::vector<std::string> args;
    std::size_t acquires;
  };
  const Case cases[] = {
      {{"--help"}, 0}, {{"--version"}, 0}, {{"--check"}, 0}, {{"-x"}, 0}, {{}, 1}, {{"board"}, 1}};
  for (const Case& c : cases) {
    FakeHost fake;
    LayOutBoard(fake, "transfer.log");
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "xfersum");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::FakeWorkingDirectory directory;
    RunCommandLine(static_cast<int>(args.size()), argv.data(), fake.host, directory);
    EXPECT_EQ(fake.run_lock.acquired.size(), c.acquires) << "case: " << args.back();
  }
}

}  // namespace
}  // namespace xfersum
