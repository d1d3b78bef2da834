// The Windows host layer's rotation commands: the command line an outside
// interpreter is given, when COMSPEC leaves the commands to the built-in
// steps, and those steps on a log that the run and the mailer hold open.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "log/log_trimming.h"
#include "platform/win32/command_line_quoting.h"
#include "platform/win32/win32_command_interpreter.h"
#include "platform/win32/win32_file_system.h"
#include "test_support.h"
#include "win32_test_support.h"

namespace xfersum {
namespace {

using testing::ErrorOf;
using testing::win32::HelperProgram;
using testing::win32::ReadFile;
using testing::win32::ScratchDirectory;
using testing::win32::WriteWhole;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The arguments the system's own splitting finds in a command line,
// after the program's name.
std::vector<std::wstring> SplitArguments(const std::wstring& line) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(words[i]);
  LocalFree(words);
  return arguments;
}

TEST(Win32CommandLine, SplitsBackIntoExactlyTheArguments) {
  struct Case {
    const char* name;
    std::wstring argument;
  };
  const Case cases[] = {
      {"a plain word", L"/C"},
      {"empty", L""},
      {"blanks", L"IF EXIST transfer.old  DEL transfer.old>NUL"},
      {"a tab", L"a\tb"},
      {"a quote", L"REN \"a b\" c"},
      {"backslashes inside", L"REN NET\\TRANSFER.LOG TRANSFER.OLD>NUL"},
      {"backslashes before a quote", L"say \\\"hi\\\\\""},
      {"backslashes at the end, quoted", L"C:\\Board Files\\"},
      {"backslashes at the end, unquoted", L"C:\\BOARD\\\\"},
      {"only a quote", L"\""},
  };
  for (const Case& c : cases) {
    const std::wstring line = CommandLine(L"C:\\Program Files\\shell.exe", {L"/C", c.argument});
    EXPECT_EQ(SplitArguments(line), (std::vector<std::wstring>{L"/C", c.argument})) << "case: " << c.name;
  }
}

// Sets COMSPEC, or removes it, for one test and puts it back afterwards.
class Comspec {
 public:
  explicit Comspec(const wchar_t* value) {
    wchar_t saved[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"COMSPEC", saved, MAX_PATH);
    if (length > 0 && length < MAX_PATH) saved_ = std::wstring(saved, length);
    SetEnvironmentVariableW(L"COMSPEC", value);
  }
  ~Comspec() { SetEnvironmentVariableW(L"COMSPEC", saved_ ? saved_->c_str() : nullptr); }
  Comspec(const Comspec&) = delete;
  Comspec& operator=(const Comspec&) = delete;

 private:
  std::optional<std::wstring> saved_;
};

std::wstring SystemDirectory() {
  wchar_t system[MAX_PATH];
  return std::wstring(system, GetSystemDirectoryW(system, MAX_PATH));
}

TEST(Win32Commands, BuiltInUnlessComspecNamesAnotherProgram) {
  const std::wstring system = SystemDirectory();
  std::wstring upper = system;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  struct Case {
    const char* name;
    std::optional<std::wstring> comspec;
    bool built_in;
  };
  const Case cases[] = {
      {"unset", std::nullopt, true},
      {"empty", L"", true},
      {"the system's cmd.exe", system + L"\\cmd.exe", true},
      {"the same in capitals", upper + L"\\CMD.EXE", true},
      {"the same through ..", system + L"\\..\\" + system.substr(system.find_last_of(L'\\') + 1) + L"\\cmd.exe",
       true},
      {"another cmd.exe", L"C:\\Tools\\cmd.exe", false},
      {"another interpreter", HelperProgram(L"record_args.exe"), false},
  };
  for (const Case& c : cases) {
    const Comspec comspec(c.comspec ? c.comspec->c_str() : nullptr);
    EXPECT_EQ(Win32CommandInterpreter().BuiltIn(), c.built_in) << "case: " << c.name;
  }
}

class OutsideInterpreter : public ScratchDirectory {};

TEST_F(OutsideInterpreter, GetsSlashCAndTheCommandTextAndIsWaitedFor) {
  Win32CommandInterpreter commands;
  const std::string text = "REN \"NET\\A B.LOG\" C.LOG\\>NUL";
  RotationCommand command;
  command.text = text;
  {
    const Comspec comspec(HelperProgram(L"record_args.exe").c_str());
    const CommandOutcome outcome = commands.Run(command);
    EXPECT_TRUE(outcome.done) << outcome.reason;
  }
  EXPECT_EQ(ReadFile("comspec.args"), "/C\n" + text + "\n");

  {
    // The helper exits 2 when it does not know its arguments.
    const Comspec comspec(HelperProgram(L"test_helper.exe").c_str());
    const CommandOutcome outcome = commands.Run(command);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.reason, "exit status 2");
    EXPECT_FALSE(outcome.about_log);
  }
  {
    const Comspec comspec(L"C:\\nowhere\\shell.exe");
    EXPECT_EQ(ErrorOf([&] { commands.Run(command); }), error::IllegalFunctionCall);
  }
}

// A board directory whose log the run has open for reading and the mailer
// for appending, both sharing everything, and whose scratch log the run
// has written and holds open, as when the rotation begins.
class BuiltInRotation : public ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    std::filesystem::create_directory("NET");
    WriteWhole("NET\\TRANSFER.LOG", "previous\r\n");
    WriteWhole("NET\\TRANSFER.OLD", "older\r\n");
    log_ = files_.OpenForReading("NET\\TRANSFER.LOG");
    scratch_ = files_.CreateNew("NET\\SCRATCH.LOG");
    scratch_->Write("kept\r\n", 6);
  }
  void TearDown() override {
    if (mailer_ != INVALID_HANDLE_VALUE) CloseHandle(mailer_);
    log_.reset();
    scratch_.reset();
    ScratchDirectory::TearDown();
  }
  // The mailer opens the log, sharing deletion or not.
  void MailerHolds(DWORD share) {
    mailer_ = CreateFileW(L"NET\\TRANSFER.LOG", FILE_APPEND_DATA | SYNCHRONIZE, share, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(mailer_, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  }
  std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("NET")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The commands run until one fails; its outcome, or the last one's.
  CommandOutcome Rotate() {
    CommandOutcome outcome;
    std::vector<RotationCommand> rotation = RotationCommands("NET\\TRANSFER.LOG", "TRANSFER.OLD");
    rotation.back().previous = log_->Identity();  // the log as the run read it
    for (const RotationCommand& command : rotation) {
      outcome = commands_.Run(command);
      if (!outcome.done) break;
    }
    return outcome;
  }

  Win32FileSystem files_;
  Win32CommandInterpreter commands_;
  std::unique_ptr<InputFile> log_;
  std::unique_ptr<OutputFile> scratch_;
  HANDLE mailer_ = INVALID_HANDLE_VALUE;
  const Comspec built_in_{nullptr};
};

TEST_F(BuiltInRotation, TheCopyTakesTheLogsPlaceWhileTheLogIsOpen) {
  MailerHolds(ShareAll);
  const FileIdentity previous = log_->Identity();
  const FileIdentity copy = scratch_->Identity();
  const CommandOutcome outcome = Rotate();
  ASSERT_TRUE(outcome.done) << outcome.reason;
  EXPECT_EQ(files_.IdentityOf("NET\\TRANSFER.LOG"), std::optional<FileIdentity>(copy));
  EXPECT_EQ(files_.IdentityOf("NET\\TRANSFER.OLD"), std::optional<FileIdentity>(previous));

  // The mailer's record after the swap lands in the previous log, where
  // the run still reads it.
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(mailer_, "late\r\n", 6, &done, nullptr));
  char bytes[32];
  EXPECT_EQ(std::string(bytes, log_->ReadAt(bytes, sizeof bytes, 0)), "previous\r\nlate\r\n");
  scratch_->Close();
  EXPECT_EQ(ReadFile("NET\\TRANSFER.LOG"), "kept\r\n");

  // Once the previous log is closed, no scratch log and no other name of
  // it is left.
  CloseHandle(mailer_);
  mailer_ = INVALID_HANDLE_VALUE;
  log_.reset();
  EXPECT_EQ(Names(), (std::set<std::string>{"TRANSFER.LOG", "TRANSFER.OLD"}));
  EXPECT_EQ(ReadFile("NET\\TRANSFER.OLD"), "previous\r\nlate\r\n");
}

TEST_F(BuiltInRotation, AMailerThatDoesNotShareDeletionKeepsTheLogAsItIs) {
  MailerHolds(FILE_SHARE_READ | FILE_SHARE_WRITE);
  const CommandOutcome outcome = Rotate();
  EXPECT_FALSE(outcome.done);
  EXPECT_FALSE(outcome.about_log);
  // The system's text, on one line and without its closing period.
  EXPECT_FALSE(outcome.reason.empty());
  EXPECT_EQ(outcome.reason.find_first_of("\r\n"), std::string::npos) << outcome.reason;
  EXPECT_NE(outcome.reason.back(), '.') << outcome.reason;
  EXPECT_EQ(files_.IdentityOf("NET\\TRANSFER.LOG"), std::optional<FileIdentity>(log_->Identity()));
  EXPECT_EQ(Names(), (std::set<std::string>{"TRANSFER.LOG", "SCRATCH.LOG"}))
      << "the old log deleted, as the first command asks; no old name for the log";
}

TEST_F(BuiltInRotation, OldNameThatStandsFailsTheSecondCommand) {
  const std::vector<RotationCommand> rotation = RotationCommands("NET\\TRANSFER.LOG", "TRANSFER.OLD");
  const CommandOutcome outcome = commands_.Run(rotation[1]);
  EXPECT_FALSE(outcome.done);
  EXPECT_FALSE(outcome.reason.empty());
  EXPECT_EQ(ReadFile("NET\\TRANSFER.OLD"), "older\r\n");
}

TEST_F(BuiltInRotation, ALogReplacedDuringTheRunIsLeftInPlace) {
  std::vector<RotationCommand> rotation = RotationCommands("NET\\TRANSFER.LOG", "TRANSFER.OLD");
  rotation.back().previous = log_->Identity();
  ASSERT_TRUE(commands_.Run(rotation[0]).done);
  ASSERT_TRUE(commands_.Run(rotation[1]).done);
  // Someone puts another file under the log's name.
  WriteWhole("NET\\OTHER.LOG", "other\r\n");
  ASSERT_TRUE(MoveFileExW(L"NET\\TRANSFER.LOG", L"NET\\GONE.LOG", 0)) << "error " << GetLastError();
  ASSERT_TRUE(MoveFileExW(L"NET\\OTHER.LOG", L"NET\\TRANSFER.LOG", 0)) << "error " << GetLastError();
  const CommandOutcome outcome = commands_.Run(rotation[2]);
  EXPECT_FALSE(outcome.done);
  EXPECT_TRUE(outcome.about_log);
  EXPECT_EQ(outcome.reason, "the log was replaced during the run");
  EXPECT_EQ(ReadFile("NET\\TRANSFER.LOG"), "other\r\n");
  EXPECT_EQ(files_.IdentityOf("NET\\SCRATCH.LOG"), std::optional<FileIdentity>(scratch_->Identity()));
}

TEST_F(BuiltInRotation, DeletingAnOldLogThatIsNotThereIsDone) {
  const std::vector<RotationCommand> rotation = RotationCommands("NET\\TRANSFER.LOG", "TRANSFER.OLD");
  ASSERT_TRUE(commands_.Run(rotation[0]).done);
  EXPECT_TRUE(commands_.Run(rotation[0]).done) << "a second time";
  EXPECT_TRUE(commands_.Run(RotationCommands("NOWHERE\\TRANSFER.LOG", "TRANSFER.OLD")[0]).done)
      << "in a directory that is not there";
}

}  // namespace
}  // namespace xfersum
