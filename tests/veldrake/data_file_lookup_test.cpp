// The help file is found where the user stands, then beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/veldrake/scenario.h"

using namespace veldrake_test;

namespace {

void WriteHelp(const std::string& path, const std::string& heading) {
  std::ofstream out(path, std::ios::binary);
  out << "**Contents**\r\n" << heading << "\r\n*END*\r\n";
}

// F1 at the menu bar, then Esc for whatever it opened, then Alt+X; the screen while F1's
// window waited.
class HelpFileLookup : public Scenario {
 protected:
  std::string HelpScreen() {
    Key(pc::scan::F1);
    Esc();
    Key(kAltX);
    EXPECT_EQ(Run(), 0);
    return Dump(AtKey(1));
  }
};

TEST_F(HelpFileLookup, HelpComesFromTheCurrentDirectoryFirstThenTheProgramsDirectory) {
  WriteHelp(PathOf("VELDRAKE.HLP"), "beside the program");
  std::filesystem::create_directory(PathOf("work"));
  std::filesystem::current_path(PathOf("work"));
  EXPECT_NE(HelpScreen().find(" beside the program "), std::string::npos);

  host = RecordingHost();
  nextKeyTick = 0;
  WriteHelp(PathOf("work/VELDRAKE.HLP"), "where the user stands");
  EXPECT_NE(HelpScreen().find(" where the user stands "), std::string::npos);
}

TEST_F(HelpFileLookup, WithoutAHelpFileTheBoxNamesItsBareName) {
  const std::string screen = HelpScreen();
  EXPECT_NE(screen.find(" Unable to locate the help file : \"VELDRAKE.HLP\" "), std::string::npos)
      << screen;
}

}  // namespace
