// The Windows host layer's console redirected to a file: bytes unchanged,
// nothing for screen control, the width 80, and no key wait. (The console
// of a real console window is run whole, in a terminal, by the whole-run
// tests.)
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/win32/win32_console.h"
#include "win32_test_support.h"

namespace xfersum {
namespace {

using testing::win32::ReadFile;
using testing::win32::ScratchDirectory;

class RedirectedConsole : public ScratchDirectory {
 protected:
  // Standard output is the file "console" while the console is built and
  // used; what it wrote is in the file once it is gone.
  void SetUp() override {
    ScratchDirectory::SetUp();
    file_ = CreateFileW(L"console", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
    saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, file_);
  }
  void TearDown() override {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    ScratchDirectory::TearDown();
  }
  std::string Written() {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return ReadFile("console");
  }
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE saved_ = INVALID_HANDLE_VALUE;
};

TEST_F(RedirectedConsole, WritesBytesUnchangedAndNothingForScreenControl) {
  std::string high;
  for (int byte = 128; byte < 256; ++byte) high += static_cast<char>(byte);
  {
    Win32Console console;
    EXPECT_FALSE(console.IsTerminal());
    EXPECT_FALSE(console.IsInteractive());
    EXPECT_EQ(console.Width(), 80);
    console.ClearScreen();
    console.Write("Counting messages in TRANSFER.LOG   ");
    console.MoveToColumn(37);
    console.Write("\xb0");
    console.MoveToColumn(37);
    console.Write(" ");
    console.Write("\r\n" + high + "\r\n");
    console.WaitForKey();
  }
  EXPECT_EQ(Written(), "Counting messages in TRANSFER.LOG   \xb0 \r\n" + high + "\r\n");
}

TEST_F(RedirectedConsole, OutputWaitsForTheLineEndOrAFlush) {
  Win32Console console;
  console.Write("part");
  EXPECT_EQ(ReadFile("console"), "");
  console.Write(" line\r\n");
  EXPECT_EQ(ReadFile("console"), "part line\r\n");
  console.Write("tail");
  console.Flush();
  EXPECT_EQ(ReadFile("console"), "part line\r\ntail");
}

}  // namespace
}  // namespace xfersum
