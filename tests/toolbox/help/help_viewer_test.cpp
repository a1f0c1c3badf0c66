#include "toolbox/help/help_viewer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/console_window.h"
#include "platform/dos/dos_error.h"
#include "platform/keyboard_layout.h"
#include "tests/toolbox/help/help_fixture.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/forms/forms.h"
#include "toolbox/help/help_page.h"
#include "toolbox/help/help_search.h"
#include "toolbox/input/help_hook.h"

namespace {

using help_test::DosText;
using help_test::HelpTest;
using help_test::kExample;
using help_test::Snapshot;
namespace scan = pc::scan;

// A topic of `count` lines "line 1" ... with a hot spot to Contents on line `spotLine`.
std::vector<std::string> LongTopic(const std::string& name, int count, int spotLine = 0) {
  std::vector<std::string> lines = {"*" + name + "*"};
  for (int i = 1; i <= count; ++i)
    lines.push_back(i == spotLine ? "[Go home^Contents] on line " + std::to_string(i)
                                  : "line " + std::to_string(i));
  lines.push_back("*END*");
  return lines;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class HelpViewer : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    host.caps.mouse = true;
    Start();
    kx::FillArea(1, 1, 80, kx::ScreenRows(), 7, 1, '.');
    pc::GotoXY(5, 6);
    before_ = Now();
  }

  void Show(const std::string& topic, const std::vector<std::string>& lines = kExample) {
    Write("help.hlp", DosText(lines));
    kx::ShowHelp("help.hlp", topic);
  }
  // The screen, the cursor and its shape are as they were before the help call.
  void ExpectRestored() {
    const Snapshot now = Now();
    EXPECT_EQ(now.video, before_.video) << now.Text();
    EXPECT_EQ(now.cursorColumn, before_.cursorColumn);
    EXPECT_EQ(now.cursorRow, before_.cursorRow);
    EXPECT_EQ(now.cursorShape, before_.cursorShape);
  }
  uint8_t HelpAttr() const { return uint8_t(kx::HelpBox.bg * 16 + kx::HelpBox.fg); }
  uint8_t SpotAttr() const { return uint8_t(kx::HelpBox.bg * 16 + 14); }

  Snapshot before_;
};

TEST_F(HelpViewer, TheContentsPageWithItsWindowLabelsAndHotSpots) {
  Ext(scan::Tab);  // Shift-Tab on the first hot spot stays there
  Esc();
  Show("   ");  // a blank topic opens the contents
  const Snapshot& s = At(0);
  // Five short lines at most: 52 columns from 14 to 67; three text rows from 12.
  EXPECT_EQ(s.Row(11, 14, 26), "\xDA\xC4 Contents \xC4") << s.Text();
  EXPECT_EQ(s.Char(67, 11), 0xBF);
  EXPECT_EQ(s.Char(67, 15), 0xD9);
  EXPECT_EQ(s.Row(15, 17, 29), " F2=Contents ");
  EXPECT_EQ(s.Row(15, 32, 42), " F3=Search ");
  EXPECT_EQ(s.Row(15, 45, 65), " Press ESC When Done ");
  EXPECT_EQ(s.Row(11, 60, 65), std::string(6, '\xC4')) << "no [Back] without history";
  // The centred white heading, and the shadow right of the frame.
  EXPECT_EQ(s.Row(12, 15, 66), std::string(19, ' ') + "Help Contents" + std::string(20, ' '));
  EXPECT_EQ(s.Attr(34, 12), kx::HelpBox.bg * 16 + 15);
  EXPECT_EQ(s.Attr(68, 12) & 0x0F, 0x08);
  // The hot spots: the first, under the cursor, highlighted; the second yellow.
  EXPECT_EQ(s.Row(14, 15, 47), " Opening a file   Saving a file  ");
  EXPECT_EQ(s.cursorColumn, 16);
  EXPECT_EQ(s.cursorRow, 14);
  for (int col = 16; col <= 29; ++col) EXPECT_EQ(s.Attr(col, 14), kx::kHotSpotHighlight) << col;
  EXPECT_EQ(s.Attr(30, 14), HelpAttr());
  for (int col = 33; col <= 45; ++col) EXPECT_EQ(s.Attr(col, 14), SpotAttr()) << col;
  EXPECT_EQ(s.cursorShape, 0x0607) << "the line cursor shows in the help window";
  EXPECT_EQ(At(1).video, s.video);
  EXPECT_EQ(At(1).cursorColumn, 16);
  ExpectRestored();
}

TEST_F(HelpViewer, TabEnterAndBackspaceWalkThePages) {
  Tab();            // 0: to "Saving a file" on the same line
  Ext(scan::Tab);   // 1: Shift-Tab back to "Opening a file"
  Enter();          // 2: opens Opening Files
  Tab();            // 3: from the first related hot spot to the second, a line below
  Tab();            // 4: nothing after the last
  Ext(scan::Tab);   // 5: back to the hot spot on the line above
  Tab();            // 6
  Enter();          // 7: Contents, through the related block
  Backspace();      // 8: back to Opening Files, where the cursor was
  Backspace();      // 9: back to Contents
  Backspace();      // 10: the history is empty: a beep
  Esc();            // 11
  Show("Contents");
  EXPECT_EQ(At(1).cursorColumn, 33);
  EXPECT_EQ(At(2).cursorColumn, 16);
  // Opening Files: six lines of up to 63 columns, the frame from (9, 9) to (73, 16).
  const Snapshot& opening = At(3);
  EXPECT_EQ(opening.Row(9, 9, 26), "\xDA\xC4 Opening Files \xC4") << opening.Text();
  EXPECT_EQ(opening.Char(73, 16), 0xD9);
  EXPECT_EQ(opening.Row(9, 66, 71), "[Back]");
  EXPECT_EQ(opening.Row(11, 10, 26), " Related Topics: ");
  EXPECT_EQ(opening.Row(13, 10, 26), "   Saving Files  ");
  EXPECT_EQ(opening.Row(14, 10, 26), "   Contents      ");
  EXPECT_FALSE(opening.Shows("load read")) << "keyword lines are not shown";
  // The first hot spot shows without scrolling: the cursor starts on it.
  EXPECT_EQ(opening.cursorColumn, 13);
  EXPECT_EQ(opening.cursorRow, 13);
  for (int col = 13; col <= 24; ++col) EXPECT_EQ(opening.Attr(col, 13), kx::kHotSpotHighlight);
  for (int col = 13; col <= 24; ++col) EXPECT_EQ(opening.Attr(col, 14), SpotAttr());
  const int rows[] = {14, 14, 13, 14};  // after each Tab and Shift-Tab
  for (int k = 4; k <= 7; ++k) {
    EXPECT_EQ(At(k).cursorRow, rows[k - 4]) << "key " << k;
    EXPECT_EQ(At(k).cursorColumn, 13) << "key " << k;
  }
  EXPECT_TRUE(At(8).Shows("\xDA\xC4 Contents \xC4"));
  EXPECT_TRUE(At(8).Shows("[Back]"));
  EXPECT_EQ(At(8).cursorColumn, 16);
  // Back on Opening Files with the cursor on the related hot spot it left from.
  const Snapshot& back = At(9);
  EXPECT_TRUE(back.Shows("\xDA\xC4 Opening Files \xC4"));
  EXPECT_EQ(back.cursorRow, 14);
  EXPECT_EQ(back.cursorColumn, 13);
  EXPECT_EQ(back.Attr(13, 14), kx::kHotSpotHighlight);
  EXPECT_EQ(back.Attr(13, 13), SpotAttr());
  EXPECT_TRUE(back.Shows("[Back]"));
  const Snapshot& home = At(10);
  EXPECT_TRUE(home.Shows("\xDA\xC4 Contents \xC4"));
  EXPECT_FALSE(home.Shows("[Back]"));
  EXPECT_EQ(home.cursorColumn, 16);
  EXPECT_EQ(home.cursorRow, 14);
  const size_t tones = host.tones.size();
  EXPECT_EQ(At(11).video, home.video) << "Backspace with no history changes nothing";
  EXPECT_GT(tones, 0u);
  ExpectRestored();
}

TEST_F(HelpViewer, MissingFileAndMissingTopicBoxes) {
  Type('x');
  kx::ShowHelp("nohelp.hlp", "Anything");
  const Snapshot& missing = At(0);
  EXPECT_TRUE(missing.Shows("\xDA\xC4 Missing Help File \xC4")) << missing.Text();
  EXPECT_TRUE(missing.Shows(" Unable to locate the help file : \"NOHELP.HLP\" "));
  EXPECT_EQ(missing.Char(10, 5), 0xDA) << "the box stands at column 10, row 5";
  EXPECT_EQ(missing.Attr(12, 7), kx::ErrorBox.bg * 16 + kx::ErrorBox.fg);
  ExpectRestored();

  // A directory or a FIFO by that name is no help file either; nothing blocks on the FIFO.
  std::filesystem::create_directory(HostPath("dir.hlp"));
  ASSERT_EQ(mkfifo(HostPath("fifo.hlp").c_str(), 0600), 0);
  for (const char* name : {"dir.hlp", "fifo.hlp"}) {
    const size_t seen = host.atAction.size();
    Type('x');
    kx::ShowHelp(name, "Contents");
    EXPECT_TRUE(At(-1).Shows(" Unable to locate the help file : \"" + kx::UpperCase(name) + "\" "))
        << At(-1).Text();
    EXPECT_EQ(host.atAction.size(), seen + 1);
    ExpectRestored();
  }

  Type('x');
  Show("Contents ");  // a trailing blank is part of the name
  const Snapshot& topic = At(-1);
  EXPECT_TRUE(topic.Shows("\xDA\xC4 Missing Topic \xC4")) << topic.Text();
  EXPECT_EQ(topic.Row(7, 11, 38), " Unable to locate the Topic:");
  EXPECT_EQ(topic.Row(9, 11, 22), " \"Contents \"");
  EXPECT_EQ(topic.Row(11, 11, 40), " in the help file : HELP.HLP \xB3");
  EXPECT_EQ(host.atAction.size(), 4u) << "no help window after the box";
  ExpectRestored();
}

TEST_F(HelpViewer, BoxesThatNameALongTopicOrPathFitTheScreen) {
  // A box as wide as the screen allows ends in column 80; nothing of it wraps onto the rows
  // below, and a name too long for it is cut where "..." shows.
  Type('x');
  Show(std::string(200, 'T'));
  const Snapshot& topic = At(-1);
  EXPECT_TRUE(topic.Shows("\xDA\xC4 Missing Topic \xC4")) << topic.Text();
  EXPECT_EQ(topic.Row(9, 11, 79), " \"" + std::string(63, 'T') + "...\"");
  EXPECT_EQ(topic.Char(80, 5), 0xBF) << "the box's right corner";
  EXPECT_EQ(topic.Char(80, 13), 0xD9);
  for (int row = 5; row <= 13; ++row) EXPECT_EQ(topic.Row(row, 1, 9), before_.Row(row, 1, 9)) << row;
  ExpectRestored();

  Type('x');
  kx::ShowHelp("C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\NOHELP.HLP", "Contents");
  const Snapshot& path = At(-1);
  EXPECT_TRUE(path.Shows(" Unable to locate the help file : \"C:\\...\\DDDDDDDD\\NOHELP.HLP\" "))
      << path.Text();
  ExpectRestored();
}

TEST_F(HelpViewer, AReadErrorIsSaidInAPopUpAndClosesOnlyTheHelp) {
  Write("help.hlp", DosText(kExample));
  ASSERT_EQ(symlink("/proc/self/mem", HostPath("mem.hlp").c_str()), 0);
  const struct {
    const char* name;
    std::string file;
    int when;  // 0 the file itself fails, 1 a fault at the first read, 2 when a hot spot is
               // followed, 3 when Backspace goes back to the page before
  } cases[] = {
      {"a file the host cannot read (/proc/self/mem)", "mem.hlp", 0},
      {"a read fault before the first page", "help.hlp", 1},
      {"a read fault when a hot spot is followed", "help.hlp", 2},
      {"a read fault when the history is gone back through", "help.hlp", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.atAction.clear();
    bool armed = false;
    // The disk fails once the page the key acts on is shown.
    const std::string failOn = c.when == 2 ? "\xDA\xC4 Contents \xC4" : "\xDA\xC4 Opening Files \xC4";
    host.onPresent = [&](const pc::Machine& m) {
      if (c.when >= 2 && !armed && help_test::SnapshotOf(m).Shows(failOn)) {
        dos::FailNext(dos::Op::Read, dos::ReadFault);
        armed = true;
      }
    };
    if (c.when == 1) dos::FailNext(dos::Op::Read, dos::ReadFault);
    if (c.when >= 2) Enter();  // follows "Opening a file"
    if (c.when == 3) Backspace();
    Type('x');                 // closes the pop-up: one pop-up, and the help with it
    kx::ShowHelp(c.file, "Contents");
    host.onPresent = nullptr;
    const Snapshot& box = At(-1);
    EXPECT_TRUE(box.Shows("\xDA\xC4 Read Error \xC4")) << box.Text();
    EXPECT_TRUE(box.Shows(" Cannot read " + kx::UpperCase(c.file) + " ")) << box.Text();
    EXPECT_TRUE(box.Shows(" Read fault "));
    EXPECT_FALSE(box.Shows("Missing Topic"));
    EXPECT_EQ(box.Char(10, 5), 0xDA) << "the box stands at column 10, row 5";
    EXPECT_EQ(box.Attr(12, 7), kx::ErrorBox.bg * 16 + kx::ErrorBox.fg);
    // Over the window it closes, whose title it may cover ("Opening Files" shows its [Back]).
    EXPECT_EQ(box.Shows(c.when == 3 ? "[Back]" : failOn), c.when >= 2) << box.Text();
    EXPECT_TRUE(host.ScriptDone()) << "the key closed the box and the help with it";
    ExpectRestored();
  }
  // The same file, read again, is shown.
  Esc();
  kx::ShowHelp("help.hlp", "Contents");
  EXPECT_TRUE(At(-1).Shows("\xDA\xC4 Contents \xC4")) << At(-1).Text();
}

// F1 in a form reaches the help; a help file that cannot be read must not take the form, or
// what was typed into it, with it.
TEST_F(HelpViewer, AReadErrorInAFormsHelpLeavesTheFormGoingOn) {
  ASSERT_EQ(symlink("/proc/self/mem", HostPath("mem.hlp").c_str()), 0);
  kx::OpenForm(4, 3, 60, 10, " Outer ", "", 0, 15, 1, 0, 3, "mem.hlp");
  kx::AddFormField("First:", "one", 2, 2, 12, 2, 10, ' ', " first", "", false, "Contents");
  kx::AddFormField("Second:", "two", 2, 3, 12, 3, 10, ' ', " second", "", true, "Contents");
  Type('x');         // 0: typed into the first field
  Ext(scan::F1);     // 1: help, which cannot be read
  Type('k');         // 2: closes its box
  Tab();             // 3: to the second field
  Type('y');         // 4
  Ext(scan::F10);    // 5: saved
  EXPECT_TRUE(kx::RunForm(false));
  EXPECT_TRUE(At(2).Shows(" Read fault ")) << At(2).Text();
  EXPECT_TRUE(At(2).Shows(" Outer ")) << "the form stays underneath";
  EXPECT_TRUE(At(3).Shows(" Outer ")) << At(3).Text();
  EXPECT_FALSE(At(3).Shows("Read Error"));
  EXPECT_EQ(kx::GetFieldText(1), "xne");
  EXPECT_EQ(kx::GetFieldText(2), "ywo");
}

TEST_F(HelpViewer, AFollowedTopicThatIsMissingLeavesThePageAndTheHistory) {
  Tab();            // 0: to "Saving a file"
  Enter();          // 1: Saving Files, the cursor on its first related hot spot
  Ext(scan::Down);  // 2: onto the related hot spot to Nowhere
  Enter();          // 3: Missing Topic
  Type('k');        // 4: closes the box
  Backspace();      // 5: still one entry deep
  Esc();            // 6
  Show("Contents");
  EXPECT_TRUE(At(4).Shows(" \"Nowhere\"")) << At(4).Text();
  EXPECT_EQ(At(5).video, At(3).video) << "the page stays";
  EXPECT_TRUE(At(6).Shows("\xDA\xC4 Contents \xC4"));
  EXPECT_FALSE(At(6).Shows("[Back]"));
}

TEST_F(HelpViewer, F2WithoutAContentsTopicNamesContents) {
  Ext(scan::F2);
  Type('k');
  Backspace();
  Esc();
  Show("Plain", {"*Plain*", "no contents in this file", "*END*"});
  EXPECT_TRUE(At(1).Shows(" \"Contents\"")) << At(1).Text();
  EXPECT_TRUE(At(2).Shows("\xDA\xC4 Plain \xC4"));
  EXPECT_FALSE(At(2).Shows("[Back]"));
  EXPECT_EQ(At(3).video, At(2).video) << "nothing was pushed on the history";
}

TEST_F(HelpViewer, ALongPageScrollsWithItsMarkers) {
  // 100 lines on 25 rows: 19 text rows from row 4 to 22, frame rows 3 and 23.
  for (int i = 0; i < 18; ++i) Ext(scan::Down);  // 0-17: down to row 22
  Ext(scan::Down);                                // 18: scrolls one line
  Ext(scan::End);                                 // 19: to the last text column
  Ext(scan::End);                                 // 20: to the end of the page
  Ext(scan::PgUp);                                // 21
  Ext(scan::Home);                                // 22: to the first text column
  Ext(scan::Home);                                // 23: to the top
  Esc();                                          // 24
  Show("Long", LongTopic("Long", 100));
  const int left = 14;
  const Snapshot& first = At(0);
  EXPECT_EQ(first.Row(3, left, left + 1), "\xDA\xC4") << first.Text();
  EXPECT_EQ(first.Char(left + 1, 23), 31) << "lines below";
  EXPECT_EQ(first.Row(4, left + 1, left + 8), " line 1 ");
  EXPECT_EQ(first.Row(22, left + 1, left + 9), " line 19 ");
  EXPECT_EQ(At(18).cursorRow, 22);
  const Snapshot& scrolled = At(19);
  EXPECT_EQ(scrolled.cursorRow, 22);
  EXPECT_EQ(scrolled.Row(4, left + 1, left + 8), " line 2 ");
  EXPECT_EQ(scrolled.Char(left + 1, 3), 30) << "lines above";
  EXPECT_EQ(At(20).cursorColumn, left + 52);
  const Snapshot& end = At(21);
  EXPECT_EQ(end.Row(22, left + 1, left + 10), " line 100 ");
  EXPECT_EQ(end.Char(left + 1, 23), 0xC4) << "the marker gives way once line 100 shows";
  EXPECT_EQ(end.Char(left + 1, 3), 30);
  EXPECT_EQ(end.cursorRow, 22);
  // PgUp: 18 rows up; reaching the first row scrolls at once.
  const Snapshot& paged = At(22);
  EXPECT_EQ(paged.cursorRow, 4);
  EXPECT_EQ(paged.Row(4, left + 1, left + 9), " line 81 ");
  EXPECT_EQ(At(23).cursorColumn, left + 1);
  EXPECT_EQ(At(24).Row(4, left + 1, left + 8), " line 1 ");
  EXPECT_EQ(At(24).cursorRow, 4);
  EXPECT_EQ(At(24).Char(left + 1, 3), 0xC4);
}

TEST_F(HelpViewer, AShortPageStopsTheCursorOnItsLastLine) {
  for (int i = 0; i < 6; ++i) Ext(scan::Down);
  Ext(scan::Up);
  Esc();
  Show("Five", {"*Five*", "one", "two", "three", "four", "five", "*END*"});
  // 52 columns from 14 to 67, five text rows.
  EXPECT_EQ(At(0).Char(14, 10), 0xDA) << At(0).Text();
  EXPECT_EQ(At(0).Char(67, 16), 0xD9);
  EXPECT_EQ(At(5).cursorRow, 15);
  EXPECT_EQ(At(6).cursorRow, 15);
  EXPECT_EQ(At(7).cursorRow, 14);
}

TEST_F(HelpViewer, WideLinesAndOddBraceGroups) {
  Esc();
  Show("Wide", {"*Wide*", std::string(119, 'w') + "!", "a {X99}group and {F1} short", "*END*"});
  Esc();
  const std::string longName(100, 'N');
  Show(longName, {"*" + longName + "*", "a topic with a long name", "*END*"});
  const Snapshot& titled = At(1);
  EXPECT_EQ(titled.Row(12, 1, 4), "\xDA\xC4 N") << titled.Text();
  EXPECT_EQ(titled.Char(80, 12), 0xBF) << "the title stops short of the corner";
  EXPECT_EQ(titled.Char(1, 13), 0xB3);
  const Snapshot& s = At(0);
  // 78 text columns from column 2; the 79th character and on are cut.
  EXPECT_EQ(s.Char(1, 11), 0xDA) << s.Text();
  EXPECT_EQ(s.Char(80, 11), 0xBF);
  EXPECT_EQ(s.Row(12, 2, 79), " " + std::string(77, 'w'));
  EXPECT_EQ(s.Row(13, 2, 30), " a group and {F1} short      ");
}

TEST_F(HelpViewer, EnterOnPlainTextClosesAndAClickOnlyMovesTheCursor) {
  Click(20, 12);  // 0: on the heading: the cursor moves there
  Ext(scan::Down);  // 1
  Enter();          // 2: no hot spot on the empty line: the window closes
  Show("Contents");
  EXPECT_EQ(At(1).cursorColumn, 20);
  EXPECT_EQ(At(1).cursorRow, 12);
  EXPECT_TRUE(At(1).Shows("\xDA\xC4 Contents \xC4"));
  EXPECT_EQ(host.atAction.size(), 3u);
  ExpectRestored();
}

TEST_F(HelpViewer, AnyOtherKeyClosesTheWindow) {
  const struct {
    uint8_t character, scanCode;
  } keys[] = {{'P', pc::ScanCodeOfCharacter('P')}, {'p', pc::ScanCodeOfCharacter('p')},
              {0, scan::F10}, {0, scan::Delete}, {' ', pc::ScanCodeOfCharacter(' ')}};
  for (const auto& key : keys) {
    SCOPED_TRACE(int(key.character) * 256 + key.scanCode);
    const size_t seen = host.atAction.size();
    Key(key.character, key.scanCode);
    Show("Contents");
    EXPECT_EQ(host.atAction.size(), seen + 1);
    ExpectRestored();
  }
}

TEST_F(HelpViewer, TheMouseRegionsOfTheFrame) {
  // Opening Files stands from (9, 9) to (73, 16), Contents from (14, 11) to (67, 15).
  Enter();            // 0: follow "Opening a file"
  Click(68, 9);       // 1: [Back]
  Click(20, 15);      // 2: the F2 label
  Click(35, 15);      // 3: the F3 label: the search form opens
  Esc();              // 4: leaves the form
  Click(2, 2);        // 5: outside the window: closes it
  Show("Contents");
  EXPECT_TRUE(At(1).Shows("\xDA\xC4 Opening Files \xC4")) << At(1).Text();
  EXPECT_TRUE(At(2).Shows("\xDA\xC4 Contents \xC4")) << "[Back] went back";
  EXPECT_FALSE(At(2).Shows("[Back]"));
  EXPECT_TRUE(At(3).Shows("[Back]")) << "F2 pushed the page it left";
  EXPECT_TRUE(At(4).Shows("Search The Help")) << At(4).Text();
  EXPECT_FALSE(At(5).Shows("Search The Help"));
  ExpectRestored();
}

TEST_F(HelpViewer, HeldMarkersScrollAndTheRightButtonCloses) {
  const int left = 14;
  host.MoveTo(left + 1, 23, 4);
  host.Press(0, 4);
  host.Release(0, 40);
  host.MoveTo(left + 1, 3, 50);
  host.Press(0, 50);
  host.Release(0, 51);
  host.Press(1, 60);
  host.Release(1, 61);
  Show("Long", LongTopic("Long", 100));
  // Held on the down marker for about two seconds: a line a tick, at most to the end.
  const Snapshot& down = At(1);
  const std::string top = down.Row(4, left + 1, left + 10);
  EXPECT_NE(top, " line 1   ") << down.Text();
  EXPECT_EQ(down.Char(left + 1, 3), 30);
  EXPECT_LT(At(2).cursorRow, down.cursorRow) << "the up marker moved the cursor up";
  ExpectRestored();
}

TEST_F(HelpViewer, F1ShowsHelpOnHelpAndThePageStays) {
  Ext(scan::F1);
  Esc();  // closes the box
  Esc();
  Show("Contents");
  const Snapshot& box = At(1);
  EXPECT_TRUE(box.Shows(" Help on Help ")) << box.Text();
  EXPECT_TRUE(box.Shows(" \xF9 Navigate the help page with the UP, DOWN, LEFT and RIGHT arrow keys."));
  EXPECT_TRUE(box.Shows("   spot by pressing BACKSPACE."));
  EXPECT_TRUE(box.Shows(" \xF9 If you see a \x1F or \x1E at the top or bottom left corner of a help page,"));
  EXPECT_EQ(At(2).video, At(0).video);
}

TEST_F(HelpViewer, TheSearchLabelIsMissingAndF3DeadInsideASearch) {
  kx::SearchInProgress = true;
  Ext(scan::F3);
  Esc();
  Show("Contents");
  kx::SearchInProgress = false;
  EXPECT_FALSE(At(0).Shows("F3=Search")) << At(0).Text();
  EXPECT_TRUE(At(0).Shows(" F2=Contents "));
  EXPECT_EQ(At(1).video, At(0).video);
}

TEST_F(HelpViewer, AnEmptyFirstPageOpensNoWindowButAReachedOneIsAFrame) {
  Show("Empty", {"*Empty*", "*END*", "*Other*", "[go^Empty]", "*END*"});
  EXPECT_TRUE(host.atAction.empty());
  ExpectRestored();
  Enter();
  Esc();
  Esc();
  Show("Other", {"*Empty*", "*END*", "*Other*", "[go^Empty]", "*END*"});
  const Snapshot& empty = At(1);
  EXPECT_TRUE(empty.Shows("\xDA\xC4 Empty \xC4")) << empty.Text();
  EXPECT_EQ(empty.Char(14, 13), 0xC0) << "a frame with no text rows";
  ExpectRestored();
}

TEST_F(HelpViewer, APageLeftFarDownReopensWhereItWas) {
  // A hot spot on line 300 of a long page: Tab scrolls to it, Enter follows, Back returns.
  Tab();
  Enter();
  Backspace();
  Esc();
  Show("Deep", Join(LongTopic("Deep", 400, 300), kExample));
  const Snapshot& there = At(1);
  EXPECT_TRUE(there.Shows(" Go home on line 300 ")) << there.Text();
  EXPECT_EQ(there.cursorRow, 22);
  const Snapshot& back = At(3);
  EXPECT_EQ(back.Row(22, 15, 35), " Go home on line 300 ") << back.Text();
  EXPECT_EQ(back.cursorRow, 22);
  EXPECT_EQ(back.Attr(back.cursorColumn, 22), kx::kHotSpotHighlight);
}

TEST_F(HelpViewer, ShortOfMemoryAPageEndsAtTheLimitAndTheHistoryIsSkipped) {
  pc::Machine& m = machine();
  Esc();
  // Four lines take the free memory down to the read reserve.
  uint32_t spare = kx::kPageReadReserve + 3 * kx::kPageLineBytes + 10;
  Write("help.hlp", DosText(LongTopic("Long", 50)));
  m.heapBudget = m.heapUsed + spare;
  kx::ShowHelp("help.hlp", "Long");
  const Snapshot& s = At(0);
  EXPECT_EQ(s.Row(14, 15, 40), " line 4                   ") << s.Text();
  EXPECT_EQ(s.Row(15, 15, 40), " <**** MEMORY LIMIT ****> ");
  EXPECT_FALSE(s.Shows(" line 5 "));
  ExpectRestored();
  EXPECT_EQ(m.heapUsed + spare, m.heapBudget) << "every record was given back";

  // Room for the contents page, its saved screen and its two hot spots, and no more: the
  // followed page finds no room to read in, and no history entry is kept.
  Enter();
  Backspace();
  Esc();
  Write("help.hlp", DosText(kExample));
  spare = 3 * kx::kPageLineBytes + kx::kSavedScreenBytes + 2 * kx::kHotSpotBytes + 16950;
  m.heapBudget = m.heapUsed + spare;
  kx::ShowHelp("help.hlp", "Contents");
  EXPECT_EQ(At(1).Attr(16, 14), kx::kHotSpotHighlight) << "both hot spots were recorded";
  const Snapshot& followed = At(2);
  EXPECT_TRUE(followed.Shows("\xDA\xC4 Opening Files \xC4")) << followed.Text();
  EXPECT_TRUE(followed.Shows(" <**** MEMORY LIMIT ****> "));
  EXPECT_FALSE(followed.Shows("[Back]"));
  EXPECT_EQ(At(3).video, followed.video) << "Backspace found no history";
  EXPECT_EQ(m.heapUsed + spare, m.heapBudget);
}

TEST_F(HelpViewer, HelpHookReachesTheViewer) {
  Esc();
  Write("help.hlp", DosText(kExample));
  kx::ShowHelpThroughHook("help.hlp", "Saving Files");
  EXPECT_TRUE(At(0).Shows("\xDA\xC4 Saving Files \xC4")) << At(0).Text();
}

}  // namespace
