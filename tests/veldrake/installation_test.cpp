// Installed like a Linux program: the manual pages read cleanly, `make install` puts every file
// in its place under any prefix and `make uninstall` takes exactly those away again, and the
// Debian package installs into a scratch root, is removed from it and satisfies lintian.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/veldrake/shell.h"

namespace fs = std::filesystem;
using veldrake_test::Quoted;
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
    "share/man/man1/veldrake.1.gz",
    "share/man/man1/verstamp.1.gz",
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
  // The manual pages are compressed as Debian keeps them, and man finds them so.
  for (const char* page : {"veldrake", "verstamp"}) {
    const std::string installed = root + "/share/man/man1/" + page + ".1.gz";
    EXPECT_EQ(RunShell("gzip -dc " + installed).output, Read(kSourceDir + "/man/" + page + ".1"));
    if (HaveCommand("man")) {
      EXPECT_EQ(Shell("man -M " + root + "/share/man -w " + page).output, installed + "\n");
    }
  }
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

// The package made once from this build, for the tests that read it.
class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) {
      skipped_ = "dpkg --root needs the superuser";
      return;
    }
    for (const char* tool : {"cpack", "dpkg", "dpkg-deb", "dpkg-shlibdeps"}) {
      if (!HaveCommand(tool)) {
        skipped_ = std::string(tool) + " is not installed";
        return;
      }
    }
    scratch_ = new testing_support::TempDirectory;
    const std::string out = scratch_->path() + "/pkg";
    build_ = Shell("cpack --config " + kBuildDir + "/CPackConfig.cmake -B " + out);
    if (build_.exitCode != 0) return;
    for (const auto& entry : fs::directory_iterator(out)) {
      if (entry.path().extension() == ".deb") deb_ = entry.path().string();
    }
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    ASSERT_EQ(build_.exitCode, 0) << build_.output;
    ASSERT_FALSE(deb_.empty()) << build_.output;
  }
  static std::string scratch() { return scratch_->path(); }

  static inline std::string skipped_;
  static inline testing_support::TempDirectory* scratch_ = nullptr;
  static inline ShellRun build_;
  static inline std::string deb_;
};

TEST_F(DebianPackage, InstallsIntoAScratchRootAndIsRemoved) {
  EXPECT_EQ(fs::path(deb_).filename().string().rfind("veldrake_1.21_", 0), 0u) << deb_;

  // The control data: the libraries the programs really link, and the package's own texts.
  ShellRun depends = Shell("dpkg-deb -f " + deb_ + " Depends");
  EXPECT_NE(depends.output.find("libc6"), std::string::npos) << depends.output;
  EXPECT_NE(depends.output.find("libtinfo6"), std::string::npos) << depends.output;
  EXPECT_NE(depends.output.find("libstdc++6"), std::string::npos) << depends.output;
  // The print system's library is loaded only for --printer: recommended, never depended on.
  EXPECT_EQ(depends.output.find("libcups"), std::string::npos) << depends.output;
  EXPECT_EQ(Shell("dpkg-deb -f " + deb_ + " Recommends").output, "libcups2t64 | libcups2\n");

  const std::string root = scratch() + "/root";
  for (const char* dir : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"}) {
    fs::create_directories(root + "/" + dir);
  }
  std::ofstream(root + "/var/lib/dpkg/status");
  std::ofstream(root + "/var/lib/dpkg/available");
  // The scratch root has no libraries, so the dependencies cannot be met there.
  ShellRun install =
      Shell("dpkg --root=" + root + " --log=/dev/null --force-depends -i " + deb_);
  ASSERT_EQ(install.exitCode, 0) << install.output;
  EXPECT_EQ(FilesUnder(root + "/usr"), kInstalled);
  ShellRun changelog = Shell("gzip -dc " + root + "/usr/share/doc/veldrake/changelog.gz");
  EXPECT_EQ(changelog.output.rfind("veldrake (1.21)", 0), 0u) << changelog.output;
  // The changelog's trailer names the package's maintainer.
  const std::string maintainer = Shell("dpkg-deb -f " + deb_ + " Maintainer").output;
  EXPECT_NE(changelog.output.find("\n -- " + maintainer.substr(0, maintainer.size() - 1) + "  "),
            std::string::npos)
      << maintainer << changelog.output;
  EXPECT_NE(Read(root + "/usr/share/doc/veldrake/copyright").find("Upstream-Name: veldrake"),
            std::string::npos);
  ShellRun page = Shell("gzip -dc " + root + "/usr/share/man/man1/veldrake.1.gz");
  EXPECT_EQ(page.output, Read(kSourceDir + "/man/veldrake.1"));

  ShellRun remove = Shell("dpkg --root=" + root + " --log=/dev/null -r veldrake");
  ASSERT_EQ(remove.exitCode, 0) << remove.output;
  EXPECT_EQ(FilesUnder(root + "/usr"), std::set<std::string>{});
}

TEST_F(DebianPackage, IsCleanForLintianButForThePlaceholderMaintainer) {
  if (!HaveCommand("lintian")) GTEST_SKIP() << "lintian is not installed";
  // Errors and warnings, lintian's default level; the placeholder that stands in for the
  // maintainer until `make package MAINTAINER=...` names one may be flagged, nothing else.
  ShellRun lint = Shell("lintian --fail-on none " + deb_);
  EXPECT_EQ(lint.exitCode, 0) << "lintian could not check the package\n" << lint.output;
  std::string unexpected;
  std::istringstream lines(lint.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) continue;
    const bool placeholder = line.find(": bogus-mail-host") != std::string::npos &&
                             line.find(" veldrake@localhost") != std::string::npos;
    if (!placeholder) unexpected += line + "\n";
  }
  EXPECT_EQ(unexpected, "") << lint.output;
}

// PACKAGE_MAINTAINER (what `make package MAINTAINER=...` sets) reaches the control data and
// the changelog; a value that would break them is refused when the build is configured.
TEST(Installation, PackageMaintainerIsNamedOrRefused) {
  testing_support::TempDirectory scratch;
  // Configures a build of its own and makes the changelog; `option` as cmake is given it.
  auto configure = [&](const std::string& option) {
    return Shell("(cmake -S " + kSourceDir + " -B " + scratch.path() + " -DBUILD_TESTING=OFF " +
                 option + " >/dev/null && cmake --build " + scratch.path() +
                 " --target veldrake_compressed_docs >/dev/null)");
  };
  auto named = [](const std::string& maintainer) {
    return "-DPACKAGE_MAINTAINER=" + Quoted(maintainer);
  };
  auto contact = [&] { return Read(scratch.path() + "/CPackConfig.cmake"); };
  const std::string maintainer = "Se\xC3\xA1n O'Brien <sean@veldrake.org>";
  ShellRun run = configure(named(maintainer));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(contact().find("set(CPACK_PACKAGE_CONTACT \"" + maintainer + "\")"), std::string::npos);
  EXPECT_NE(Shell("gzip -dc " + scratch.path() + "/packaging/changelog.gz")
                .output.find("\n -- " + maintainer + "  Thu, 24 Dec 2026"),
            std::string::npos);

  for (const char* refused :
       {"Name\nX: y <a@veldrake.org>", "no address", "<a@veldrake.org>",
        "Name <a@veldrake.org> more", "Name \"q\" <a@veldrake.org>", "A ${HOME} <a@veldrake.org>",
        "A;B <a@veldrake.org>"}) {
    run = configure(named(refused));
    EXPECT_NE(run.exitCode, 0) << refused;
    EXPECT_NE(run.output.find("PACKAGE_MAINTAINER must read"), std::string::npos) << run.output;
    // A refused name is not kept: the build configures again without it, with the placeholder.
    run = configure("");
    ASSERT_EQ(run.exitCode, 0) << refused << "\n" << run.output;
    EXPECT_NE(contact().find("\"VELDRAKE maintainers <veldrake@localhost>\""), std::string::npos);
  }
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
