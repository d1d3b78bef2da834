// Whole runs of the built program in temporary directories.
#include <gtest/gtest.h>

#include <regex>

#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::CrLf;
using testing::RunProgramIn;
using testing::StopLine;
using testing::TempDir;
using testing::WriteFile;

TEST(ProgramRun, MissingSettingsFile) {
  TempDir dir;
  // No date is fixed, so this run needs no faketime library.
  auto run = RunProgramIn(dir.path());
  // A stop on an error still exits with 0; a run killed by a signal would give -1.
  EXPECT_EQ(run.exit_status, 0);
  // The pattern must match the whole console, standard error included, so one extra line fails the
  // test.
  EXPECT_TRUE(std::regex_match(run.console, std::regex("\r\n" + StopLine("File not found"))))
      << run.console;
}

TEST(ProgramRun, ShortSettingsFileStopsBeforeTheBanner) {
  TempDir dir;
  // Fifteen lines, fewer than the program reads.
  WriteFile(dir / "xfersum.cfg", CrLf({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                                       "l", "7", "n", "N"}));
  auto run = RunProgramIn(dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(std::regex_match(run.console,
                               std::regex("\r\n" + StopLine("Input past end of file"))))
      << run.console;
}

}  // namespace
}  // namespace xfersum
