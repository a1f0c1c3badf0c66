// Installed like a Linux program: the manual pages read cleanly, `make install` puts every file
// in its place under any prefix and `make uninstall` takes exactly those away again, and the
// Debian package installs into a scratch root and is removed from it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/veldrake/shell.h"

namespace fs = std::filesystem;
using veldrake_test::RunShell;
using veldrake_test::ShellRun;

namespace {

// The build tree these tests belong to (the normal or the sanitizer build).
const std::string kBuildDir = fs::path(TEST_DIR).parent_path().string();
const std::string kSourceDir = SOURCE_DIR;

// Standard output and standard error together.
ShellRun Shell(const std::string& command) { return RunShell(command + " 2>&1"); }

bool HaveCommand(const std::string& name) {
  return Shell("command -v " + name + " >/dev/null").exitCode == 0;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file (not directory) under `root`, relative to it.
std::set<std::string> FilesUnder(const std::string& root) {
  std::set<std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

const std::set<std::string> kInstalled = {
    "bin/veldrake",
    "bin/verstamp",
    "share/veldrake/VELDRAKE.HLP",
    "share/veldrake/VELDRAKE.DOC",
    "share/veldrake/laser.def",
    "share/veldrake/dotmatrx.def",
    "share/man/man1/veldrake.1",
    "share/man/man1/verstamp.1",
    "share/doc/veldrake/README.md",
    "share/doc/veldrake/copyright",
    "share/doc/veldrake/changelog.gz",
};

}  // namespace

TEST(Installation, ManualPagesFormatWithoutWarnings) {
  bool checked = false;
  for (const char* page : {"veldrake.1", "verstamp.1"}) {
    std::string path = kSourceDir + "/man/" + page;
    ASSERT_TRUE(fs::exists(path)) << path;
    if (HaveCommand("mandoc")) {
      ShellRun lint = Shell("mandoc -Tlint -W warning " + path);
      EXPECT_EQ(lint.exitCode, 0) << page << "\n" << lint.output;
      EXPECT_EQ(lint.output, "") << page;
      checked = true;
    }
    if (HaveCommand("groff")) {
      ShellRun lint = Shell("groff -man -t -ww -z " + path);
      EXPECT_EQ(lint.exitCode, 0) << page << "\n" << lint.output;
      EXPECT_EQ(lint.output, "") << page;
      checked = true;
    }
  }
  if (!checked) GTEST_SKIP() << "neither mandoc nor groff is installed";
}

TEST(Installation, ManualPagesNameEverySection) {
  for (const char* page : {"veldrake.1", "verstamp.1"}) {
    std::string text = Read(kSourceDir + "/man/" + page);
    for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH FILES",
                                ".SH ENVIRONMENT", ".SH EXAMPLES", ".SH EXIT STATUS"}) {
      if (std::string(section) == ".SH FILES" && std::string(page) == "verstamp.1") continue;
      EXPECT_NE(text.find(section), std::string::npos) << page << " lacks " << section;
    }
    for (const char* variable : {"TERM", "NO_COLOR", "TZ"}) {
      EXPECT_NE(text.find(".B " + std::string(variable)), std::string::npos)
          << page << " lacks " << variable;
    }
  }
}

TEST(Installation, InstallUnderAPrefixAndUninstallExactlyThat) {
  testing_support::TempDirectory stage;
  const std::string prefix = "/opt/vk";
  const std::string root = stage.path() + prefix;
  ShellRun install =
      Shell("DESTDIR=" + stage.path() + " cmake --install " + kBuildDir + " --prefix " + prefix);
  ASSERT_EQ(install.exitCode, 0) << install.output;
  EXPECT_EQ(FilesUnder(stage.path() + prefix), kInstalled);
  EXPECT_EQ(FilesUnder(stage.path()).size(), kInstalled.size()) << "a file outside the prefix";
  for (const char* name : {"VELDRAKE.HLP", "VELDRAKE.DOC"}) {
    EXPECT_EQ(Read(root + "/share/veldrake/" + name), Read(kSourceDir + "/veldrake/data/" + name));
  }
  EXPECT_EQ(fs::file_size(root + "/share/veldrake/laser.def"), 2301u);
  EXPECT_EQ(Read(root + "/share/man/man1/verstamp.1"), Read(kSourceDir + "/man/verstamp.1"));
  // The installed program works from its new place.
  ShellRun print = Shell(root + "/bin/veldrake --print " + root + "/share/veldrake/laser.def");
  EXPECT_EQ(print.exitCode, 0);
  EXPECT_EQ(print.output.rfind("Printer Name  : PCL Laser Printer\n", 0), 0u) << print.output;

  // The user's own files beside the installed ones stay, and so do their directories.
  std::ofstream(root + "/share/veldrake/mine.def") << "mine";
  std::ofstream(root + "/bin/other-tool") << "other";
  ShellRun uninstall = Shell("DESTDIR=" + stage.path() + " sh " + kSourceDir +
                            "/packaging/uninstall.sh " + kBuildDir + " " + prefix);
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.output;
  EXPECT_EQ(FilesUnder(root), (std::set<std::string>{"bin/other-tool", "share/veldrake/mine.def"}));
  EXPECT_FALSE(fs::exists(root + "/share/doc/veldrake"));  // emptied: it was the program's own
  EXPECT_TRUE(fs::exists(root + "/share/man/man1"));       // shared with other programs
}

TEST(Installation, DebianPackageInstallsIntoAScratchRootAndIsRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "dpkg --root needs the superuser";
  for (const char* tool : {"cpack", "dpkg", "dpkg-deb", "dpkg-shlibdeps"}) {
    if (!HaveCommand(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  testing_support::TempDirectory scratch;
  const std::string out = scratch.path() + "/pkg";
  ShellRun build = Shell("cpack --config " + kBuildDir + "/CPackConfig.cmake -B " + out);
  ASSERT_EQ(build.exitCode, 0) << build.output;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty()) << build.output;
  EXPECT_EQ(fs::path(deb).filename().string().rfind("veldrake_1.21_", 0), 0u) << deb;

  // The control data: the libraries the programs really link, and the package's own texts.
  ShellRun depends = Shell("dpkg-deb -f " + deb + " Depends");
  EXPECT_NE(depends.output.find("libc6"), std::string::npos) << depends.output;
  EXPECT_NE(depends.output.find("libtinfo6"), std::string::npos) << depends.output;
  EXPECT_NE(depends.output.find("libstdc++6"), std::string::npos) << depends.output;

  const std::string root = scratch.path() + "/root";
  for (const char* dir : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"}) {
    fs::create_directories(root + "/" + dir);
  }
  std::ofstream(root + "/var/lib/dpkg/status");
  std::ofstream(root + "/var/lib/dpkg/available");
  // The scratch root has no libraries, so the dependencies cannot be met there.
  ShellRun install =
      Shell("dpkg --root=" + root + " --log=/dev/null --force-depends -i " + deb);
  ASSERT_EQ(install.exitCode, 0) << install.output;
  EXPECT_EQ(FilesUnder(root + "/usr"), kInstalled);
  ShellRun changelog = Shell("gzip -dc " + root + "/usr/share/doc/veldrake/changelog.gz");
  EXPECT_EQ(changelog.output.rfind("veldrake (1.21)", 0), 0u) << changelog.output;
  EXPECT_NE(Read(root + "/usr/share/doc/veldrake/copyright").find("Upstream-Name: veldrake"),
            std::string::npos);

  ShellRun remove = Shell("dpkg --root=" + root + " --log=/dev/null -r veldrake");
  ASSERT_EQ(remove.exitCode, 0) << remove.output;
  EXPECT_EQ(FilesUnder(root + "/usr"), std::set<std::string>{});
}

// The program directory of `make run`: assembled from the build, with the user's definitions
// left as they are.
TEST(ProgramDirectory, AssemblingAgainKeepsTheUsersDefinitions) {
  testing_support::TempDirectory scratch;
  const std::string run = scratch.path() + "/run";
  const std::string assemble =
      "sh " + kSourceDir + "/packaging/assemble-run-dir.sh " + kBuildDir + " " + run;
  ShellRun first = Shell(assemble);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(FilesUnder(run), (std::set<std::string>{"veldrake", "verstamp", "VELDRAKE.HLP",
                                                     "VELDRAKE.DOC", "laser.def", "dotmatrx.def"}));
  EXPECT_EQ(Read(run + "/laser.def"), Read(kBuildDir + "/samples/laser.def"));

  // The user edits a sample, deletes the other and makes a definition of their own; the help
  // file there is out of date.
  std::ofstream(run + "/laser.def") << "edited by the user";
  fs::remove(run + "/dotmatrx.def");
  std::ofstream(run + "/mine.def") << "mine";
  std::ofstream(run + "/VELDRAKE.HLP") << "old help";
  ShellRun again = Shell(assemble);
  ASSERT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(Read(run + "/laser.def"), "edited by the user");
  EXPECT_EQ(Read(run + "/mine.def"), "mine");
  EXPECT_EQ(Read(run + "/dotmatrx.def"), Read(kBuildDir + "/samples/dotmatrx.def"));
  EXPECT_EQ(Read(run + "/VELDRAKE.HLP"), Read(kSourceDir + "/veldrake/data/VELDRAKE.HLP"));
  EXPECT_EQ(Read(run + "/veldrake"), Read(kBuildDir + "/bin/veldrake"));
}

TEST(ProgramDirectory, SamplesAreNeverWrittenOverAnEntryOfTheirName) {
  testing_support::TempDirectory scratch;
  const std::string dir = scratch.path();
  // DOS names ignore letter case: LASER.DEF is the sample's file already.
  std::ofstream(dir + "/LASER.DEF") << "user's";
  fs::create_directory(dir + "/dotmatrx.def");
  ShellRun write = Shell(kBuildDir + "/tools/make_samples " + dir);
  EXPECT_EQ(write.exitCode, 0) << write.output;
  EXPECT_EQ(FilesUnder(dir), std::set<std::string>{"LASER.DEF"});
  EXPECT_EQ(Read(dir + "/LASER.DEF"), "user's");
}
