/*
 * Draws list boxes, text boxes and pop-ups on a headless machine and reads the results back from
 * its video memory. AddBoxLine fills a list shared through MessageBox(), and ShowMessageBox draws
 * that list and, by its flags, waits, clears it or restores the screen; DrawTextBox and ShowPopup
 * take their text as an argument. Input has to be scripted before the call that waits, since the
 * call returns only when something ends the wait. The idle hook captures what a box looks like
 * while it is waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolbox/console/screen_fixture.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/event_wait.h"

namespace {

using namespace kx;

const std::string kBreak(1, kLineBreak);
const std::string kCentre(1, kCentreMark);

// Copies the list's texts in order through plain pointers, so the nodes stay owned by the list and
// a test can look at it before and after a call.
std::vector<std::string> StoredLines() {
  std::vector<std::string> lines;
  for (const BoxLine* line = MessageBox().BoxLinesHead.get(); line; line = line->next.get())
    lines.push_back(line->text);
  return lines;
}

class MessageBoxes : public ScreenTest {
 protected:
  void SetUp() override { Start(); }
};

TEST_F(MessageBoxes, AddBoxLineSplitsAtEveryLineBreakAndFramesWithSpaces) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // Each break stores a line of its own holding one space, so "A", break, "B" gives three lines
  // and not two. A text gets a space on both sides, and the result is cut at 150 characters: 200
  // w's keep the leading space and 149 letters but lose the trailing space.
  const std::vector<Case> cases = {
      {"A" + kBreak + "B", {" A ", " ", " B "}},
      {kBreak + kBreak + "X" + kBreak, {" ", " ", " X ", " "}},
      {"plain", {" plain "}},
      {" spaced ", {" spaced "}},
      {"", {" "}},
      {std::string(200, 'w'), {" " + std::string(149, 'w')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClearBoxLines();
    AddBoxLine(c.text);
    EXPECT_EQ(StoredLines(), c.lines);
  }
  AddBoxLine("more");  // appends after what is there
  EXPECT_EQ(StoredLines().back(), " more ");
  EXPECT_EQ(StoredLines().size(), 2u);
}

TEST_F(MessageBoxes, LinesAreDroppedWhenMemoryIsShortAndFreedWhenCleared) {
  auto& machine = tm.machine();
  // A line is stored only while more than the reserve is free. The first two lines find two nodes
  // and one node above it; the third finds the bare reserve and is dropped without an error.
  machine.heapBudget = kBoxLineReserve + 2 * kBoxLineNodeBytes;
  AddBoxLine("one" + kBreak + "two");  // the third line finds exactly 17000 bytes free
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{" one ", " "}));
  EXPECT_EQ(machine.heapUsed, 2 * kBoxLineNodeBytes);
  ClearBoxLines();
  EXPECT_EQ(MessageBox().BoxLinesHead, nullptr);
  EXPECT_EQ(MessageBox().BoxLinesCursor, nullptr);
  EXPECT_EQ(machine.heapUsed, 0u);

  // The heap is empty again, so exactly the reserve is free and even the first line is refused.
  machine.heapBudget = kBoxLineReserve;
  AddBoxLine("dropped");
  const auto before = machine.video;
  ShowMessageBox(0, 0, 0, 0, 15, 1, "", "", kSingleFrame, 0, kBoxWait);  // nothing to show
  EXPECT_EQ(machine.video, before);
}

TEST_F(MessageBoxes, DrawTextBoxSizesToItsText) {
  // The text is 22 cells wide, so it fills columns 11 to 32 and the frame closes at 33. The breaks
  // around it add a blank row above and below, which puts the bottom frame on row 14.
  DrawTextBox(10, 10, 15, 4, " Error ", kBreak + " File already exists! " + kBreak, "Press Esc",
              kSingleFrame, 0);
  EXPECT_EQ(tm.Char(10, 10), 0xDA);
  EXPECT_EQ(tm.Char(33, 14), 0xD9);
  EXPECT_EQ(tm.Char(34, 14), ' ');
  EXPECT_EQ(tm.Row(10, 12, 18), " Error ");
  EXPECT_EQ(tm.Row(12, 11, 32), " File already exists! ");
  EXPECT_EQ(tm.Row(11, 11, 32), std::string(22, ' '));
  EXPECT_EQ(tm.Row(14, 23, 31), "Press Esc");
  EXPECT_EQ(tm.Attr(20, 12), 0x4F);
}

TEST_F(MessageBoxes, DrawTextBoxWidthFromTitleOrFooter) {
  // A title needs two cells beyond its text, 5 + 2 = 7, so the right corner is at 1 + 7 + 1 = 9.
  DrawTextBox(1, 1, 7, 0, "Title", "ab", "", kSingleFrame, 0);  // width 7 from the title
  EXPECT_EQ(tm.Char(9, 1), 0xBF);
  // The footer counts with its bare length, 8, which puts the corner at column 10.
  DrawTextBox(1, 5, 7, 0, "", "ab", "A footer", kSingleFrame, 0);  // width 8 from the footer
  EXPECT_EQ(tm.Char(10, 5), 0xBF);
  EXPECT_EQ(tm.Char(10, 7), 0xD9);  // one line
}

TEST_F(MessageBoxes, EmptyListDrawsNothingAndReturns) {
  const auto before = tm.machine().video;
  // The same last arguments sound a tone in the information box test; with an empty list the call
  // returns before that.
  ShowMessageBox(0, 0, 0, 0, 15, 1, "Title", "", kSingleFrame, 1, 15);
  EXPECT_EQ(tm.machine().video, before);
  EXPECT_TRUE(tm.host.tones.empty());
}

TEST_F(MessageBoxes, MarkupTakesNoWidthAndDrawsInItsColours) {
  AddBoxLine("abc");
  // With four zero coordinates the box sizes and centres itself. The left frame column is 40 minus
  // half the inner width, rounded down: 40 - 5 / 2 = 38.
  ShowMessageBox(0, 0, 0, 0, 0, 3, "", "", kSingleFrame, 0, 0);
  // Inner width 5: columns 39-43 inside a frame from 38 to 44, on rows 12-14 of 25.
  EXPECT_EQ(tm.Row(12, 38, 44), "\xDA\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(tm.Row(13, 38, 44), "\xB3 abc \xB3");
  EXPECT_EQ(tm.Row(14, 38, 44), "\xC0\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(tm.Char(45, 13), ' ');

  ClearBoxLines();
  // Clearing the list leaves the first box on the screen, and the next one has the same place and
  // text. Without this fill the row check below could pass on the old picture.
  FillArea(1, 1, 80, 25, 7, 0, ' ');
  AddBoxLine("{F14}abc{N00}");
  ShowMessageBox(0, 0, 0, 0, 0, 3, "", "", kSingleFrame, 0, 0);
  EXPECT_EQ(tm.Row(13, 38, 44), "\xB3 abc \xB3");
  EXPECT_EQ(tm.Attr(39, 13), 0x30);  // the line's own leading space, before the code
  EXPECT_EQ(tm.Attr(40, 13), 0x3E);
  EXPECT_EQ(tm.Attr(42, 13), 0x3E);
  EXPECT_EQ(tm.Attr(43, 13), 0x30);
  EXPECT_EQ(tm.Attr(44, 13), 0x30);
}

TEST_F(MessageBoxes, MarkupCodesOfEveryKind) {
  // Codes build on each other and their letters may be of either case: {B01}{f15} gives 0x1F,
  // {b04} then replaces just the background for 0x4F, and {N00} returns to the box's own 0x30.
  AddBoxLine("{B01}{f15}W{b04}R{N00}n{X99}x{Fab}y");
  ShowMessageBox(0, 0, 0, 0, 0, 3, "", "", kSingleFrame, 0, 0);
  const int left = 40 - 7 / 2;  // " WRnxy " is 7 cells
  EXPECT_EQ(tm.Row(13, left + 1, left + 7), " WRnxy ");
  EXPECT_EQ(tm.Attr(left + 2, 13), 0x1F);
  EXPECT_EQ(tm.Attr(left + 3, 13), 0x4F);
  EXPECT_EQ(tm.Attr(left + 4, 13), 0x30);
  EXPECT_EQ(tm.Attr(left + 5, 13), 0x30);  // an unknown letter changes no colour
  EXPECT_EQ(tm.Attr(left + 6, 13), 0x30);  // nor do two non-digits
}

TEST_F(MessageBoxes, CentredLineSitsInTheMiddleWhateverItsSpaces) {
  AddBoxLine(std::string(28, 'x'));  // inner width 30
  // Spaces around a centred text are dropped before it is placed: 12 characters in 30 cells leave
  // (30 - 12) / 2 = 9 on the left.
  AddBoxLine(kCentre + "   Version 1.21  ");
  // The mark also counts when a colour code stands before it, and the code takes no part in the
  // sum: (30 - 2) / 2 = 14.
  AddBoxLine("{F14}" + kCentre + "Hi{N00}");
  ShowMessageBox(0, 0, 0, 0, 0, 7, "", "", kSingleFrame, 0, 0);
  const int left = 40 - 15;
  EXPECT_EQ(tm.Row(13, left + 1, left + 30), std::string(9, ' ') + "Version 1.21" + std::string(9, ' '));
  EXPECT_EQ(tm.Row(14, left + 1, left + 30), std::string(14, ' ') + "Hi" + std::string(14, ' '));
  EXPECT_EQ(tm.Attr(left + 15, 14), 0x7E);
  // The mark is gone from the stored line, so a second showing places it the same.
  EXPECT_EQ(StoredLines()[1], std::string(9, ' ') + "Version 1.21");
}

TEST_F(MessageBoxes, ACentredLineKeepsItsTextInABoxTooNarrowToPadIt) {
  AddBoxLine(kCentre + "X");
  ShowMessageBox(10, 5, 12, 7, 15, 1, "", "", kSingleFrame, 0, 0);  // inner width 1
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"X"}));
  EXPECT_EQ(tm.Char(11, 6), 'X');
}

TEST_F(MessageBoxes, GivenBoxCutsLongTitlesAndFooters) {
  AddBoxLine("text");
  ShowMessageBox(10, 5, 21, 8, 15, 1, "A long title", "Press a key", kSingleFrame, 0, 0);
  // Inner width 10: each becomes its first 5 characters and "...".
  EXPECT_EQ(tm.Row(5, 10, 21), "\xDA\xC4" "A lon...\xC4\xBF");
  EXPECT_EQ(tm.Row(8, 10, 21), "\xC0\xC4" "Press...\xC4\xD9");
  ClearBoxLines();
  AddBoxLine("text");
  ShowMessageBox(10, 5, 21, 8, 15, 1, "Title", "Short", kSingleFrame, 0, 0);
  EXPECT_EQ(tm.Row(5, 10, 21), "\xDA\xC4" "Title\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(tm.Row(8, 10, 21), "\xC0\xC4\xC4\xC4\xC4" "Short\xC4\xD9");
  EXPECT_EQ(tm.Row(6, 11, 20), " text     ");
  EXPECT_EQ(tm.Row(7, 11, 20), std::string(10, ' '));
}

TEST_F(MessageBoxes, TallBoxShowsScreenRowsMinusTwoLines) {
  for (int i = 1; i <= 30; ++i) AddBoxLine("line " + std::to_string(i));
  // The 25 rows less two for the frame leave 23 lines, so seven of the 30 stay out of sight. The
  // widest line takes 9 cells, which puts the left frame at 40 - 9 / 2 = 36.
  ShowMessageBox(0, 0, 0, 0, 15, 1, "", "", kDoubleFrame, 0, kBoxClear);
  EXPECT_EQ(tm.Char(40 - 4, 1), 0xC9);
  EXPECT_EQ(tm.Row(24, 37, 44), " line 23");
  EXPECT_EQ(tm.Char(37, 25), 31);  // more lines below
  EXPECT_EQ(MessageBox().BoxLinesHead, nullptr);
}

// Ten lines in a box with five visible, scrolled by a key sequence and closed with Esc.
struct ScrollCase {
  const char* name;
  std::vector<uint8_t> scans;  // keys without a character
  // Number, counted from 1, of the line in the top row once the keys are used up.
  int firstLine;
  // Position, counted from 1, of the text character in the leftmost inner cell.
  int offset;
};

class Scrolling : public MessageBoxes, public ::testing::WithParamInterface<ScrollCase> {
 protected:
  static constexpr int kLeft = 10, kTop = 5;  // box (10, 5)-(31, 11): inner 20, five rows

  // Neither saves the screen nor clears the list, so the last scrolled state is still there for
  // ExpectShown after the closing key.
  void Run(int frameType) {
    for (int i = 1; i <= 10; ++i) AddBoxLine("L" + std::to_string(i));
    ShowMessageBox(kLeft, kTop, 31, 11, 15, 1, "", "", frameType, 0, kBoxWait);
  }
  void ExpectShown(int firstLine, int offset) {
    for (int i = 0; i < 5; ++i) {
      std::string text = " L" + std::to_string(firstLine + i) + " ";
      // At offset 5 a line such as " L1 " has just four characters; substr(4) is then an empty
      // string, not an error, and the row is expected blank.
      text = text.substr(size_t(offset - 1));
      text.resize(20, ' ');
      EXPECT_EQ(tm.Row(kTop + 1 + i, kLeft + 1, kLeft + 20), text) << "row " << i + 1;
      EXPECT_EQ(tm.Attr(kLeft + 1, kTop + 1 + i), 0x1F);
    }
    EXPECT_EQ(tm.Char(kLeft + 1, kTop), firstLine > 1 ? 30 : 0xC4);
    EXPECT_EQ(tm.Char(kLeft + 1, kTop + 6), firstLine + 4 < 10 ? 31 : 0xC4);
  }
};

TEST_P(Scrolling, ByExtendedKeys) {
  for (uint8_t s : GetParam().scans) tm.host.Extended(s);
  tm.host.Key(27, pc::scan::Esc);
  Run(kSingleFrame);
  ExpectShown(GetParam().firstLine, GetParam().offset);
  EXPECT_TRUE(tm.host.ScriptDone());
}

TEST_P(Scrolling, ByTheCapitalLettersOfTheSameCodes) {
  // The scan code is sent as a character instead: Down is 0x50, which is the letter P.
  for (uint8_t s : GetParam().scans) tm.host.Type(std::string(1, char(s)));
  tm.host.Key(13, pc::scan::Enter);
  Run(kSingleFrame);
  ExpectShown(GetParam().firstLine, GetParam().offset);
}

using namespace pc::scan;
// Ten lines in five rows let the top line reach 10 - 5 + 1 = 6 at most. A page moves by four,
// keeping one line in view: 1 to 5, then 9 is held at 6, and from the end 6 goes back to 2.
INSTANTIATE_TEST_SUITE_P(
    MessageBoxes, Scrolling,
    ::testing::Values(ScrollCase{"start", {}, 1, 1}, ScrollCase{"end", {End}, 6, 1},
                      ScrollCase{"end_then_down", {End, Down, Down, Down, Down}, 6, 1},
                      ScrollCase{"four_downs", {Down, Down, Down, Down}, 5, 1},
                      ScrollCase{"six_downs", {Down, Down, Down, Down, Down, Down}, 6, 1},
                      ScrollCase{"end_home", {End, Home}, 1, 1},
                      ScrollCase{"end_up", {End, Up}, 5, 1}, ScrollCase{"up_at_top", {Up}, 1, 1},
                      ScrollCase{"page_down", {PgDn}, 5, 1},
                      ScrollCase{"two_pages_down", {PgDn, PgDn}, 6, 1},
                      ScrollCase{"end_page_up", {End, PgUp}, 2, 1},
                      ScrollCase{"right", {Right, Right}, 1, 3},
                      ScrollCase{"right_left", {Right, Right, Left}, 1, 2},
                      ScrollCase{"left_at_start", {Left}, 1, 1},
                      // " L10 " is the widest line: the offset stops at 5.
                      ScrollCase{"right_to_the_widest", {Right, Right, Right, Right, Right, Right}, 1, 5}),
    [](const ::testing::TestParamInfo<ScrollCase>& c) { return std::string(c.param.name); });

TEST_F(MessageBoxes, MarkupLinesScrollSidewaysAndStayInsideTheFrame) {
  AddBoxLine("{F14}abcdefghij{N00}");
  tm.host.Extended(pc::scan::Right);
  tm.host.Extended(pc::scan::Right);
  tm.host.Key(27, pc::scan::Esc);
  ShowMessageBox(10, 5, 16, 7, 15, 1, "", "", kSingleFrame, 0, kBoxWait);  // inner width 5
  // Offset 3 skips the added space and the a. The literal is split so that the b is not read as
  // part of the hex escape.
  EXPECT_EQ(tm.Row(6, 10, 17), "\xB3" "bcdef\xB3 ");
  // The {F14} lies left of the first visible cell but still colours it. The {N00} lies beyond the
  // right edge, and the frame must keep the box colours all the same.
  EXPECT_EQ(tm.Attr(11, 6), 0x1E);
  EXPECT_EQ(tm.Attr(16, 6), 0x1F);
}

TEST_F(MessageBoxes, PlainLinesScrolledOverAColouredOneAreDrawnInTheBoxColours) {
  AddBoxLine("{F14}{B04}gold{N00}");
  AddBoxLine("plain");
  AddBoxLine("third");
  // The coloured line leaves the top row, returns and leaves again, so plain text is drawn over
  // its cells twice.
  tm.host.Extended(pc::scan::Down);
  tm.host.Extended(pc::scan::Up);
  tm.host.Extended(pc::scan::Down);
  tm.host.Key(27, pc::scan::Esc);
  ShowMessageBox(10, 5, 21, 8, 15, 1, "", "", kSingleFrame, 0, kBoxWait);  // two rows of 10
  EXPECT_EQ(tm.Row(6, 11, 20), " plain    ");
  EXPECT_EQ(tm.Row(7, 11, 20), " third    ");
  for (int row = 6; row <= 7; ++row)
    for (int col = 11; col <= 20; ++col) EXPECT_EQ(tm.Attr(col, row), 0x1F) << col << "," << row;
}

TEST_F(MessageBoxes, BlankFrameShowsNoIndicators) {
  for (int i = 1; i <= 10; ++i) AddBoxLine("L" + std::to_string(i));
  tm.host.Extended(pc::scan::Down);
  tm.host.Key(27, pc::scan::Esc);
  ShowMessageBox(10, 5, 31, 11, 15, 1, "", "", kBlankFrame, 0, kBoxWait);
  EXPECT_EQ(tm.Char(11, 5), ' ');
  EXPECT_EQ(tm.Char(11, 11), ' ');
  EXPECT_EQ(tm.Row(6, 11, 14), " L2 ");
}

TEST_F(MessageBoxes, InformationBoxWaitsClearsAndPutsEverythingBack) {
  FillArea(1, 1, 80, 25, 15, 1, '.');
  const auto before = tm.machine().video;
  SetCursorShape(0x0607);
  AddBoxLine("Using The Menu");
  // ShowMessageBox does not return while it waits, so the hook takes these samples. They stay 0 if
  // the hook never runs, which makes the checks fail.
  uint8_t shownCorner = 0;
  uint16_t shapeWhileShown = 0;
  EventWait().IdleHook = [&] {
    shownCorner = tm.Char(40 - 8, 12);
    shapeWhileShown = GetCursorShape();
  };
  EventWait().IdleHookEnabled = true;
  tm.host.Key(13, pc::scan::Enter, 3);
  ShowMessageBox(0, 0, 0, 0, 0, 3, " Help ", "", kSingleFrame, 1, 15);
  EXPECT_EQ(shownCorner, 0xDA);
  // This bit in the shape switches the text cursor off; the old shape must be back after the call.
  EXPECT_EQ(shapeWhileShown & 0x2000, 0x2000);
  EXPECT_EQ(tm.machine().video, before);
  EXPECT_EQ(GetCursorShape(), 0x0607);
  EXPECT_EQ(MessageBox().BoxLinesHead, nullptr);
  EXPECT_EQ(tm.machine().heapUsed, 0u);
  EXPECT_EQ(tm.host.tones, (std::vector<unsigned>{750, 0}));
}

TEST_F(MessageBoxes, AClickClosesAWaitingBox) {
  tm.machine().mouse.installed = true;
  InitMouse();
  AddBoxLine("x");
  tm.host.Click(1, 1, 1);
  ShowMessageBox(0, 0, 0, 0, 0, 3, "", "", kSingleFrame, 0, kBoxWait | kBoxSave);
  // If the click had not ended the wait, the call would not have come back, as no key is scripted.
  EXPECT_TRUE(tm.host.ScriptDone());
  EXPECT_EQ(Mouse().MouseShowCount, 0);
  EXPECT_EQ(StoredLines().size(), 1u);  // without the clear flag the lines stay
}

class Popups : public MessageBoxes {
 protected:
  // Shows a pop-up and records what the screen showed while it waited.
  void ShowAndWatch() {
    // The fill makes any cell that is not restored stand out, and has to come before the copy in
    // before_.
    FillArea(1, 1, 80, 25, 15, 1, '.');
    before_ = tm.machine().video;
    SetCursorShape(0x0607);
    EventWait().IdleHook = [this] {
      // The leading break leaves row 11 blank, so the text is on row 12, in the 22 inner cells.
      shown_ = tm.Row(12, 11, 32);
      shapeWhileShown_ = GetCursorShape();
    };
    EventWait().IdleHookEnabled = true;
    ShowPopup(10, 10, 15, 4, "", kBreak + " File already exists! " + kBreak, "", kSingleFrame, 1,
              false);
  }
  void ExpectShownAndRestored() {
    EXPECT_EQ(shown_, " File already exists! ");
    EXPECT_EQ(shapeWhileShown_ & 0x2000, 0x2000);
    EXPECT_EQ(tm.machine().video, before_);
    EXPECT_EQ(GetCursorShape(), 0x0607);
    EXPECT_FALSE(tm.machine().KeyWaiting());  // what ended the wait is not passed on
    EXPECT_TRUE(tm.host.ScriptDone());
  }

  std::array<uint8_t, pc::kVideoBytes> before_{};
  std::string shown_;
  uint16_t shapeWhileShown_ = 0;
};

TEST_F(Popups, EndsOnAKey) {
  tm.host.Type("x");
  ShowAndWatch();
  ExpectShownAndRestored();
}

TEST_F(Popups, EndsOnAnExtendedKey) {
  // F1 has no character, so the wait must end on the scan code alone and still take the key off
  // the queue.
  tm.host.Extended(pc::scan::F1);
  ShowAndWatch();
  ExpectShownAndRestored();
}

TEST_F(Popups, EndsOnAClickAfterItsRelease) {
  tm.machine().mouse.installed = true;
  InitMouse();
  // Movement alone must not end the pop-up; otherwise the press and release would be left over and
  // ScriptDone would fail.
  tm.host.MoveTo(5, 5, 2);
  tm.host.Press(1, 3);
  // The pop-up has to stay until the button is up, or the release would remain in the script.
  tm.host.Release(1, 6);
  ShowAndWatch();
  ExpectShownAndRestored();
  EXPECT_FALSE(RightButtonDown());
  EXPECT_EQ(Mouse().MouseShowCount, 0);
}

class PopupShiftKeys : public Popups, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(PopupShiftKeys, EndOnAShiftKeyAloneWithoutStartingTheSaver) {
  int saverRuns = 0;
  // A count lasts about 19 ticks in the saver tests, so 200 ticks would be enough for ten
  // time-outs, yet the pop-up's wait must not call the hook.
  EventWait().SaverTimeout = 1;
  EventWait().SaverHook = [&] { ++saverRuns; };
  tm.host.ShiftState(GetParam(), 200);  // long past an idle count
  ShowAndWatch();
  ExpectShownAndRestored();
  EXPECT_EQ(saverRuns, 0);
}

INSTANTIATE_TEST_SUITE_P(Popups, PopupShiftKeys,
                         ::testing::Values(pc::kLeftShiftFlag, pc::kRightShiftFlag, pc::kCtrlFlag,
                                           pc::kAltFlag));

TEST_F(Popups, BeepsWhenAskedAndDiscardsKeysTypedBeforeItWaits) {
  tm.host.Type("e");                  // taken in during the beep, then flushed
  // This later key is the one that ends the pop-up. Had the "e" survived the flush, the wait would
  // have ended on it and left this key in the script.
  tm.host.Key('x', 0x2D, 10);
  ShowPopup(1, 1, 15, 4, "", "Oops", "", kSingleFrame, 0, true);
  EXPECT_EQ(tm.host.tones, (std::vector<unsigned>{750, 0}));
  EXPECT_TRUE(tm.host.ScriptDone());
  EXPECT_FALSE(tm.machine().KeyWaiting());
}

}  // namespace
