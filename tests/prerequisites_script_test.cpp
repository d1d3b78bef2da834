// scripts/prerequisites.sh on a machine that lacks every tool, run by a
// user who is not root and may not use sudo: every missing package in one
// report, and the command that installs them, naming sudo only where
// sudo exists.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_run.h"

namespace xfersum {
namespace {

using testing::ReadFile;
using testing::ShellWord;
using testing::TempDir;
using testing::WriteFile;

TEST(PrerequisitesScript, ReportsEveryMissingPackageInOneRound) {
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is not installed";
  const std::string build = " g++ make cmake gzip";
  const std::string deb = build + " dpkg-dev file";
  // Without dpkg on the PATH the script looks for the faketime library
  // where the Debian packages put it.
  bool library_found = std::filesystem::exists("/usr/lib/faketime/libfaketime.so.1");
  std::error_code ignored;
  for (const auto& arch : std::filesystem::directory_iterator("/usr/lib", ignored)) {
    if (std::filesystem::exists(arch.path() / "faketime/libfaketime.so.1")) library_found = true;
  }
  const std::string test =
      deb + " faketime" + (library_found ? "" : " libfaketime") + " strace man-db ansilove lintian";
  enum class Sudo { Missing, Refuses };
  struct Case {
    const char* name;
    const char* level;
    Sudo sudo;
    std::string packages;
  };
  const Case cases[] = {
      {"building, no sudo", "build", Sudo::Missing, build},
      {"the package, no sudo", "deb", Sudo::Missing, deb},
      {"the tests, no sudo", "test", Sudo::Missing, test},
      {"the tests, sudo with a password", "test", Sudo::Refuses, test},
  };
  for (const Case& c : cases) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    // A PATH of nothing but the utilities the script runs, and perhaps a
    // sudo that wants a password.
    std::filesystem::create_directory(dir / "bin");
    for (const char* tool : {"id", "grep", "head"}) {
      std::filesystem::create_symlink(std::string("/usr/bin/") + tool, dir / ("bin/" + std::string(tool)));
    }
    if (c.sudo == Sudo::Refuses) {
      WriteFile(dir / "bin/sudo", "#!/bin/sh\nexit 1\n");
      chmod((dir / "bin/sudo").c_str(), 0755);
    }
    std::filesystem::copy_file(std::string(XFERSUM_SOURCE_DIR) + "/scripts/prerequisites.sh",
                               dir / "prerequisites.sh");
    const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/env PATH=" +
                                ShellWord(dir / "bin") + " /bin/sh " + ShellWord(dir / "prerequisites.sh") +
                                " " + c.level + " >" + ShellWord(dir / "out") + " 2>" +
                                ShellWord(dir / "err") + " </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "case: " << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 1) << "case: " << c.name;
    const std::string run = c.sudo == Sudo::Refuses ? "sudo apt-get" : "apt-get";
    const std::string how = c.sudo == Sudo::Refuses ? "Install them with:  " : "Install them as root with:  ";
    EXPECT_EQ(ReadFile(dir / "err"), "XFERSUM needs these Debian packages:" + c.packages + "\n" + how +
                                         run + " update && " + run + " install -y" + c.packages + "\n")
        << "case: " << c.name;
    EXPECT_EQ(ReadFile(dir / "out"), "") << "case: " << c.name;
  }
}

}  // namespace
}  // namespace xfersum
