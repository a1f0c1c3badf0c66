// Where VELDRAKE finds its help, its documentation and its definitions: beside the program in
// a program directory, in share/veldrake/ beside bin/ when installed, and the current
// directory first for the help and documentation files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"
#include "toolbox/input/help_hook.h"
#include "veldrake/program_layout.h"

namespace fs = std::filesystem;

namespace {

class ProgramLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.Start();
    root = temp.path();
    for (const char* dir : {"usr/bin", "usr/share/veldrake", "progdir", "work", "bare/bin"}) {
      fs::create_directories(root + "/" + dir);
    }
    Touch("usr/share/veldrake/VELDRAKE.HLP");
    Touch("usr/share/veldrake/VELDRAKE.DOC");
    Touch("progdir/VELDRAKE.HLP");
    Touch("progdir/VELDRAKE.DOC");
    previous = fs::current_path();
    fs::current_path(root + "/work");
  }
  void TearDown() override { fs::current_path(previous); }

  void Touch(const std::string& relative) { std::ofstream(root + "/" + relative) << "x"; }
  // The DOS form of a directory under the scratch root, with its trailing backslash.
  std::string Dos(const std::string& relative) const {
    return dos::HostPathToDos(root + "/" + relative) + "\\";
  }

  testing_support::TempDirectory temp;
  testing_support::TestMachine machine;
  std::string root;
  fs::path previous;
};

}  // namespace

TEST_F(ProgramLayout, DataDirectoryIsBesideTheProgramOrInstalledBesideBin) {
  EXPECT_EQ(veldrake::DataDirectory(Dos("progdir")), Dos("progdir"));
  EXPECT_EQ(veldrake::DataDirectory(Dos("usr/bin")), Dos("usr/share/veldrake"));
  // Written without the trailing backslash it is the same directory.
  std::string bin = Dos("usr/bin");
  bin.pop_back();
  EXPECT_EQ(veldrake::DataDirectory(bin), Dos("usr/share/veldrake"));
  // No data anywhere: the program's own directory, so that the missing file is named there.
  EXPECT_EQ(veldrake::DataDirectory(Dos("bare/bin")), Dos("bare/bin"));
  EXPECT_EQ(veldrake::DataDirectory("C:\\"), "C:\\");
}

TEST_F(ProgramLayout, HelpAndDocumentationAreLookedUpInTheCurrentDirectoryFirst) {
  const std::string installed = Dos("usr/bin");
  // Nothing in the current directory: the installed copies, in any letter case.
  EXPECT_EQ(veldrake::FindDataFile("VELDRAKE.HLP", installed),
            Dos("usr/share/veldrake") + "VELDRAKE.HLP");
  EXPECT_EQ(veldrake::FindDataFile("veldrake.doc", installed),
            Dos("usr/share/veldrake") + "veldrake.doc");
  EXPECT_EQ(veldrake::FindDataFile("VELDRAKE.HLP", Dos("progdir")),
            Dos("progdir") + "VELDRAKE.HLP");
  // Missing everywhere, or given with a directory: the name as it was passed.
  EXPECT_EQ(veldrake::FindDataFile("OTHER.HLP", installed), "OTHER.HLP");
  EXPECT_EQ(veldrake::FindDataFile("VELDRAKE.HLP", Dos("bare/bin")), "VELDRAKE.HLP");
  EXPECT_EQ(veldrake::FindDataFile("C:\\NOWHERE\\VELDRAKE.HLP", installed),
            "C:\\NOWHERE\\VELDRAKE.HLP");

  // A directory of that name in the current directory is no help file.
  fs::create_directory(root + "/work/VELDRAKE.DOC");
  EXPECT_EQ(veldrake::FindDataFile("VELDRAKE.DOC", installed),
            Dos("usr/share/veldrake") + "VELDRAKE.DOC");
  // The user's own copy in the current directory wins.
  Touch("work/VELDRAKE.HLP");
  EXPECT_EQ(veldrake::FindDataFile("VELDRAKE.HLP", installed), "VELDRAKE.HLP");
}

TEST_F(ProgramLayout, PickerStartsBesideTheDataOrInTheCurrentDirectory) {
  EXPECT_EQ(veldrake::PickerStartDirectory(Dos("progdir")), Dos("progdir"));
  EXPECT_EQ(veldrake::PickerStartDirectory(Dos("usr/bin")), Dos("work"));
  EXPECT_EQ(veldrake::PickerStartDirectory(Dos("bare/bin")), Dos("work"));
}

TEST_F(ProgramLayout, EveryHelpRequestIsLookedUpBesideTheProgramOfItsOwnRun) {
  std::vector<std::string> asked;
  const kx::HelpRequest toolboxHook = [&asked](const std::string& file, const std::string& topic) {
    asked.push_back(file + "|" + topic);
  };
  kx::HelpRoute().HelpHook = toolboxHook;
  veldrake::FindHelpFilesFrom(Dos("progdir"));
  // A second run of the program in the same process wraps the toolbox's hook of its own.
  machine.Start();
  kx::HelpRoute().HelpHook = toolboxHook;
  veldrake::FindHelpFilesFrom(Dos("usr/bin"));
  kx::ShowHelpThroughHook("VELDRAKE.HLP", "Contents");
  kx::ShowHelpThroughHook("NOTHERE.HLP", "Quit");
  EXPECT_EQ(asked, (std::vector<std::string>{Dos("usr/share/veldrake") + "VELDRAKE.HLP|Contents",
                                             "NOTHERE.HLP|Quit"}));
}
