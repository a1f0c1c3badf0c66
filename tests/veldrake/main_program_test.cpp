// The editor's menu bar, short cuts, About box and closing box on the headless host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/veldrake/scenario.h"
#include "toolbox/input/help_hook.h"

using namespace veldrake_test;

namespace {

bool ScreenHolds(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (Row(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST_F(Scenario, EveryWayOfQuittingLeavesTheProgramInformationBox) {
  const struct {
    const char* what;
    std::vector<std::pair<uint8_t, uint8_t>> keys;  // character, scan code
  } cases[] = {
      {"Alt+X", {{0, kAltX}}},
      {"Alt+Q", {{0, kAltQ}}},
      // "!" has the code of Alt+F: it opens the File menu; Down twice skips the separator.
      {"menu", {{'!', 0x02}, {0, pc::scan::Down}, {0, pc::scan::Down}, {13, pc::scan::Enter}}},
      {"hot letter", {{0, kAltF}, {'q', 0x10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host = RecordingHost();
    nextKeyTick = 0;
    for (auto [character, scan] : c.keys) KeyPair(character, scan);
    EXPECT_EQ(Run(), 0);
    const Screen& end = host.last;
    EXPECT_NE(Row(end, 4).find("Program Information"), std::string::npos) << Dump(end);
    EXPECT_NE(Row(end, 22).find("Program Information"), std::string::npos) << Dump(end);
    EXPECT_EQ(uint8_t(Row(end, 4)[17]), 218);  // corners at columns 18 and 62
    EXPECT_EQ(uint8_t(Row(end, 22)[61]), 217);
    EXPECT_NE(Row(end, 6).find("VELDRAKE"), std::string::npos);
    EXPECT_NE(Row(end, 7).find("Version 1.21"), std::string::npos);
    EXPECT_EQ(Attr(end, 20, 10), 0x30);  // black on cyan
    EXPECT_EQ(Row(end, 2), std::string(80, ' '));
    EXPECT_EQ(Row(end, 23, 1, 17), std::string(17, ' '));
    EXPECT_EQ(host.cursorColumn, 1);
    EXPECT_EQ(host.cursorRow, 23);
  }
}

TEST_F(Scenario, StartUpShowsTheBarTheTitleBoxAndTheStatusLine) {
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  const Screen& start = AtKey(0);
  EXPECT_EQ(Row(start, 1, 1, 20), " File Menu  Help    ");
  EXPECT_EQ(Row(start, 25).substr(0, 65),
            " Press ALT+Highlighted Character or left click on menu F1 = Help.");
  EXPECT_TRUE(ScreenHolds(start, "Printer Definition Utility"));
  EXPECT_TRUE(ScreenHolds(start, "VELDRAKE.EXE"));
  EXPECT_TRUE(ScreenHolds(start, "\xFC\xFD"));
  EXPECT_EQ(Attr(start, 40, 24), 0x1F);  // the desktop: white on blue
}

TEST_F(Scenario, ATallerScreenIsFilledToItsLastRow) {
  host.caps.rows = 30;
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  const Screen& start = AtKey(0);
  EXPECT_EQ(Attr(start, 40, 29), 0x1F);
  EXPECT_EQ(Row(start, 30).substr(0, 6), " Press");
}

TEST_F(Scenario, AboutBoxHasFifteenLinesToRowTwentyAndTheScreenComesBack) {
  Key(kAltH);
  Type("a");
  Esc();
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  const Screen& before = AtKey(0);
  const Screen& about = AtKey(2);
  EXPECT_EQ(uint8_t(Row(about, 3)[17]), 218) << Dump(about);
  EXPECT_NE(Row(about, 3).find("About"), std::string::npos);
  EXPECT_EQ(uint8_t(Row(about, 20)[17]), 192);
  EXPECT_EQ(uint8_t(Row(about, 20)[61]), 217);
  EXPECT_NE(Row(about, 20).find("Press any key"), std::string::npos);
  EXPECT_NE(Row(about, 4).find("VELDRAKE Version 1.21 by "), std::string::npos);
  EXPECT_NE(Row(about, 12).find("Available from:"), std::string::npos);
  EXPECT_NE(Row(about, 18).find("FidoNet"), std::string::npos);
  EXPECT_EQ(Attr(about, 19, 10), 0x30);
  EXPECT_EQ(AtKey(3), before) << Dump(AtKey(3));
}

TEST_F(Scenario, HotLetterInTheOpenFileMenuStartsNew) {
  Key(kAltF);
  Type("n");
  Esc();
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  const Screen& menu = AtKey(1);
  EXPECT_EQ(Row(menu, 3, 3, 31), " New Definition File   Alt+N ");
  EXPECT_EQ(uint8_t(Row(menu, 5)[2]), 196);  // the separator
  const Screen& form = AtKey(2);
  EXPECT_NE(Row(form, 3).find(" New Definition File "), std::string::npos) << Dump(form);
  EXPECT_EQ(Row(form, 5, 14, 27), "New File Name:");
}

TEST_F(Scenario, TheMouseOpensTheMenuAndChoosesQuit) {
  Click(4, 1);  // "File Menu"
  Click(4, 6);  // " Quit "
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(Row(host.last, 4).find("Program Information"), std::string::npos) << Dump(host.last);
}

TEST_F(Scenario, AClickOnEscToAbortAbandonsTheNewFile) {
  NewFile("clicked");
  Click(70, 24);  // "ESC To Abort" on the codes form's bottom line
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(Row(AtKey(-1), 1).find("File Menu"), std::string::npos);
  EXPECT_FALSE(FileExists("clicked.def"));
}

TEST_F(Scenario, HelpOpensTheTopicOfWhereTheUserStands) {
  const struct {
    const char* what;
    std::vector<std::pair<uint8_t, uint8_t>> keys;  // character, scan code; then F1 or not
    bool pressF1;
    const char* topic;
  } cases[] = {
      {"Help Contents", {{0, kAltH}, {'h', 0x23}}, false, "Contents"},
      {"the bar", {}, true, "Contents"},
      {"the open File menu", {{0, kAltF}}, true, "New Definition File"},
      {"the Quit item", {{0, kAltF}, {0, pc::scan::Up}}, true, "Quit"},
      {"the New form", {{0, kAltN}}, true, "New File Name"},
      {"the codes form", {{0, kAltN}, {'h', 0x23}, {0, pc::scan::F10}}, true, "Printer Name"},
  };
  std::filesystem::copy_file(std::string(SOURCE_DIR) + "/veldrake/data/VELDRAKE.HLP",
                             PathOf("VELDRAKE.HLP"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host = RecordingHost();
    nextKeyTick = 0;
    for (auto [character, scan] : c.keys) KeyPair(character, scan);
    if (c.pressF1) Key(pc::scan::F1);
    const int helpOpen = int(c.keys.size()) + (c.pressF1 ? 1 : 0);
    for (int i = 0; i < 4; ++i) Esc();  // close the help, then back out to the bar
    Key(kAltX);
    EXPECT_EQ(Run(), 0);
    // The help window, titled with the topic, is up when the first Esc arrives.
    const std::string screen = Dump(AtKey(helpOpen));
    EXPECT_NE(screen.find("\xDA\xC4 " + std::string(c.topic) + " "), std::string::npos) << screen;
  }
}

TEST_F(Scenario, OpenPicksADefinitionAndRunsTheCodesFormOnIt) {
  std::vector<uint8_t> record(2301, 0);
  const std::string name = "Office Laser";
  record[0] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), record.begin() + 1);
  WriteFile("office.def", record);
  WriteFile("notes.txt", {'x'});
  KeyPair(0, pc::LetterKeyScanCode('O'));
  Esc();                        // the picker cancelled: back at the bar, nothing changed
  KeyPair(0, pc::LetterKeyScanCode('O'));
  Type("o");                    // the search moves to OFFICE.DEF
  KeyPair(13, pc::scan::Enter);
  Esc();                        // leave the codes form unsaved
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  const Screen& picker = AtKey(-6);
  EXPECT_TRUE(ScreenHolds(picker, "Selection Details")) << Dump(picker);
  EXPECT_EQ(Row(picker, 4, 7, 18), "..          ") << Dump(picker);
  EXPECT_EQ(Row(picker, 5, 7, 18), "office.def  ");
  EXPECT_EQ(Row(picker, 6, 7, 18), "            ");
  const Screen& bar = AtKey(-5);
  EXPECT_FALSE(ScreenHolds(bar, "Selection Details"));
  const Screen& chosen = AtKey(-3);
  EXPECT_EQ(Row(chosen, 11, 45, 56), "OFFICE.DEF  ");
  EXPECT_EQ(Row(chosen, 12, 45, 55), "2,301 bytes");
  const Screen& form = AtKey(-2);
  EXPECT_TRUE(ScreenHolds(form, "Office Laser")) << Dump(form);
  EXPECT_EQ(ReadFile("office.def"), record);
  // The clock runs in the menu bar's top right corner while the editor waits.
  EXPECT_EQ(Row(bar, 1, 73, 79).substr(2, 1), ":") << Row(bar, 1);
  EXPECT_EQ(Row(bar, 1, 78, 79), "am");
}

// A character above ASCII comes from the keyboard as its code page 437 code (É is 144, with no
// scan code, as Alt and the keypad type it on a PC): the picker's search finds the name that
// begins with it, as it finds one that begins with a letter. Names are upper case to the
// search, and only the letters a-z are upper-cased as typed, so it is É that finds été.def.
TEST_F(Scenario, TheCodePagesCharactersSearchThePicker) {
  WriteFile("ete.def", std::vector<uint8_t>(2301, 0));
  WriteFile("\xc3\xa9t\xc3\xa9.def", std::vector<uint8_t>(2301, 0));  // été.def
  KeyPair(0, pc::LetterKeyScanCode('O'));
  KeyPair(0x90, 0);
  Esc();
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Row(AtKey(1), 11, 45, 52), "[Directo") << Dump(AtKey(1));
  const Screen& found = AtKey(-2);
  EXPECT_EQ(Row(found, 11, 45, 51), "\x90T\x90.DEF") << Dump(found);
  EXPECT_EQ(Attr(found, 7, 6), Attr(AtKey(1), 7, 4)) << "the bar on its line";
}
