// The Windows run lock: a directory's mutex held by another holder (a
// thread of the test, as a mutex is a thread's) makes a run wait, once
// told, until it is let go or the limit passes; every name of a directory
// meets one mutex; a holder that ends without letting go frees it.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "platform/win32/win32_run_lock.h"
#include "test_support.h"
#include "win32_test_support.h"

namespace xfersum {
namespace {

using namespace std::chrono_literals;
using testing::ErrorOf;
using testing::win32::ScratchDirectory;

// Another run's hold on directories: a thread of its own takes the lock
// and keeps it until let go, or ends without letting go.
class OtherRun {
 public:
  enum class Ending { LetsGo, EndsHolding };
  explicit OtherRun(std::vector<std::string> directories, Ending ending = Ending::LetsGo)
      : thread_([this, directories, ending] {
          auto* lock = new Win32RunLock;
          lock->Acquire(directories, [] {});
          held_.set_value();
          go_.get_future().wait();
          // A holder that ends still owning the mutexes is let go of by the
          // system, as a killed process is: its lock is left undestroyed,
          // its handles open.
          if (ending == Ending::LetsGo) delete lock;
        }) {
    held_.get_future().wait();
  }
  ~OtherRun() { LetGo(); }
  OtherRun(const OtherRun&) = delete;
  OtherRun& operator=(const OtherRun&) = delete;
  void LetGo() {
    if (thread_.joinable()) {
      go_.set_value();
      thread_.join();
    }
  }

 private:
  std::promise<void> held_;
  std::promise<void> go_;
  std::thread thread_;
};

class Win32RunLockTest : public ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    std::filesystem::create_directory("NET");
  }
};

TEST_F(Win32RunLockTest, WaitsOnceToldUntilTheOtherLetsGo) {
  OtherRun other({"NET\\"});
  Win32RunLock lock(30s);
  int told = 0;
  lock.Acquire({"", "NET\\"}, [&] {
    ++told;
    other.LetGo();  // the wait begins after this
  });
  EXPECT_EQ(told, 1);
  lock.Release();
}

TEST_F(Win32RunLockTest, GivesUpAfterTheLimitHoldingNone) {
  std::optional<OtherRun> other(std::in_place, std::vector<std::string>{"NET"});
  Win32RunLock lock(200ms);
  int told = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { lock.Acquire({"", "NET"}, [&] { ++told; }); }), error::PermissionDenied);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(told, 1);
  other.reset();
  // The board's directory, taken before the wait, was let go: another run
  // takes both at once.
  OtherRun next({"", "NET"});
}

TEST_F(Win32RunLockTest, EveryNameOfADirectoryMeetsOneMutex) {
  const std::string absolute = std::filesystem::current_path().string();
  struct Case {
    const char* name;
    std::string held;
    std::string wanted;
  };
  const Case cases[] = {
      {"the current directory and its full path", "", absolute},
      {"letter case", "NET", "net\\"},
      {"slashes and dot-dot", "NET\\..\\NET", absolute + "/NET/"},
  };
  for (const Case& c : cases) {
    OtherRun other({c.held});
    Win32RunLock lock(50ms);
    int told = 0;
    EXPECT_EQ(ErrorOf([&] { lock.Acquire({c.wanted}, [&] { ++told; }); }), error::PermissionDenied)
        << "case: " << c.name;
    EXPECT_EQ(told, 1) << "case: " << c.name;
  }
}

TEST_F(Win32RunLockTest, AHolderThatEndsWithoutLettingGoFreesTheDirectory) {
  OtherRun other({"NET"}, OtherRun::Ending::EndsHolding);
  other.LetGo();
  Win32RunLock lock(1s);
  int told = 0;
  lock.Acquire({"NET"}, [&] { ++told; });
  EXPECT_EQ(told, 0);
}

TEST_F(Win32RunLockTest, AMissingDirectoryIsNotLocked) {
  Win32RunLock lock(50ms);
  int told = 0;
  lock.Acquire({"NOWHERE\\", ""}, [&] { ++told; });
  EXPECT_EQ(told, 0);
  lock.Release();
  lock.Release();
}

}  // namespace
}  // namespace xfersum
