/*
 * Checks the text-screen routines against an emulated machine: most tests draw through a kx call,
 * then look at the raw video memory, the cursor shape or the machine's BIOS fields. A cell is two
 * bytes, character then attribute, and the attribute is background * 16 + foreground. Columns and
 * rows count from 1, 80 to a row. The first fixture starts the machine before each test; the
 * second leaves that to the test, because adapter capabilities have to be set before Start().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/console_window.h"
#include "tests/toolbox/console/screen_fixture.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/screen.h"

namespace {

using namespace kx;

class CellOutput : public ScreenTest {
 protected:
  void SetUp() override { Start(); }
};

// The cell index is (row - 1) * 80 + (col - 1), so column 5 of row 3 is 2 * 80 + 4 = 164. Text
// past column 80 simply goes on at the next index. In the fourth case 17 * 16 + 0 = 272, which
// leaves 0x10 in a byte.
TEST_F(CellOutput, WriteAtStoresCharactersAndAttributeAndWrapsToTheNextRow) {
  struct Case {
    int col, row;
    const char* text;
    int fg, bg;
    int firstCell;  // 0-based cell index
    uint8_t attr;
  };
  const std::vector<Case> cases = {
      {1, 1, "A", 15, 1, 0, 0x1F},
      {80, 1, "XY", 7, 0, 79, 0x07},        // runs on into column 1 of row 2
      {5, 3, "Hi", 15, 15, 2 * 80 + 4, 0xFF},
      {1, 4, "z", 0, 17, 240, 0x10},        // attribute taken modulo 256
      {80, 25, "end", 14, 3, 24 * 80 + 79, 0x3E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteAt(c.col, c.row, c.text, c.fg, c.bg);
    const auto& video = tm.machine().video;
    for (size_t i = 0; c.text[i]; ++i) {
      const size_t cell = size_t(c.firstCell) + i;
      EXPECT_EQ(video[cell * 2], uint8_t(c.text[i]));
      EXPECT_EQ(video[cell * 2 + 1], c.attr);
    }
  }
  // Reads raw cell 80 back by column and row, tying the index arithmetic above to the coordinates
  // the other tests use.
  EXPECT_EQ(tm.Char(1, 2), 'Y');
}

TEST_F(CellOutput, EmptyTextChangesNothing) {
  const auto before = tm.machine().video;
  WriteAt(10, 10, "", 15, 4);
  WritePlane(10, 10, "", 1);
  EXPECT_EQ(tm.machine().video, before);
}

// The buffer ends at column 80 of row 50. Of "ABCD" only the first two characters have a cell, and
// of "QR" only the second, at column 1 of row 1.
TEST_F(CellOutput, NothingIsStoredOutsideTheVideoBuffer) {
  auto& machine = tm.machine();
  const uint8_t rowsByte = machine.rowsMinusOne;
  const uint16_t port = machine.crtPort;
  // The bytes after the buffer would take "CD" / attributes if the writers ran past its end.
  WriteAt(79, 50, "ABCD", 15, 4);
  WritePlane(80, 50, "\x4E\x4E\x4E", 1);
  FillArea(75, 49, 90, 52, 15, 4, '#');
  WriteAt(1, 0, "before", 15, 4);
  WriteAt(0, 1, "QR", 15, 4);  // the cell before column 1 of row 1 is outside too
  EXPECT_EQ(machine.rowsMinusOne, rowsByte);
  EXPECT_EQ(machine.crtPort, port);
  // The fill ran last over this corner, so it replaced the 'A' and 'B' written before it.
  EXPECT_EQ(tm.Char(79, 50), '#');
  EXPECT_EQ(tm.Char(80, 50), '#');
  EXPECT_EQ(tm.Attr(80, 50), 0x4F);
  EXPECT_EQ(tm.Char(1, 1), 'R');
  // Reading is clipped like writing: of five cells asked for, only the two before the end of the
  // buffer come back, and a read that lies wholly in row 0 gives an empty string.
  EXPECT_EQ(ReadScreenText(79, 50, 5), "##");
  EXPECT_EQ(ReadScreenText(1, 0, 3), "");
}

TEST_F(CellOutput, FillAreaWritesExactlyItsRectangle) {
  FillArea(1, 1, 80, 25, 1, 2, '.');
  int filled = 0;
  // Counts over all 50 rows, not just the 25 filled, so a fill that ran too far would give more
  // than 80 * 25 = 2000.
  for (int row = 1; row <= 50; ++row)
    for (int col = 1; col <= 80; ++col) filled += tm.Attr(col, row) == 0x21 && tm.Char(col, row) == '.';
  EXPECT_EQ(filled, 2000);
  EXPECT_EQ(tm.Attr(1, 26), 0x07);

  const auto before = tm.machine().video;
  FillArea(10, 10, 20, 9, 15, 4, 'x');   // y2 below y1
  FillArea(10, 10, 9, 12, 15, 4, 'x');   // width 0
  EXPECT_EQ(tm.machine().video, before);

  // Both corners belong to the rectangle: columns 3-5, rows 4-5. The rows are read one column
  // wider on each side, where the dots of the first fill must survive.
  FillArea(3, 4, 5, 5, 14, 1, '*');
  EXPECT_EQ(tm.Row(4, 2, 6), ".***.");
  EXPECT_EQ(tm.Row(5, 2, 6), ".***.");
  EXPECT_EQ(tm.Row(6, 2, 6), ".....");
  EXPECT_EQ(tm.Attr(3, 4), 0x1E);
}

// Plane 0 is the character byte and plane 1 the attribute byte of each cell. Two bytes are written
// over three cells, so the third keeps 0x17 from WriteAt.
TEST_F(CellOutput, WritePlaneReplacesOnlyItsPlane) {
  WriteAt(10, 3, "abc", 7, 1);
  WritePlane(10, 3, "\x4E\x4E", 1);
  EXPECT_EQ(tm.Row(3, 10, 12), "abc");
  EXPECT_EQ(tm.Attr(10, 3), 0x4E);
  EXPECT_EQ(tm.Attr(11, 3), 0x4E);
  EXPECT_EQ(tm.Attr(12, 3), 0x17);

  WritePlane(80, 3, "XY", 0);
  EXPECT_EQ(tm.Char(80, 3), 'X');
  EXPECT_EQ(tm.Char(1, 4), 'Y');
  EXPECT_EQ(tm.Attr(80, 3), 0x07);
}

TEST_F(CellOutput, ReadScreenTextReadsCharactersAcrossRows) {
  WriteAt(79, 1, "wrap", 15, 4);
  EXPECT_EQ(ReadScreenText(79, 1, 4), "wrap");
  EXPECT_EQ(ReadScreenText(79, 1, 0), "");
}

// The arguments are column, first row, last row and colours, with both end rows drawn. Character
// 179 is the single vertical line of the PC character set.
TEST_F(CellOutput, DrawVerticalLine) {
  DrawVerticalLine(5, 2, 4, 14, 1);
  for (int row = 2; row <= 4; ++row) {
    EXPECT_EQ(tm.Char(5, row), 179);
    EXPECT_EQ(tm.Attr(5, row), 0x1E);
  }
  EXPECT_EQ(tm.Char(5, 1), ' ');
  EXPECT_EQ(tm.Char(5, 5), ' ');
}

TEST_F(CellOutput, WriteCentredCentresInTheConsoleWindow) {
  // The text starts at the middle less half its length, rounded down: 39 - 4 / 2 = 37 here, and 19
  // - 5 / 2 = 17 in the window below.
  WriteCentred(3, 15, 1, "ABCD");  // whole screen: columns 0-79, middle 39
  EXPECT_EQ(tm.Row(3, 37, 40), "ABCD");
  pc::Window(11, 1, 30, 10);       // columns 10-29, middle 19
  WriteCentred(4, 15, 1, "ABCDE");
  EXPECT_EQ(tm.Row(4, 17, 21), "ABCDE");
}

// The high byte of the shape is the start line and the low byte the end line. Hiding sets bit 5 of
// the start line, 0x06 to 0x26, so the lines themselves are not lost.
TEST_F(CellOutput, HideAndShowCursorKeepTheShape) {
  auto& machine = tm.machine();
  EXPECT_EQ(GetCursorShape(), 0x0607);
  HideCursor();
  EXPECT_EQ(machine.cursorShape, 0x2607);
  ShowCursor();
  EXPECT_EQ(machine.cursorShape, 0x0607);
  SetCursorShape(0xE50C);  // ShowCursor clears bits 5-7 of the start line
  ShowCursor();
  EXPECT_EQ(GetCursorShape(), 0x050C);
}

TEST_F(CellOutput, BlockAndLineCursorOnAColourAdapter) {
  SetBlockCursor();
  EXPECT_EQ(GetCursorShape(), 0x0007);
  SetLineCursor();
  EXPECT_EQ(GetCursorShape(), 0x0607);
  // The shape is 0x0607 at this point and a block would make it 0x0007, so an unchanged value
  // shows that the call did nothing.
  Screen().VideoSegment = 0xA000;  // neither text segment: both leave the shape alone
  SetBlockCursor();
  EXPECT_EQ(GetCursorShape(), 0x0607);
}

TEST_F(CellOutput, ScreenRowsFollowsTheBiosByteAtEveryCall) {
  auto& machine = tm.machine();
  EXPECT_EQ(ScreenRows(), 25);
  machine.rowsMinusOne = 49;
  EXPECT_EQ(ScreenRows(), 50);
  machine.rowsMinusOne = 42;
  EXPECT_EQ(ScreenRows(), 43);
  machine.rowsMinusOne = 0;  // a BIOS that leaves the byte unset
  EXPECT_EQ(ScreenRows(), 25);
  machine.rowsMinusOne = 200;  // no more rows than the buffer holds
  EXPECT_EQ(ScreenRows(), 50);
}

TEST_F(CellOutput, LoadGlyphKeepsTheBitmap) {
  const std::array<uint8_t, 16> mark = {0x07, 0x18, 0x23, 0x46, 0x4C, 0x8C, 0x8C, 0x8C,
                                        0x4C, 0x46, 0x23, 0x18, 0x07, 0x00, 0x00, 0x00};
  // The bitmap, its Unicode character and the loaded flag are all filed under the character code;
  // the neighbouring code must stay unmarked.
  LoadGlyph(252, mark, U'\u00A9');
  EXPECT_EQ(tm.machine().glyphs[252], mark);
  EXPECT_EQ(tm.machine().glyphStandIns[252], U'\u00A9');
  EXPECT_TRUE(tm.machine().glyphLoaded[252]);
  EXPECT_FALSE(tm.machine().glyphLoaded[253]);
}

class Display : public ScreenTest {};

// The VESA mode number is reported only while VESA is present; without it the answer is the
// ordinary text mode 3.
TEST_F(Display, DetectionAndVideoMode) {
  tm.host.caps.vga = false;
  tm.host.caps.vesa = true;
  auto& machine = Start();
  machine.vesaMode = 0x0108;
  EXPECT_FALSE(IsVgaDisplay());
  EXPECT_TRUE(VesaPresent());
  EXPECT_EQ(CurrentVideoMode(), 0x0108);
  machine.vesa = false;
  EXPECT_EQ(CurrentVideoMode(), 3);
}

uint8_t Attr(uint8_t fg, uint8_t bg) { return uint8_t(bg * 16 + fg); }

TEST_F(Display, MonochromeAdapterGetsTheMonochromeSetAndCursorLines) {
  tm.host.caps.monochrome = true;
  Start();
  EXPECT_EQ(tm.machine().crtPort, 0x3B4);
  EXPECT_EQ(Screen().VideoSegment, kMonoSegment);
  const ColourState& scheme = Colours();
  EXPECT_EQ(Attr(scheme.SelectBar.fg, scheme.SelectBar.bg), 0x70);
  EXPECT_EQ(Attr(scheme.HotLetter, scheme.HotLetterBarBack), 0x0F);
  EXPECT_EQ(Attr(scheme.HotLetter, scheme.HotLetterBack), 0x0F);
  EXPECT_EQ(Attr(scheme.MainText.fg, scheme.MainText.bg), 0x07);
  EXPECT_EQ(Attr(scheme.ErrorBox.fg, scheme.ErrorBox.bg), 0x07);
  EXPECT_EQ(Attr(scheme.ListBar.fg, scheme.ListBar.bg), 0x0F);
  EXPECT_EQ(Attr(scheme.SearchBox.fg, scheme.SearchBox.bg), 0x70);
  SetLineCursor();
  EXPECT_EQ(GetCursorShape(), 0x0C0D);
  SetBlockCursor();
  EXPECT_EQ(GetCursorShape(), 0x000D);
}

TEST_F(Display, ColourAdapterGetsTheColourSet) {
  tm.host.caps.monochrome = true;
  // Starting as monochrome first makes InitScreen replace a segment and a colour set already
  // chosen. A leftover would show: ErrorBox is 0x07 in the monochrome set and 0x4F here.
  Start();
  tm.machine().crtPort = pc::kColourCrtPort;  // the choice follows the port word alone
  InitScreen();
  EXPECT_EQ(Screen().VideoSegment, kColourSegment);
  const ColourState& scheme = Colours();
  EXPECT_EQ(Attr(scheme.ErrorBox.fg, scheme.ErrorBox.bg), 0x4F);
  EXPECT_EQ(Attr(scheme.MainText.fg, scheme.MainText.bg), 0x30);
  EXPECT_EQ(Attr(scheme.FileEntry, scheme.MainText.bg), 0x3F);
  EXPECT_EQ(Attr(scheme.DirectoryEntry, scheme.MainText.bg), 0x30);
  EXPECT_EQ(Attr(scheme.HotLetter, scheme.HotLetterBack), 0x3E);
  EXPECT_EQ(Attr(scheme.HotLetter, scheme.HotLetterBarBack), 0x2E);
  EXPECT_EQ(Attr(scheme.SearchBox.fg, scheme.SearchBox.bg), 0x3E);
  EXPECT_EQ(Attr(scheme.ListBar.fg, scheme.ListBar.bg), 0x20);
}

}  // namespace
