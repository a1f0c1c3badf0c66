/*
 * Runs the menu bar on scripted keys and clicks and checks the command it returns, the last key it
 * recorded and what is on the screen. The fixture's Start brings up the machine, sets the hooks
 * and fills the screen with dots; a case then declares its menus, and Run queues the steps and
 * calls kx::RunMenuBar, which returns on a choice or an event it hands back. Drop-downs are closed
 * by then, so an idle hook copies the screen into seen during the waits. Cases read seen for the
 * open state and t for what is left afterwards. Start has to come before the menus are declared.
 */
#include "toolbox/menus/menu_bar.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/keyboard_layout.h"
#include "platform/machine.h"
#include "tests/support/screen_copy.h"
#include "tests/support/test_machine.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/keys.h"
#include "toolbox/input/mouse.h"
#include "toolbox/menus/menu_model.h"
#include "toolbox/startup.h"

using testing_support::TestMachine;

namespace {

// One scripted action: a key (character, scan code) or a click at a cell.
struct Step {
  uint8_t character = 0, scan = 0;
  // A button of -1 marks a key step. Script tests the button and not the cell to tell clicks from
  // keys.
  int column = 0, row = 0, button = -1;
};
Step Key(uint8_t character, uint8_t scan) { return {character, scan}; }
Step Ext(uint8_t scan) { return {0, scan}; }
// Alt with a letter arrives as character 0 with that letter's scan code, so Alt('F') is {0, 0x21}.
Step Alt(char letter) { return {0, kx::LetterScanCode(letter)}; }
Step Typed(char c) { return {uint8_t(c), pc::ScanCodeOfCharacter(uint8_t(c))}; }
Step ClickAt(int column, int row, int button = 0) { return {0, 0, column, row, button}; }
const Step kEnter = Key(13, pc::scan::Enter);
const Step kEsc = Key(27, pc::scan::Esc);
const Step kUp = Ext(pc::scan::Up), kDown = Ext(pc::scan::Down), kLeft = Ext(pc::scan::Left),
           kRight = Ext(pc::scan::Right), kF1 = Ext(pc::scan::F1);

const std::string kStatus = " Press ALT+Highlighted Character or left click on menu";

// What the screen showed while the bar waited for its last event.
struct Snapshot : testing_support::ScreenCopy {
  uint16_t cursorShape = 0;
  bool menuDropped = false;
};

// Common ground for the cases. The hooks set in Start capture this, so the bar may run only while
// the fixture lives, and m is null until Start has been called.
class MenuBar : public ::testing::Test {
 protected:
  void Start(bool monochrome = false) {
    // Capabilities go in before the machine starts, so that the toolbox finds them when it comes
    // up.
    t.host.caps.monochrome = monochrome;
    t.host.caps.mouse = true;
    m = &t.Start();
    kx::StartToolbox();
    kx::EventWait().SaverTimeout = 0;
    // The idle hook runs on every pass of the wait, so it sees the screen of each wait.
    kx::EventWait().IdleHook = [this] {
      // Overwritten on each pass, so after a run seen shows the screen just before the last event
      // took effect: for Alt+F then Esc, that is the open File menu.
      seen = {{m->video}, m->cursorShape, kx::Menus().MenuDropped};
    };
    kx::EventWait().IdleHookEnabled = true;
    kx::HelpRoute().HelpHook = [this](const std::string& file, const std::string& topic) {
      helpShown.emplace_back(file, topic);
    };
    // A desktop for the drop-downs to cover and give back.
    kx::FillArea(1, 1, 80, 25, 15, 1, '.');
  }

  // AddMenuItem names its menu by number, counted from 1 in the order of the AddMenu calls, so the
  // titles come first. A text of "-" makes a separator, which still takes a row and a place in the
  // list: items 1, 2 and 4 of File can be chosen, and 1, 3 and 4 of Help.
  void DeclareEditorMenus() {
    kx::AddMenu("&File Menu");
    kx::AddMenu("&Help");
    kx::AddMenuItem(1, "&New Definition File   Alt+N", 101, " Create a NEW Printer Definition File",
                    false, "New Definition File");
    // With its trailing blank this is the longest text of the menu, 28 characters. A blank on each
    // side makes the inside of the frame 30 wide.
    kx::AddMenuItem(1, "&Open Existing File    Alt+O ", 102,
                    " Open an EXISTING Printer Definition File", false, "Open Existing File");
    kx::AddMenuItem(1, "-", 104, "", false, "");
    kx::AddMenuItem(1, "&Quit                  Alt+Q", 105, " Quit Program", false, "Quit");
    kx::AddMenuItem(2, "&About ... ", 301, " About this program", false, "About");
    kx::AddMenuItem(2, "-", 302, "", false, "");
    kx::AddMenuItem(2, "&Help Contents", 304, " Help Contents", false, "Contents");
    kx::AddMenuItem(2, "&View Documentation", 305,
                    " View VELDRAKE.DOC in the internal file viewer", false,
                    "View Documentation");
  }

  // This just queues the steps. Nothing acts on them until the bar waits for events.
  void Script(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      if (s.button >= 0)
        t.host.Click(s.column, s.row, s.button);
      else
        t.host.Key(s.character, s.scan);
    }
  }

  // The steps have to end the run themselves, by a choice, by Esc or, with returnOnUnused set, by
  // an event the menu has no use for.
  uint16_t Run(const std::vector<Step>& steps, bool returnOnUnused = true,
               const std::string& helpFile = "VELDRAKE.HLP",
               const std::string& topic = "Contents") {
    Script(steps);
    return kx::RunMenuBar(returnOnUnused, helpFile, topic);
  }

  // The desktop rows under the drop-downs are as before the bar ran.
  void ExpectNothingOpen() {
    // Rows 1 and 25 belong to the bar and the status line and are left out. Characters are
    // compared here, not colours.
    for (int row = 2; row <= 24; ++row) EXPECT_EQ(t.Row(row), std::string(80, '.')) << row;
  }

  TestMachine t;
  pc::Machine* m = nullptr;
  Snapshot seen;
  // File and topic of each help call, in order. The hook only records them, so no help screen
  // takes keys from the script.
  std::vector<std::pair<std::string, std::string>> helpShown;
};

TEST_F(MenuBar, DrawsTheBarAndStatusLineAndEscWithNothingOpenGives27) {
  Start();
  DeclareEditorMenus();
  // A known shape without the 0x2000 bit, which hides the text cursor, so both the hiding and the
  // giving back can be seen.
  m->cursorShape = 0x0607;
  EXPECT_EQ(Run({kEsc}), kx::kMenuBarEscape);
  EXPECT_EQ(t.Row(1), " File Menu  Help" + std::string(64, ' '));
  EXPECT_EQ(kx::Menus().MainMenus[0].column, 2);
  // "File Menu" takes columns 2 to 10 and two blanks follow, so the next title starts at 13. The
  // '&' takes no cell.
  EXPECT_EQ(kx::Menus().MainMenus[1].column, 13);
  EXPECT_EQ(t.Row(25), kStatus + std::string(80 - kStatus.size(), ' '));
  ExpectNothingOpen();
  EXPECT_EQ(kx::Menus().LastMenuKey, 27);
  EXPECT_FALSE(kx::Menus().LastMenuKeyExtended);
  // Hidden while the bar waits, given back when it returns.
  EXPECT_TRUE(seen.cursorShape & 0x2000);
  EXPECT_EQ(m->cursorShape, 0x0607);
}

TEST_F(MenuBar, DropDownHasAFrameAShadowJoinedSeparatorsAndTheHelpLine) {
  Start();
  DeclareEditorMenus();
  // Esc with a drop-down open gives 0 and not kMenuBarEscape, so a caller can tell closing a menu
  // from leaving the bar.
  EXPECT_EQ(Run({Alt('F'), kEsc}), 0);
  EXPECT_TRUE(seen.menuDropped);
  EXPECT_EQ(seen.Row(2, 2, 33), "\xDA" + std::string(30, '\xC4') + "\xBF");
  EXPECT_EQ(seen.Row(3, 2, 33), "\xB3 New Definition File   Alt+N  \xB3");
  EXPECT_EQ(seen.Row(4, 2, 33), "\xB3 Open Existing File    Alt+O  \xB3");
  EXPECT_EQ(seen.Row(5, 2, 33), "\xC3" + std::string(30, '\xC4') + "\xB4");
  EXPECT_EQ(seen.Row(6, 2, 33), "\xB3 Quit                  Alt+Q  \xB3");
  EXPECT_EQ(seen.Row(7, 2, 33), "\xC0" + std::string(30, '\xC4') + "\xD9");
  // The frame covers columns 2 to 33 and rows 2 to 7. Its shadow falls one column to the right and
  // one row below, starting a row lower than the frame, so (34, 2) keeps the desktop's colour.
  EXPECT_EQ(seen.Attr(34, 3), 0x08);
  EXPECT_EQ(seen.Attr(33, 8), 0x08);
  EXPECT_EQ(seen.Attr(34, 2), 0x1F);  // the desktop above the shadow
  const std::string help = " Create a NEW Printer Definition File";
  EXPECT_EQ(seen.Row(25), help + std::string(80 - help.size(), ' '));
  const kx::ItemArea& area = kx::Menus().MainMenus[0].itemArea;
  // The item area is the frame less one cell on each side. Clicks are matched to items in these
  // screen coordinates.
  EXPECT_EQ(std::vector<int>({area.left, area.top, area.right, area.bottom}),
            std::vector<int>({3, 3, 32, 6}));
  // Esc with a drop-down open closes it and leaves the bar and status line.
  ExpectNothingOpen();
  EXPECT_EQ(t.Row(1, 1, 16), " File Menu  Help");
  EXPECT_EQ(t.Row(25, 1, int(kStatus.size())), kStatus);
}

struct ColourCase {
  const char* name;
  bool monochrome;
  // Text attributes with the background in the high four bits and the foreground in the low four:
  // 0x3E is yellow on cyan.
  uint8_t normal, highlight, hot, hotHighlighted;
};

class MenuBarColours : public MenuBar, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(MenuBarColours, BarHighlightAndHotLettersUseTheScheme) {
  const ColourCase& c = GetParam();
  Start(c.monochrome);
  DeclareEditorMenus();
  // Down moves the highlight to item 2 before Esc, so one snapshot holds an open and a closed
  // title, a plain item and a highlighted one.
  Run({Alt('F'), kDown, kEsc});
  // The bar, with the hot letter of the closed Help title.
  EXPECT_EQ(seen.Attr(1, 1), c.normal);
  EXPECT_EQ(seen.Attr(13, 1), c.hot);
  EXPECT_EQ(seen.Attr(14, 1), c.normal);
  // The open title is highlighted whole, its hot letter too.
  EXPECT_EQ(seen.Char(2, 1), 'F');
  EXPECT_EQ(seen.Attr(2, 1), c.highlight);
  EXPECT_EQ(seen.Attr(10, 1), c.highlight);
  // Item 1 went back to normal, item 2 holds the highlight.
  EXPECT_EQ(seen.Attr(3, 3), c.normal);
  // Column 3 is the blank before the item's text, so the hot letter stands in column 4.
  EXPECT_EQ(seen.Attr(4, 3), c.hot);
  EXPECT_EQ(seen.Char(4, 3), 'N');
  EXPECT_EQ(seen.Attr(5, 3), c.normal);
  EXPECT_EQ(seen.Attr(3, 4), c.highlight);
  EXPECT_EQ(seen.Attr(4, 4), c.hotHighlighted);
  EXPECT_EQ(seen.Char(4, 4), 'O');
  EXPECT_EQ(seen.Attr(32, 4), c.highlight);
  EXPECT_EQ(seen.Attr(2, 4), c.normal);  // the frame
  EXPECT_EQ(seen.Attr(25, 25), c.normal);  // the help line
}

INSTANTIATE_TEST_SUITE_P(
    Menus, MenuBarColours,
    ::testing::Values(ColourCase{"Colour", false, 0x30, 0x20, 0x3E, 0x2E},
                      ColourCase{"Monochrome", true, 0x07, 0x70, 0x0F, 0x0F}),
    [](const ::testing::TestParamInfo<ColourCase>& p) { return std::string(p.param.name); });

// ---- Keys that choose ----

struct ChoiceCase {
  const char* name;
  std::vector<Step> steps;
  uint16_t result;
  // Stays 0 when Enter or a click chose the item. A hot letter is recorded as it was typed, 'n' or
  // 'N', though both choose the same item.
  uint8_t key;  // LastMenuKey afterwards
};

class MenuBarChoice : public MenuBar, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(MenuBarChoice, ReturnsTheChosenCommand) {
  Start();
  DeclareEditorMenus();
  EXPECT_EQ(Run(GetParam().steps), GetParam().result) << t.Dump();
  EXPECT_EQ(kx::Menus().LastMenuKey, GetParam().key);
  ExpectNothingOpen();
}

std::string ChoiceName(const ::testing::TestParamInfo<ChoiceCase>& p) { return p.param.name; }

// In File the highlight goes from 101 to 102, passes over the separator 104 and reaches 105, then
// wraps to 101. Switching menus starts again at item 1, whatever was highlighted before: Down in
// File and then Alt+H gives 301.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuBarChoice,
    ::testing::Values(
        ChoiceCase{"EnterOnItemOne", {Alt('F'), kEnter}, 101, 0},
        ChoiceCase{"Down", {Alt('F'), kDown, kEnter}, 102, 0},
        ChoiceCase{"DownSkipsTheSeparator", {Alt('F'), kDown, kDown, kEnter}, 105, 0},
        ChoiceCase{"UpFromItemOneWrapsToTheLast", {Alt('F'), kUp, kEnter}, 105, 0},
        ChoiceCase{"UpSkipsTheSeparator", {Alt('F'), kUp, kUp, kEnter}, 102, 0},
        ChoiceCase{"DownFromTheLastWrapsToItemOne", {Alt('F'), kUp, kDown, kEnter}, 101, 0},
        ChoiceCase{"DownFromItemOneSkipsASeparatorAtTwo", {Alt('H'), kDown, kEnter}, 304, 0},
        ChoiceCase{"LeftFromMenuOneOpensTheLast", {Alt('F'), kDown, kLeft, kEnter}, 301, 0},
        ChoiceCase{"RightFromTheLastOpensMenuOne", {Alt('H'), kRight, kEnter}, 101, 0},
        ChoiceCase{"AltOfAnotherTitleSwitches", {Alt('F'), kDown, Alt('H'), kEnter}, 301, 0},
        ChoiceCase{"HotLetterLowerCase", {Alt('F'), Typed('n')}, 101, 'n'},
        ChoiceCase{"HotLetterUpperCase", {Alt('F'), Typed('N')}, 101, 'N'},
        ChoiceCase{"HotLetterOfTheCurrentMenuOnly", {Alt('H'), Typed('v')}, 305, 'v'},
        // "!" has the code of the F key's scan code, so it opens the F title.
        ChoiceCase{"ExclamationMarkOpensTheFTitle", {Typed('!'), kDown, kEnter}, 102, 0}),
    ChoiceName);

// Items begin in row 3, one row each with separators counted, so row 4 is item 2 and row 6 is item
// 4. The clicks on (10, 1) and (32, 6) hit the last cell of the File title and the last cell of
// its item area.
INSTANTIATE_TEST_SUITE_P(
    Clicks, MenuBarChoice,
    ::testing::Values(
        ChoiceCase{"TitleThenItem", {ClickAt(5, 1), ClickAt(10, 4)}, 102, 0},
        ChoiceCase{"EndsOfTitleAndItemArea", {ClickAt(10, 1), ClickAt(32, 6)}, 105, 0},
        ChoiceCase{"SecondTitle", {ClickAt(13, 1), ClickAt(20, 6)}, 305, 0},
        ChoiceCase{"SecondTitlesLastCharacter", {ClickAt(16, 1), ClickAt(14, 3)}, 301, 0},
        // A click on the open title draws it afresh with item 1 highlighted.
        ChoiceCase{"OpenTitleAgain", {Alt('F'), kDown, ClickAt(2, 1), kEnter}, 101, 0},
        ChoiceCase{"OtherTitleWhileOpen", {Alt('F'), ClickAt(14, 1), kEnter}, 301, 0}),
    ChoiceName);

TEST_F(MenuBar, WithoutReturnOnUnusedIgnoredKeysKeepTheBarWaiting) {
  Start();
  DeclareEditorMenus();
  // With nothing open, 'x', Alt+N, Up and Enter are passed over. After Alt+F the second Alt+N
  // neither chooses New nor closes the menu, so Enter still finds item 1 and gives 101.
  EXPECT_EQ(Run({Typed('x'), Alt('N'), kUp, kEnter, Alt('F'), Alt('N'), kEnter}, false), 101);
}

TEST_F(MenuBar, AKeyWithoutACharacterIsNoItemHotLetter) {
  // PgDn's scan code equals "Q" and End's "O": they must not choose Quit or Open.
  Start();
  DeclareEditorMenus();
  // With returnOnUnused off, the two keys are dropped rather than handed back, and Esc ends the
  // run.
  EXPECT_EQ(Run({Alt('F'), Ext(pc::scan::PgDn), Ext(pc::scan::End), kEsc}, false), 0);
  EXPECT_EQ(kx::Menus().LastMenuKey, 27);
}

// ---- Events handed back to the caller ----

struct UnusedCase {
  const char* name;
  std::vector<Step> steps;
  // Holds the scan code when extended is true and the character otherwise: Alt+N is 49, a typed x
  // is 'x'.
  uint8_t key;
  bool extended;
};

class MenuBarUnused : public MenuBar, public ::testing::WithParamInterface<UnusedCase> {};

TEST_P(MenuBarUnused, ReturnsZeroWithTheKeyAndClosesTheMenu) {
  Start();
  DeclareEditorMenus();
  EXPECT_EQ(Run(GetParam().steps), 0);
  EXPECT_EQ(kx::Menus().LastMenuKey, GetParam().key);
  EXPECT_EQ(kx::Menus().LastMenuKeyExtended, GetParam().extended);
  ExpectNothingOpen();
  EXPECT_EQ(t.Row(25, 1, int(kStatus.size())), kStatus);
}

// Mouse events come back as extended codes too: 28 for the right button, 29 for a left click on
// the bar that hits no title, and 0 for one that misses the items of an open menu. Column 11 lies
// between File, which ends at 10, and Help, which starts at 13; column 2 is the frame, as File's
// items start at 3.
INSTANTIATE_TEST_SUITE_P(
    Menus, MenuBarUnused,
    ::testing::Values(
        UnusedCase{"AltOfNoTitle", {Alt('N')}, 49, true},
        UnusedCase{"AltOfNoTitleWhileOpen", {Alt('F'), Alt('X')}, 45, true},
        UnusedCase{"TypedLetter", {Typed('x')}, 'x', false},
        UnusedCase{"NoHotLetterInTheOpenMenu", {Alt('H'), Typed('z')}, 'z', false},
        UnusedCase{"EnterWithNothingOpen", {kEnter}, 13, false},
        UnusedCase{"UpWithNothingOpen", {kUp}, 72, true},
        UnusedCase{"RightButton", {ClickAt(5, 1, 1)}, 28, true},
        UnusedCase{"RightButtonWhileOpen", {Alt('F'), ClickAt(5, 3, 1)}, 28, true},
        UnusedCase{"ClickBesideTheTitles", {ClickAt(40, 1)}, 29, true},
        UnusedCase{"ClickInTheGapBetweenTitles", {ClickAt(11, 1)}, 29, true},
        UnusedCase{"ClickOutsideTheOpenMenu", {Alt('F'), ClickAt(50, 10)}, 0, true},
        UnusedCase{"ClickOnTheOpenMenusFrame", {Alt('F'), ClickAt(2, 4)}, 0, true}),
    [](const ::testing::TestParamInfo<UnusedCase>& p) { return std::string(p.param.name); });

TEST_F(MenuBar, AClickOnASeparatorClosesTheMenuWithZero) {
  Start();
  DeclareEditorMenus();
  // The separator is in row 5. The click ends the run even with returnOnUnused off, so Enter is
  // not reached; had the menu stayed open, it would have given 101.
  EXPECT_EQ(Run({Alt('F'), ClickAt(10, 5), kEnter}, false), 0);
  EXPECT_EQ(kx::Menus().LastMenuKey, 0);
  ExpectNothingOpen();
}

// ---- Help ----

TEST_F(MenuBar, F1ShowsTheCallersTopicWithNothingOpenAndTheItemsTopicWhenOpen) {
  Start();
  DeclareEditorMenus();
  EXPECT_EQ(Run({kF1}), 0);  // not used by the menu, so handed back
  EXPECT_EQ(kx::Menus().LastMenuKey, 59);
  EXPECT_TRUE(kx::Menus().LastMenuKeyExtended);
  // Down highlights item 2, whose last AddMenuItem argument is the topic, while the file still
  // comes from Run. With a menu open F1 is used up, so the run goes on to Esc.
  EXPECT_EQ(Run({Alt('F'), kDown, kF1, kEsc}), 0);
  EXPECT_EQ(helpShown, (std::vector<std::pair<std::string, std::string>>{
                           {"VELDRAKE.HLP", "Contents"}, {"VELDRAKE.HLP", "Open Existing File"}}));
  // Help with a drop-down open leaves it open.
  EXPECT_TRUE(seen.menuDropped);
  EXPECT_EQ(seen.Attr(3, 4), 0x20);
}

TEST_F(MenuBar, F1WithAnOpenMenuAndNoHelpFileDoesNothing) {
  Start();
  DeclareEditorMenus();
  // F1 is swallowed here and not handed back, even with returnOnUnused set, and Enter then chooses
  // item 1.
  EXPECT_EQ(Run({Alt('F'), kF1, kEnter}, true, "", "Contents"), 101);
  EXPECT_TRUE(helpShown.empty());
}

class MenuBarUsingTheMenu
    : public MenuBar,
      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(MenuBarUsingTheMenu, F1WithoutAHelpFileOrTopicShowsTheBox) {
  Start();
  DeclareEditorMenus();
  // Either string being empty is enough to bring up the box. Esc closes the box, and then the F1
  // that opened it is handed back, so the last key is 59 and not 27.
  EXPECT_EQ(Run({kF1, kEsc}, true, GetParam().first, GetParam().second), 0);
  EXPECT_TRUE(helpShown.empty());
  EXPECT_EQ(kx::Menus().LastMenuKey, 59);
  // The box as it waited: 20 lines centred on a 25-row screen, in the help-box colours.
  EXPECT_TRUE(seen.menuDropped);
  // Rows 2 and 23 carry the title and the prompt; the 20 lines of text lie between them, in rows 3
  // to 22.
  EXPECT_NE(seen.Row(2).find("Using The Menu"), std::string::npos) << seen.Row(2);
  EXPECT_NE(seen.Row(23).find("Press ESC when done"), std::string::npos);
  EXPECT_NE(seen.Row(4).find(" The main menu can be dropped down by:"), std::string::npos);
  EXPECT_NE(seen.Row(12).find("   DOWN                Scroll menu selection down one item"),
            std::string::npos);
  EXPECT_NE(seen.Row(21).find("   ESC or right mouse button"), std::string::npos);
  // The left edge is looked up, not fixed. find counts from 0 and Attr from 1, so left + 2 is the
  // first cell inside the frame.
  const size_t left = seen.Row(2).find('\xDA');
  ASSERT_NE(left, std::string::npos);
  EXPECT_EQ(seen.Attr(int(left) + 2, 4), 0x30);
  // Closed again: the screen is back, and the menu is not open.
  ExpectNothingOpen();
  EXPECT_FALSE(kx::Menus().MenuDropped);
}

INSTANTIATE_TEST_SUITE_P(Menus, MenuBarUsingTheMenu,
                         ::testing::Values(std::pair<const char*, const char*>{"", "Contents"},
                                           std::pair<const char*, const char*>{"VELDRAKE.HLP",
                                                                               ""}));

// ---- Layouts the editor does not use ----

TEST_F(MenuBar, ATitleNearTheRightEdgeMovesItsDropDownLeft) {
  Start();
  // Each title takes its 29 letters and two blanks, so the three start at columns 2, 33 and 64,
  // and the third fills 64 to 80.
  kx::AddMenu("&" + std::string(29, 'a'));
  kx::AddMenu("&" + std::string(29, 'b'));
  kx::AddMenu("&C" + std::string(16, 'c'));  // ends in column 80
  kx::AddMenuItem(3, "Twenty characters!!!", 7, "", false, "");
  // The 20-character item needs a frame of 24 columns. From column 64 it would reach 87, so it
  // moves left by 7 and ends at 80.
  EXPECT_EQ(Run({Alt('C'), kEnter}), 7);
  EXPECT_EQ(t.Row(1, 64, 80), "C" + std::string(16, 'c'));
  // 22 wide: frame from column 57 to 80, with only the bottom shadow.
  EXPECT_EQ(seen.Char(57, 2), 0xDA);
  EXPECT_EQ(seen.Char(80, 2), 0xBF);
  EXPECT_EQ(seen.Row(3, 58, 79), " Twenty characters!!! ");
  // One item makes a frame of rows 2 to 4, so the lower shadow is in row 5. No column is left for
  // one on the right.
  EXPECT_EQ(seen.Attr(58, 5), 0x08);
  EXPECT_EQ(seen.Attr(80, 5), 0x08);
}

TEST_F(MenuBar, ATitleMeasuredShortIsCutAtColumn80) {
  // A title passed without '&' is measured as passed, so it may reach column 81.
  Start();
  kx::AddMenu("&" + std::string(29, 'a'));
  kx::AddMenu("&" + std::string(29, 'b'));
  // 18 characters from column 64 would end at 81, so the Z is the one that must not appear.
  kx::AddMenu(std::string(17, 'c') + "Z");
  EXPECT_EQ(Run({kEsc}), kx::kMenuBarEscape);
  EXPECT_EQ(t.Row(1, 64, 80), std::string(17, 'c'));
  // A character written past column 80 could run on into the next row; the dot shows that the
  // desktop there was not touched.
  EXPECT_EQ(t.Char(1, 2), '.');
}

TEST_F(MenuBar, ATitleColumnIsWhereItsFirstCharacterIsDrawn) {
  // Every '&' marks the character after it on the bar; the title still starts in column 2.
  Start();
  kx::AddMenu("A&B&C");
  kx::AddMenu("&Next");
  kx::AddMenuItem(1, "One", 1, "", false, "");
  EXPECT_EQ(Run({ClickAt(2, 1), kEnter}), 1);
  EXPECT_EQ(t.Row(1, 1, 10), " ABC  Next");
  EXPECT_EQ(t.Attr(2, 1), 0x30);
  EXPECT_EQ(t.Attr(3, 1), 0x3E);
  EXPECT_EQ(t.Attr(4, 1), 0x3E);
  EXPECT_EQ(kx::Menus().MainMenus[0].column, 2);
  // A, B and C take columns 2 to 4 and two blanks follow, which gives 7. Neither '&' counts
  // towards the width.
  EXPECT_EQ(kx::Menus().MainMenus[1].column, 7);
}

TEST_F(MenuBar, ASubmenuItemShowsItsMarkerAndIsNotChosen) {
  Start();
  kx::AddMenu("&Edit");
  kx::AddMenuItem(1, "&Copy", 1, " Copy", false, "");
  kx::AddMenuItem(1, "&Paste as", 2, " Paste as", true, "");
  // Its second-level list would be empty: Enter, a click and its letter keep the menu open.
  EXPECT_EQ(Run({Alt('E'), kDown, kEnter, ClickAt(5, 4), Typed('p'), kUp, kEsc}), 0);
  EXPECT_EQ(seen.Row(3, 3, 14), " Copy       ");
  EXPECT_EQ(seen.Row(4, 3, 14), " Paste as \x10 ");
  EXPECT_EQ(seen.Char(15, 4), 0xB3);
  // The highlight is back on item 1, so the menu was still open and taking keys when Up came,
  // after Enter, the click and 'p' had chosen nothing.
  EXPECT_EQ(seen.Attr(3, 3), 0x20);
}

TEST_F(MenuBar, AMenuWithoutItemsOpensEmptyAndChoosesNothing) {
  Start();
  kx::AddMenu("&Empty");
  kx::AddMenu("&Full");
  kx::AddMenuItem(2, "&One", 1, "", false, "");
  // None of the keys up to 'o', nor the click, finds an item to act on, and the run goes on. Right
  // then moves to the Full menu, where Enter gives 1.
  EXPECT_EQ(Run({Alt('E'), kEnter, kDown, kUp, ClickAt(3, 3), Typed('o'), kRight, kEnter}, false),
            1);
  // A second run is needed for the picture, since the last snapshot of the first one shows the
  // Full menu.
  EXPECT_EQ(Run({Alt('E'), kEsc}), 0);
  // Without items the frame shrinks to its four corners, two rows of two cells.
  EXPECT_EQ(seen.Row(2, 2, 3), "\xDA\xBF");
  EXPECT_EQ(seen.Row(3, 2, 3), "\xC0\xD9");
}

TEST_F(MenuBar, WithoutMemoryForTheBaseScreenNoDropDownOpens) {
  Start();
  DeclareEditorMenus();
  // Counted from what is already in use, so exactly 7999 bytes are left whatever the start-up
  // took.
  m->heapBudget = m->heapUsed + 7999;
  // Alt+F cannot open its menu and is handed back like an unused key: the result is 0, with F's
  // scan code 0x21 marked as extended.
  EXPECT_EQ(Run({Alt('F')}), 0);
  EXPECT_EQ(kx::Menus().LastMenuKey, 0x21);
  EXPECT_TRUE(kx::Menus().LastMenuKeyExtended);
  // The list is compared whole, so a second try at opening the menu, with its own tones, would
  // fail here.
  EXPECT_EQ(t.host.tones, (std::vector<unsigned>{100, 200, 0}));
  ExpectNothingOpen();
}

}  // namespace
