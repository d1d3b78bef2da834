// The rotation where the host falls short, in whole runs of the built
// program with the date fixed: a file system that cannot make hard links
// (the old name is then a synced copy of the log), and an outside
// interpreter that cannot be started for the last command, after the ones
// before it renamed the log away.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "board_builder.h"
#include "platform/posix/posix_file_system.h"
#include "program_run.h"

namespace xfersum {
namespace {

using testing::Board;
using testing::ExchangesOn;
using testing::FileExists;
using testing::ReadFile;

// Two days before the kept days, seven kept days.
testing::CopiedForm BoardLog() {
  return ExchangesOn({"06-27-91", "06-28-91", "06-29-91", "06-30-91", "07-01-91", "07-02-91",
                      "07-03-91", "07-04-91", "07-05-91"},
                     "06-29-91", 1);
}

// Where link(2) fails with EPERM the old name is a copy of the log: the
// swap still finds the log it read in the scratch file's place, and the
// run trims; so does the next one.
TEST(RotationFallback, WithoutHardLinksTheOldLogIsACopy) {
  Board board;
  board.Lay(BoardLog().Bytes());
  const std::string preload = std::string(XFERSUM_REFUSE_LINK) + " " + testing::RequireFakeTimeLibrary();
  const std::string environment = "-u COMSPEC LD_PRELOAD='" + preload + "' FAKETIME='@1991-07-05 12:00:00' ";
  for (int run = 1; run <= 2; ++run) {
    const testing::RunResult result = testing::RunProgramIn(board.dir.path(), "", environment);
    // Today's export and the three days before it: 12 and 3 each day.
    EXPECT_EQ(result.console, board.Console(4 * 15, 0, board.TrimmedLine())) << "run " << run;
    EXPECT_EQ(ReadFile(board.Log()), BoardLog().Kept()) << "run " << run;
    EXPECT_EQ(ReadFile(board.OldLog()), run == 1 ? BoardLog().Bytes() : BoardLog().Kept()) << "run " << run;
    EXPECT_FALSE(FileExists(board.Scratch())) << "run " << run;
    struct stat info {};
    ASSERT_EQ(stat(board.OldLog().c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 1u) << "run " << run << ": the old log is a file of its own";
  }
}

// The interpreter renames the log away on the second command and is gone
// for the third: the run stops with error 5, as on DOS, but the log's name
// holds the previous log again first, and no scratch file is left.
TEST(RotationFallback, AnInterpreterThatCannotBeStartedLeavesNothingHalfDone) {
  Board board;
  board.Lay(BoardLog().Bytes());
  const std::string script = board.dir.path() + "/interpreter.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n"
           "case \"$2\" in\n"
           "  REN\\ NET\\\\TRANSFER.LOG*) mv NET/TRANSFER.LOG NET/TRANSFER.OLD; rm -f \"$0\" ;;\n"
           "esac\n"
           "exit 0\n";
  }
  chmod(script.c_str(), 0755);
  const testing::RunResult result =
      testing::RunProgramIn(board.dir.path(), "1991-07-05", "COMSPEC='" + script + "' ");
  EXPECT_NE(result.console.find("\r\nIllegal function call in line "), std::string::npos) << result.console;
  EXPECT_FALSE(FileExists(script)) << "the interpreter did not run the second command";
  EXPECT_EQ(ReadFile(board.Log()), BoardLog().Bytes());
  EXPECT_FALSE(FileExists(board.OldLog()));
  EXPECT_FALSE(FileExists(board.Scratch()));
}

// The names the refusals compare: one path however it is spelled, one
// entry reached through a link to its directory, and two hard links of a
// file, which are the same file but two names (removing one loses
// nothing). Letter case counts here, where the file system keeps it.
TEST(RotationFallback, SameFileAndSameEntry) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "NET");
  testing::WriteFile(dir / "NET/LOG", "log");
  ASSERT_EQ(link((dir / "NET/LOG").c_str(), (dir / "NET/OLD").c_str()), 0);
  ASSERT_EQ(symlink("NET", (dir / "ALIAS").c_str()), 0);
  struct Case {
    std::string a;
    std::string b;
    bool same_file;
    bool same_entry;
  };
  const std::string d = dir.path();
  const Case cases[] = {
      {d + "\\NET\\LOG", d + "/NET/./LOG", true, true},
      {d + "/NET/LOG", d + "/NET/../NET//LOG", true, true},
      {d + "/NET/LOG", d + "/ALIAS/LOG", true, true},
      {d + "/NET/LOG", d + "/NET/OLD", true, false},
      {d + "/NET/LOG", d + "/NET/log", false, false},
      {d + "/NET/LOG", d + "/NET/NONE", false, false},
      {d + "/NET/NEW", d + "/ALIAS/NEW", true, true},
  };
  PosixFileSystem files;
  for (const Case& c : cases) {
    EXPECT_EQ(files.SameFile(c.a, c.b), c.same_file) << "case: " << c.a << " and " << c.b;
    EXPECT_EQ(files.SameEntry(c.a, c.b), c.same_entry) << "case: " << c.a << " and " << c.b;
  }
}

}  // namespace
}  // namespace xfersum
