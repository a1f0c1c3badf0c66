/*
 * Checks how menu declarations are stored, cut, refused or made fatal. The fatal ones run as whole
 * programs under a headless host, so their output and exit code can be compared. The other tests
 * start a machine and the toolbox in SetUp, declare menus through AddMenu and AddMenuItem, then
 * read the table behind Menus(). Menu numbers passed to AddMenuItem count from 1, while MainMenus
 * is indexed from 0.
 */
#include "toolbox/menus/menu_model.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "tests/support/test_machine.h"
#include "toolbox/startup.h"

using testing_support::TestMachine;

namespace {

// ---- Declaration errors end the program with one line on standard output and exit code 0 ----

int EleventhTitle() {
  kx::StartToolbox();
  for (int i = 0; i < 11; ++i) kx::AddMenu("&M" + std::to_string(i));
  // Reached only if no declaration ended the program; the nonzero value keeps that outcome apart
  // from the expected exit code 0.
  return 1;
}

int TitlesTooWide() {
  kx::StartToolbox();
  kx::AddMenu("&" + std::string(29, 'A'));  // stored 30: width 32 so far
  kx::AddMenu("&" + std::string(29, 'B'));  // width 63 so far
  // One past the limit: TheWidthTestMeasuresANewTitleAsPassed shows that a sum of 81 still fits.
  kx::AddMenu(std::string(19, 'C'));        // 63 + 19 = 82
  return 1;
}

int NoHeapForAnItem() {
  kx::StartToolbox();
  kx::AddMenu("&File");
  auto& machine = pc::TheMachine();
  // Leaves one byte less than an item needs, so the first item already fails to fit.
  machine.heapBudget = machine.heapUsed + kx::kMenuItemBytes - 1;
  kx::AddMenuItem(1, "&New", 101, "", false, "");
  return 1;
}

struct FatalCase {
  const char* name;
  int (*body)();
  const char* line;
};

class DeclarationError : public ::testing::TestWithParam<FatalCase> {};

TEST_P(DeclarationError, EndsWithTheMessageAndExitCodeZero) {
  pc::HeadlessHost host;
  const int code = pc::RunProgram(host, {"C:\\PROG.EXE"}, GetParam().body);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(host.StandardOutput(), std::string(GetParam().line) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Menus, DeclarationError,
    ::testing::Values(
        FatalCase{"EleventhTitle", EleventhTitle, "Invalid MainMenuItem (# Too High) : 11"},
        FatalCase{"TitlesTooWide", TitlesTooWide,
                  "Main menu ItemNames are too long - can not fit on one line!"},
        FatalCase{"NoHeapForAnItem", NoHeapForAnItem,
                  "Not enough heap memory to allocate menu item"}),
    [](const ::testing::TestParamInfo<FatalCase>& p) { return std::string(p.param.name); });

// ---- Titles ----

class MenuModel : public ::testing::Test {
 protected:
  void SetUp() override {
    t.Start();
    kx::StartToolbox();
  }
  TestMachine t;
};

TEST_F(MenuModel, EveryRunStartsWithAClearTableAndTheStatusLine) {
  kx::AddMenu("&File");
  kx::AddMenuItem(1, "&New", 101, "", false, "");
  kx::Menus().MainMenus[0].column = 7;
  kx::Menus().LastMenuKey = 5;
  kx::Menus().MenuDropped = true;
  // Starts again on the same fixture object, so a value planted above that the restart did not
  // clear would show below.
  SetUp();  // the next run
  EXPECT_EQ(kx::Menus().MenuCount, 0);
  EXPECT_EQ(kx::Menus().MainMenus[0].title, "");
  EXPECT_EQ(kx::Menus().MainMenus[0].itemCount, 0);
  EXPECT_EQ(kx::Menus().MainMenus[0].items[0], nullptr);
  EXPECT_EQ(kx::Menus().MainMenus[0].column, 0);
  EXPECT_EQ(kx::Menus().LastMenuKey, 0);
  EXPECT_FALSE(kx::Menus().MenuDropped);
  EXPECT_EQ(kx::Menus().MenuStatusLine, " Press ALT+Highlighted Character or left click on menu");
}

TEST_F(MenuModel, TitlesKeepOrGainTheirAmpersandAndAreCutToThirty) {
  kx::AddMenu("&File Menu");
  kx::AddMenu("Help");
  kx::AddMenu("Vie&w");
  // Stored lengths 10, 5 and 5, a column more for each and the leading 1 make 24, and 24 + 35 = 59
  // is within the 81 allowed. With its ampersand the title has 36 characters, of which 30 are
  // kept.
  kx::AddMenu(std::string(35, 'x'));  // wide, but the bar still has room
  EXPECT_EQ(kx::Menus().MenuCount, 4);
  EXPECT_EQ(kx::Menus().MainMenus[0].title, "&File Menu");
  EXPECT_EQ(kx::Menus().MainMenus[1].title, "&Help");
  EXPECT_EQ(kx::Menus().MainMenus[2].title, "Vie&w");
  EXPECT_EQ(kx::Menus().MainMenus[3].title, "&" + std::string(29, 'x'));
}

TEST_F(MenuModel, TheWidthTestMeasuresANewTitleAsPassed) {
  kx::AddMenu("&" + std::string(29, 'A'));
  kx::AddMenu("&" + std::string(29, 'B'));
  // 1 + 31 + 31 + 18 = 81 fits, though it is stored with 19 characters.
  kx::AddMenu(std::string(18, 'C'));
  EXPECT_EQ(kx::Menus().MenuCount, 3);
  EXPECT_EQ(kx::Menus().MainMenus[2].title, "&" + std::string(18, 'C'));
}

// ---- Items ----

struct ItemCase {
  const char* given;
  const char* text;
  bool selectable;
  uint16_t command;
  uint8_t hotKind;
  char hotLetter;
  // Index into the stored text, where the leading space is 0: the 'a' of " Save as " marked by the
  // ampersand is at 6.
  uint8_t hotPosition;
};

class MenuItemStorage : public MenuModel, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(MenuItemStorage, StoresTextHotLetterAndKind) {
  const ItemCase& c = GetParam();
  kx::AddMenu("&File");
  kx::AddMenuItem(1, c.given, 104, " help line", false, "Topic");
  // Stops the test if nothing was stored, because the next line dereferences the item's pointer.
  ASSERT_EQ(kx::Menus().MainMenus[0].itemCount, 1);
  const kx::MenuItem& item = *kx::Menus().MainMenus[0].items[0];
  EXPECT_EQ(item.text, c.text);
  EXPECT_EQ(item.selectable, c.selectable);
  EXPECT_EQ(item.command, c.command);
  EXPECT_EQ(item.hotKind, c.hotKind);
  EXPECT_EQ(item.hotLetter, c.hotLetter);
  EXPECT_EQ(item.hotPosition, c.hotPosition);
  EXPECT_EQ(item.helpLine, c.selectable ? " help line" : "");
  EXPECT_EQ(item.helpTopic, c.selectable ? "Topic" : "");
  EXPECT_EQ(item.subItemCount, 0);
}

// ItemCase holds bare pointers, so these strings sit at namespace scope to outlast the tests. With
// a space on each side, 28 characters fill the 30 stored; at 29 the trailing space is lost.
const std::string k28 = std::string(27, 'a') + "Z";
const std::string k29 = std::string(28, 'a') + "Z";
const std::string k41 = std::string(39, 'a') + "&Z";  // the '&' is the 40th character

// Only a lone "-" is a separator. Elsewhere the first ampersand is removed and the character after
// it becomes the hot letter, even another ampersand: "R&&&D" gives " R&&D " with '&' at 2. A final
// ampersand is dropped and leaves no hot letter.
INSTANTIATE_TEST_SUITE_P(
    Menus, MenuItemStorage,
    ::testing::Values(
        ItemCase{"-", "\xC4", false, 0, 0, 0, 0},
        ItemCase{"--", " -- ", true, 104, 0, 0, 0},
        ItemCase{"- ", " -  ", true, 104, 0, 0, 0},
        ItemCase{"&Quit                  Alt+Q", " Quit                  Alt+Q ", true, 104, 2,
                 'Q', 1},
        ItemCase{"Save &as", " Save as ", true, 104, 2, 'a', 6},
        ItemCase{"A&&B", " A&B ", true, 104, 2, '&', 2},
        ItemCase{"R&&&D", " R&&D ", true, 104, 2, '&', 2},
        ItemCase{"Plain", " Plain ", true, 104, 0, 0, 0},
        ItemCase{"Abc&", " Abc ", true, 104, 0, 0, 0},
        ItemCase{k28.c_str(), " aaaaaaaaaaaaaaaaaaaaaaaaaaaZ ", true, 104, 0, 0, 0},
        ItemCase{k29.c_str(), " aaaaaaaaaaaaaaaaaaaaaaaaaaaaZ", true, 104, 0, 0, 0},
        ItemCase{k41.c_str(), " aaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true, 104, 0, 0, 0}));

TEST_F(MenuModel, HelpLinesAndTopicsAreCutToEighty) {
  kx::AddMenu("&File");
  kx::AddMenuItem(1, "&New", 101, std::string(90, 'h'), true, std::string(85, 't'));
  const kx::MenuItem& item = *kx::Menus().MainMenus[0].items[0];
  EXPECT_EQ(item.helpLine, std::string(80, 'h'));
  EXPECT_EQ(item.helpTopic, std::string(80, 't'));
  EXPECT_TRUE(item.hasSubmenu);
}

TEST_F(MenuModel, ASeparatorIgnoresTheSubmenuFlag) {
  kx::AddMenu("&File");
  kx::AddMenuItem(1, "-", 302, "line", true, "topic");
  EXPECT_FALSE(kx::Menus().MainMenus[0].items[0]->hasSubmenu);
}

TEST_F(MenuModel, ItemsAreAccountedOnTheHeapAndExtraOnesAreRefused) {
  auto& machine = t.machine();
  kx::AddMenu("&File");
  kx::AddMenu("&Help");
  // Taken after both titles are declared, so the difference below counts items alone.
  const uint32_t before = machine.heapUsed;
  // The 21st item finds the menu full and must change neither the count nor the heap use: 20 items
  // of 281 bytes make 5620. The three calls that follow name no declared menu and must leave no
  // trace either.
  for (int i = 1; i <= 21; ++i) kx::AddMenuItem(1, "Item", uint16_t(i), "", false, "");
  kx::AddMenuItem(0, "Nowhere", 900, "", false, "");
  kx::AddMenuItem(3, "Undeclared", 901, "", false, "");
  kx::AddMenuItem(11, "Past the table", 902, "", false, "");
  EXPECT_EQ(kx::Menus().MainMenus[0].itemCount, 20);
  EXPECT_EQ(kx::Menus().MainMenus[0].items[19]->command, 20);
  EXPECT_EQ(kx::Menus().MainMenus[1].itemCount, 0);
  EXPECT_EQ(kx::Menus().MainMenus[2].itemCount, 0);
  EXPECT_EQ(machine.heapUsed - before, 20u * 281u);
}

}  // namespace
