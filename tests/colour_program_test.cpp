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
using testing::FileExists;
using testing::RunProgramIn;
using testing::TempDir;
using testing::WriteFile;

const std::string kBanner =
    "XFERSUM.EXE v1.32 by the XFERSUM authors\r\n"
    "               Compiled on 07/05/91\r\n"
    "Running on Colour Board for ColourNet Network\r\n";

const std::string kStop =
    "STOP in line No line number in module XFERSUM  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";

std::string Fatal(int number) {
  return "Unrecoverable program error-- " + std::to_string(number) +
         " \r\n  Closing all open files and \r\n  halting program execution\r\n\r\n\r\n" + kStop;
}

// A complete small board: one conference, an empty log, a status file, and
// the summary bulletin's plain version written so a test can see whether
// the bulletins were reached.
void LayOutBoard(const TempDir& dir, const std::string& use_colour_file,
                 const std::string& colour_file = "colors.dat") {
  WriteFile(dir / "xfersum.cfg",
            CrLf({"Colour Test", "Colour Board", "ColourNet", "status.dat", "confs.lst",
                  "transfer.log", "summary.ans", "summary.asc", "NUL", "NUL", "NUL", "NUL", "0",
                  "transfer.old", use_colour_file, colour_file}));
  WriteFile(dir / "confs.lst", CrLf({"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9",
                                     "    GENERAL "}));
  WriteFile(dir / "transfer.log", "");
  WriteFile(dir / "status.dat", CrLf({"x", "01-01-91 12:00:00 Polled Hub 1:2/3"}));
}

std::string ColourFile(int records) {
  std::string text;
  for (int i = 0; i < records; ++i) text += "hred,blue\r\n";
  return text;
}

// The console from the banner up to the conference count label.
std::string ColourPart(const std::string& console) {
  return console.substr(0, console.find("\r\nCounting conferences"));
}

TEST(ColourProgram, ChoiceByTheFirstLetter) {
  struct Case {
    const char* setting;
    std::string expected;  // after the banner
  };
  const std::string from_file = "\r\nRetrieving data from COLORS.DAT    Done \r\n";
  const std::string defaults = "\r\nUsing default colors\r\n";
  const std::string defaults_b = "Using default colors\r\n";
  const Case cases[] = {
      {"Y", from_file},      {"yes", from_file},   {"y", from_file},      {"N", defaults},
      {"no", defaults},      {"", defaults},       {"x", defaults},       {"B", defaults_b},
      {"bogus", defaults_b},
  };
  for (const Case& c : cases) {
    TempDir dir;
    LayOutBoard(dir, c.setting);
    WriteFile(dir / "colors.dat", ColourFile(32));
    auto run = RunProgramIn(dir.path(), "1991-07-05");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ColourPart(run.console), kBanner + c.expected) << "case: " << c.setting;
    EXPECT_NE(run.console.find("  *** XFERSUM DONE! ***\r\n"), std::string::npos)
        << "case: " << c.setting;
    // The colour file's hred on blue reaches the ANSI bulletin; the
    // built-in scheme paints the top rule red on white.
    const std::string ansi = testing::ReadFile(dir / "summary.ans");
    const std::string rule = (c.expected == from_file ? "\x1b[1;31;44m" : "\x1b[0;31;47m") +
                             std::string(79, '=') + "\x1b[0m\r\n";
    EXPECT_NE(ansi.find(rule), std::string::npos) << "case: " << c.setting;
  }
}

TEST(ColourProgram, MissingColourFileFallsBackToDefaults) {
  TempDir dir;
  LayOutBoard(dir, "Y", "Colors.Dat");
  auto run = RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_EQ(ColourPart(run.console),
            kBanner + "\r\nColors.Dat file not found  Using default colors\r\n");
  EXPECT_NE(run.console.find("  *** XFERSUM DONE! ***\r\n"), std::string::npos);
  EXPECT_TRUE(FileExists(dir / "summary.asc"));
}

TEST(ColourProgram, ErrorAfterTheFallbackIsFatal) {
  TempDir dir;
  LayOutBoard(dir, "Y");
  unlink((dir / "confs.lst").c_str());
  auto run = RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_TRUE(std::regex_match(
      run.console, std::regex(kBanner + "\r\ncolors.dat file not found  Using default colors\r\n"
                                        "\r\nCounting conferences     " + Fatal(53))))
      << run.console;
  EXPECT_EQ(run.exit_status, 0);
}

TEST(ColourProgram, ShortColourFileIsFatal) {
  TempDir dir;
  LayOutBoard(dir, "Y");
  WriteFile(dir / "colors.dat", ColourFile(31));
  auto run = RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_TRUE(std::regex_match(
      run.console,
      std::regex(kBanner + "\r\nRetrieving data from COLORS.DAT   " + Fatal(62))))
      << run.console;
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_FALSE(FileExists(dir / "summary.asc"));
}

TEST(ColourProgram, EmptyColourFileNameIsFatal) {
  TempDir dir;
  LayOutBoard(dir, "Y", "");
  auto run = RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_TRUE(std::regex_match(run.console, std::regex(kBanner + Fatal(52)))) << run.console;
}

TEST(ColourProgram, DefaultSchemeErrorsUseTheirOwnMessage) {
  TempDir dir;
  LayOutBoard(dir, "N");
  unlink((dir / "confs.lst").c_str());
  auto run = RunProgramIn(dir.path(), "1991-07-05");
  EXPECT_TRUE(std::regex_match(
      run.console,
      std::regex(kBanner + "\r\nUsing default colors\r\n\r\nCounting conferences     \r\n"
                           "File not found in line No line number in module XFERSUM  at address "
                           "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << run.console;
}

}  // namespace
}  // namespace xfersum
