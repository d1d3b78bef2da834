// The colour decision and the error trap, in whole runs of the program:
// colours by setting, from the colour file, the fallback for a missing
// colour file, and the fatal report for a short one.
#include <gtest/gtest.h>

#include <regex>

#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::CrLf;
using testing::FatalReport;
using testing::FileExists;
using testing::RunProgramIn;
using testing::TempDir;
using testing::WriteFile;

// A complete small board: one conference, an empty log, a status file, and
// the summary bulletin written so a test can see whether the bulletins
// were reached.
Settings ColourBoard(const std::string& use_colour_file, const std::string& colour_file = "colors.dat") {
  Settings s = testing::BoardSettings("Colour Test", "Colour Board", "ColourNet");
  s.summary_ansi_file = "summary.ans";
  s.summary_ascii_file = "summary.asc";
  s.use_colour_file = use_colour_file;
  s.colour_file = colour_file;
  return s;
}

// Writes no colour file: a test that wants one adds it afterwards, and without it a setting of Y
// meets a missing file.
void LayOutBoard(const TempDir& dir, const Settings& settings) {
  WriteFile(dir / "xfersum.cfg", testing::SettingsFile(settings));
  WriteFile(dir / "confs.lst", testing::ConferenceList({"    GENERAL "}));
  WriteFile(dir / "transfer.log", "");
  WriteFile(dir / "status.dat", CrLf({"x", "01-01-91 12:00:00 Polled Hub 1:2/3"}));
}

// Built from the N settings but compared with boards set to Y as well, so it holds only while the
// banner does not depend on the colour settings.
const std::string kBanner = testing::Banner(ColourBoard("N"));

std::string ColourFile(int records) {
  std::string text;
  for (int i = 0; i < records; ++i) text += "hred,blue\r\n";
  return text;
}

// The colour file is present in each case, so the setting alone decides: Y in either case reads
// it, B gives the defaults without the line break before them, and anything else, the empty
// setting included, gives the plain defaults.
TEST(ColourProgram, ChoiceByTheFirstLetter) {
  struct Case {
    const char* setting;
    std::string expected;  // after the banner
  };
  const std::string from_file = testing::ColourFileLines("colors.dat");
  const std::string defaults = testing::kDefaultColours;
  const std::string defaults_b = "Using default colors\r\n";
  const Case cases[] = {
      {"Y", from_file},      {"yes", from_file},   {"y", from_file},      {"N", defaults},
      {"no", defaults},      {"", defaults},       {"x", defaults},       {"B", defaults_b},
      {"bogus", defaults_b},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Settings settings = ColourBoard(c.setting);
    LayOutBoard(dir, settings);
    WriteFile(dir / "colors.dat", ColourFile(32));
    auto run = RunProgramIn(dir.path(), "1991-07-05");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.console, testing::CompleteRun(settings, 1, 0, 0, "", c.expected)) << "case: " << c.setting;
    // The colour file's hred on blue reaches the ANSI bulletin; the
    // built-in scheme paints the top rule red on white.
    const std::string ansi = testing::ReadFile(dir / "summary.ans");
    // Finding the rule in the bulletin shows that the chosen scheme reached the slots, which the
    // console text alone cannot prove.
    const std::string rule = (c.expected == from_file ? "\x1b[1;31;44m" : "\x1b[0;31;47m") +
                             std::string(79, '=') + "\x1b[0m\r\n";
    EXPECT_NE(ansi.find(rule), std::string::npos) << "case: " << c.setting;
  }
}

// The message shows the file name as the setting spells it, and the run then goes on to its normal
// end with the bulletins written.
TEST(ColourProgram, MissingColourFileFallsBackToDefaults) {
  TempDir dir;
  const Settings settings = ColourBoard("Y", "Colors.Dat");
  LayOutBoard(dir, settings);
  auto run = RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_EQ(run.console, testing::CompleteRun(settings, 1, 0, 0, "",
                                              "\r\nColors.Dat file not found  Using default colors\r\n"));
  EXPECT_TRUE(FileExists(dir / "summary.asc"));
}

// Two files are missing and both raise 53, but only the first leads to the fallback. The error
// number alone cannot decide, so the fallback has to be limited to the opening of the colour file.
TEST(ColourProgram, ErrorAfterTheFallbackIsFatal) {
  TempDir dir;
  LayOutBoard(dir, ColourBoard("Y"));
  unlink((dir / "confs.lst").c_str());
  auto run = RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_TRUE(std::regex_match(
      run.console, std::regex(kBanner + "\r\ncolors.dat file not found  Using default colors\r\n"
                                        "\r\nCounting conferences     " + FatalReport(53))))
      << run.console;
  EXPECT_EQ(run.exit_status, 0);
}

// The file opens, so there is no fallback: the read for slot 32 runs past the end and raises 62,
// before Done is printed.
TEST(ColourProgram, ShortColourFileIsFatal) {
  TempDir dir;
  LayOutBoard(dir, ColourBoard("Y"));
  WriteFile(dir / "colors.dat", ColourFile(31));
  auto run = RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_TRUE(std::regex_match(
      run.console,
      std::regex(kBanner + "\r\nRetrieving data from COLORS.DAT   " + FatalReport(62))))
      << run.console;
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_FALSE(FileExists(dir / "summary.asc"));
}

// An empty name raises 52, not the 53 of a missing file, so it stops the run without the fallback
// and before any colour line.
TEST(ColourProgram, EmptyColourFileNameIsFatal) {
  TempDir dir;
  LayOutBoard(dir, ColourBoard("Y", ""));
  auto run = RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_TRUE(std::regex_match(run.console, std::regex(kBanner + FatalReport(52)))) << run.console;
}

// The same confs.lst is missing as after the fallback, but with N the colour-file step that arms
// the trap has not run, so the stop shows its message text in place of the numbered report.
TEST(ColourProgram, DefaultSchemeErrorsUseTheirOwnMessage) {
  TempDir dir;
  LayOutBoard(dir, ColourBoard("N"));
  unlink((dir / "confs.lst").c_str());
  auto run = RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_TRUE(std::regex_match(run.console,
                               std::regex(kBanner + testing::kDefaultColours + "\r\nCounting conferences     \r\n" +
                                          testing::StopLine("File not found"))))
      << run.console;
}

}  // namespace
}  // namespace xfersum
