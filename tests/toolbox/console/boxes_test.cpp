/*
 * Checks frames, shadows, titles and saved screens by comparing video memory cell by cell. Each
 * test draws on a freshly started machine and reads the result through the fixture's `tm`. The
 * saving tests also follow the heap count and the tones, which show whether a save took memory or
 * failed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolbox/console/screen_fixture.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/screen.h"

namespace {

using namespace kx;

class Boxes : public ScreenTest {
 protected:
  void SetUp() override { Start(); }

  // Paints every cell with its own character and attribute, so that any misplaced copy shows.
  void PaintPattern() {
    auto& video = tm.machine().video;
    // A row is 160 bytes. Without the row term the pattern would repeat every 256 bytes, and a
    // copy shifted by that much would pass.
    for (size_t i = 0; i < video.size(); ++i) video[i] = uint8_t(i * 7 + i / 160);
  }
};

// Order in a set: top left, top edge, top right, left side, right side, bottom left, bottom edge,
// bottom right. The checks below index it by these positions.
const std::string kSingle = "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9";
const std::string kDouble = "\xC9\xCD\xBB\xBA\xBA\xC8\xCD\xBC";

TEST_F(Boxes, SingleLineBoxCellForCell) {
  DrawFrame(10, 5, 20, 8, 15, 1, kSingleFrame, 0);
  EXPECT_EQ(tm.Row(5, 10, 20), "\xDA" + std::string(9, '\xC4') + "\xBF");
  EXPECT_EQ(tm.Row(6, 10, 20), "\xB3" + std::string(9, ' ') + "\xB3");
  EXPECT_EQ(tm.Row(7, 10, 20), "\xB3" + std::string(9, ' ') + "\xB3");
  EXPECT_EQ(tm.Row(8, 10, 20), "\xC0" + std::string(9, '\xC4') + "\xD9");
  // Foreground 15 and background 1 make 1 * 16 + 15 = 0x1F.
  for (int row = 5; row <= 8; ++row)
    for (int col = 10; col <= 20; ++col) EXPECT_EQ(tm.Attr(col, row), 0x1F);
  EXPECT_EQ(tm.Attr(21, 6), 0x07);  // no shadow asked for
  EXPECT_EQ(tm.Attr(11, 9), 0x07);
}

TEST_F(Boxes, EachFrameTypeUsesItsSet) {
  struct Case {
    int type;
    std::string set;
  };
  const std::vector<Case> cases = {{kSingleFrame, kSingle},
                                   {kDoubleFrame, kDouble},
                                   {kBlankFrame, std::string(8, ' ')},
                                   {7, kSingle}};  // an unknown type draws single lines
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Refilled for each case, so that the x's in row 6 prove the box ends at row 5.
    WriteAt(1, 1, std::string(80 * 10, 'x'), 7, 0);
    DrawFrame(3, 2, 8, 5, 0, 3, c.type, 0);
    const std::string& s = c.set;
    EXPECT_EQ(tm.Row(2, 3, 8), s.substr(0, 1) + std::string(4, s[1]) + s.substr(2, 1));
    EXPECT_EQ(tm.Row(3, 3, 8), s.substr(3, 1) + "    " + s.substr(4, 1));
    EXPECT_EQ(tm.Row(5, 3, 8), s.substr(5, 1) + std::string(4, s[6]) + s.substr(7, 1));
    EXPECT_EQ(tm.Row(6, 3, 8), "xxxxxx");
    EXPECT_EQ(tm.Attr(8, 5), 0x30);
  }
}

// The cells of the screen whose attribute is the shadow's, as "col,row" strings.
std::vector<std::string> ShadowCells(const testing_support::TestMachine& tm) {
  std::vector<std::string> cells;
  // Scans row by row, so expected lists must be in that order. It covers all 50 rows of the
  // buffer, to catch a shadow drawn below the 25th.
  for (int row = 1; row <= 50; ++row)
    for (int col = 1; col <= 80; ++col)
      if (tm.Attr(col, row) == kShadowAttribute)
        cells.push_back(std::to_string(col) + "," + std::to_string(row));
  return cells;
}

TEST_F(Boxes, ShadowLiesRightAndBelowAndIsCutAtTheScreenEdges) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    std::vector<std::string> shadow;
  };
  // The shadow is the box moved one cell right and down, less the box itself: 10..13 by 5..7 gives
  // column 14 in rows 6 and 7, then 11..14 in row 8. At x2 = 80 the right strip is lost, at y2 =
  // 25 the lower one, and in the corner both.
  const std::vector<Case> cases = {
      {"inside", 10, 5, 13, 7, {"14,6", "14,7", "11,8", "12,8", "13,8", "14,8"}},
      {"x2 = 79", 76, 5, 79, 7, {"80,6", "80,7", "77,8", "78,8", "79,8", "80,8"}},
      {"x2 = 80", 77, 5, 80, 7, {"78,8", "79,8", "80,8"}},
      {"bottom row", 10, 22, 13, 25, {"14,23", "14,24", "14,25"}},
      {"bottom right", 77, 23, 80, 25, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wipes the previous case's shadow, which the scan would otherwise count again.
    FillArea(1, 1, 80, 50, 7, 0, 'o');
    DrawFrame(c.x1, c.y1, c.x2, c.y2, 15, 1, kSingleFrame, 1);
    EXPECT_EQ(ShadowCells(tm), c.shadow);
  }
  EXPECT_EQ(tm.Char(80, 22), 'o');  // a shadow keeps the characters under it
}

TEST_F(Boxes, OnlyShadowFlagOneDrawsAShadow) {
  // Other non-zero values must not count as true.
  DrawFrame(10, 5, 13, 7, 15, 1, kSingleFrame, 2);
  DrawFrame(20, 5, 23, 7, 15, 1, kSingleFrame, 255);
  EXPECT_TRUE(ShadowCells(tm).empty());
}

TEST_F(Boxes, TitledFramePlacesTitleAndFooter) {
  DrawTitledFrame(30, 3, 60, 9, 0, 7, " Title ", "Press Esc", kDoubleFrame, 0);
  // The title starts two columns in from the left corner, at 32; the footer ends two short of the
  // right one, at 58.
  EXPECT_EQ(tm.Row(3, 30, 40), "\xC9\xCD Title \xCD\xCD");
  EXPECT_EQ(tm.Row(9, 49, 60), "\xCDPress Esc\xCD\xBC");
  EXPECT_EQ(tm.Attr(50, 9), 0x70);
  DrawTitledFrame(30, 3, 60, 9, 0, 7, "", "", kSingleFrame, 0);
  // Empty texts leave the edge unbroken across its 29 inner cells, 31 to 59.
  EXPECT_EQ(tm.Row(3, 31, 59), std::string(29, '\xC4'));
  EXPECT_EQ(tm.Row(9, 31, 59), std::string(29, '\xC4'));
}

TEST_F(Boxes, NestedSavedScreensComeBackCellForCell) {
  PaintPattern();
  const auto original = tm.machine().video;
  SavedScreen a, b;
  SaveScreen(a);
  DrawFrame(5, 5, 40, 15, 15, 1, kDoubleFrame, 1);
  const auto withWindow1 = tm.machine().video;
  SaveScreen(b);
  DrawFrame(20, 10, 70, 20, 15, 4, kSingleFrame, 1);
  EXPECT_EQ(tm.machine().heapUsed, 2 * kSavedScreenBytes);
  // Restored in reverse order of saving, since b's image contains the first window.
  RestoreScreen(b);
  EXPECT_EQ(tm.machine().video, withWindow1);
  RestoreScreen(a);
  EXPECT_EQ(tm.machine().video, original);
  EXPECT_EQ(tm.machine().heapUsed, 0u);
  EXPECT_EQ(a.image, nullptr);
  EXPECT_TRUE(tm.host.tones.empty());
}

TEST_F(Boxes, RedrawSavedScreenKeepsTheImage) {
  PaintPattern();
  const auto original = tm.machine().video;
  SavedScreen saved;
  SaveScreen(saved);
  // The second round shows that the first redraw did not use up the image; its memory stays
  // counted until RestoreScreen.
  for (int i = 0; i < 2; ++i) {
    FillArea(1, 1, 80, 50, 15, 4, ' ');
    RedrawSavedScreen(saved);
    EXPECT_EQ(tm.machine().video, original);
  }
  EXPECT_EQ(tm.machine().heapUsed, kSavedScreenBytes);
  RestoreScreen(saved);
  EXPECT_EQ(tm.machine().heapUsed, 0u);
}

TEST_F(Boxes, SavingWithTooLittleMemorySoundsTwoTonesAndLeavesTheHandleEmpty) {
  auto& machine = tm.machine();
  machine.heapBudget = 10000;
  machine.heapUsed = 2001;  // 7999 free
  const uint64_t before = tm.host.virtualMicros();
  SavedScreen saved;
  SaveScreen(saved);
  EXPECT_EQ(tm.host.tones, (std::vector<unsigned>{100, 200, 0}));
  EXPECT_GE(tm.host.virtualMicros() - before, 400000u);
  // The 120 ms of slack covers two waits each rounded up by a tick of about 55 ms.
  EXPECT_LT(tm.host.virtualMicros() - before, 520000u);
  EXPECT_EQ(saved.image, nullptr);

  // The window opens over the unsaved screen; putting back an empty handle does nothing.
  FillArea(1, 1, 80, 25, 15, 4, '#');
  const auto drawn = machine.video;
  RedrawSavedScreen(saved);
  RestoreScreen(saved);
  EXPECT_EQ(machine.video, drawn);
  EXPECT_EQ(machine.heapUsed, 2001u);

  machine.heapUsed = 2000;  // exactly 8000 free is enough
  SaveScreen(saved);
  EXPECT_NE(saved.image, nullptr);
  // Still the three entries of the failed save, so this one made no sound.
  EXPECT_EQ(tm.host.tones.size(), 3u);
  RestoreScreen(saved);
  EXPECT_EQ(machine.heapUsed, 2000u);
}

TEST_F(Boxes, SavingHidesAShownPointerForTheCopyOnly) {
  tm.machine().mouse.installed = true;
  InitMouse();
  ShowMouse();
  SavedScreen saved;
  SaveScreen(saved);
  EXPECT_TRUE(MouseVisible());
  RestoreScreen(saved);
  EXPECT_TRUE(MouseVisible());
  // The counter is checked as well as visibility, since an unmatched hide or show would change it.
  EXPECT_EQ(tm.machine().mouse.showCounter, 1);
}

}  // namespace
