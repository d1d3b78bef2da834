// Whole runs of the built program in temporary directories.
#include <gtest/gtest.h>

#include <regex>

#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::CrLf;
using testing::RunProgramIn;
using testing::TempDir;
using testing::WriteFile;

const char* const kStopSuffix =
    " in line No line number in module XFERSUM  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";

TEST(ProgramRun, MissingSettingsFile) {
  TempDir dir;
  auto run = RunProgramIn(dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(std::regex_match(run.console, std::regex(std::string("\r\nFile not found") + kStopSuffix)))
      << run.console;
}

TEST(ProgramRun, ShortSettingsFileStopsBeforeTheBanner) {
  TempDir dir;
  WriteFile(dir / "xfersum.cfg", CrLf({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                                       "l", "7", "n", "N"}));
  auto run = RunProgramIn(dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(std::regex_match(run.console,
                               std::regex(std::string("\r\nInput past end of file") + kStopSuffix)))
      << run.console;
}

}  // namespace
}  // namespace xfersum
