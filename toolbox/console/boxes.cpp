/*
 * Draws framed boxes into the text screen and keeps copies of the whole screen for the windows
 * laid over it. Frames go out as whole strings, and a shadow then recolours cells beside them. A
 * saved image is also charged to the machine's heap budget, so each successful SaveScreen needs
 * one RestoreScreen to give the bytes back; RedrawSavedScreen may be called in between as often as
 * needed.
 */
#include "toolbox/console/boxes.h"

#include <algorithm>

#include "toolbox/console/beep_delay.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/mouse.h"

namespace kx {

namespace {

// Indexed by frame type, so the order must follow the constants 0, 1 and 2.
const std::string kFrameSets[3] = {
    "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9",  // single
    "\xC9\xCD\xBB\xBA\xBA\xC8\xCD\xBC",  // double
    "        ",                          // blank
};

void DarkenCell(int col, int row) {
  if (row > ScreenRows()) return;  // below the screen: not shown, never stored
  WritePlane(col, row, std::string(1, char(kShadowAttribute)), 1);
}

// Takes the pointer off the screen for a copy, and gives it back afterwards.
struct PointerOutOfTheWay {
  // Remembered at the start, so a pointer that was already hidden stays hidden afterwards.
  bool hidden = MouseVisible();
  PointerOutOfTheWay() {
    if (hidden) HideMouse();
  }
  ~PointerOutOfTheWay() {
    if (hidden) ShowMouse();
  }
};

}  // namespace

const std::string& FrameSet(int frameType) {
  return frameType == kDoubleFrame || frameType == kBlankFrame ? kFrameSets[frameType]
                                                               : kFrameSets[kSingleFrame];
}

void DrawFrame(int x1, int y1, int x2, int y2, int fg, int bg, int frameType, int shadow) {
  const std::string& set = FrameSet(frameType);
  // Columns 10 to 20 leave 9 inside. The lower limit of 0 keeps a narrow box from turning a
  // negative count into a huge size_t.
  const int inner = std::max(0, x2 - x1 - 1);
  WriteAt(x1, y1, set[0] + std::string(size_t(inner), set[1]) + set[2], fg, bg);
  for (int y = y1 + 1; y <= y2 - 1; ++y)
    WriteAt(x1, y, set[3] + std::string(size_t(inner), ' ') + set[4], fg, bg);
  WriteAt(x1, y2, set[5] + std::string(size_t(inner), set[6]) + set[7], fg, bg);
  if (shadow != 1) return;
  // A box from (10, 5) to (20, 8) darkens column 21 in rows 6 to 9 and row 9 in columns 11 to 20.
  if (x2 < 80)
    for (int y = y1 + 1; y <= y2 + 1; ++y) DarkenCell(x2 + 1, y);
  for (int x = x1 + 1; x <= std::min(x2, 80); ++x) DarkenCell(x, y2 + 1);
}

void DrawTitledFrame(int x1, int y1, int x2, int y2, int fg, int bg, const std::string& title,
                     const std::string& footer, int frameType, int shadow) {
  DrawFrame(x1, y1, x2, y2, fg, bg, frameType, shadow);
  WriteAt(x1 + 2, y1, title, fg, bg);
  WriteAt(x2 - int(footer.size()) - 1, y2, footer, fg, bg);
}

void SaveScreen(SavedScreen& handle) {
  auto& machine = pc::TheMachine();
  // The new image is charged before an old one is freed, so saving twice briefly needs room for
  // both.
  if (!machine.Allocate(kSavedScreenBytes)) {
    machine.Sound(100);
    DelayMilliseconds(200);
    machine.Sound(200);
    DelayMilliseconds(200);
    machine.NoSound();
    return;
  }
  // A handle saved twice gives its older image back to the heap rather than losing it.
  if (handle.image) machine.Free(kSavedScreenBytes);
  handle.image = std::make_unique<std::array<uint8_t, kSavedScreenBytes>>();
  PointerOutOfTheWay pointer;
  std::copy(machine.video.begin(), machine.video.end(), handle.image->begin());
}

void RestoreScreen(SavedScreen& handle) {
  if (!handle.image) return;
  {
    PointerOutOfTheWay pointer;
    RedrawSavedScreen(handle);
  }
  // Emptying the handle makes a second restore do nothing, so the bytes are not freed twice.
  handle.image.reset();
  pc::TheMachine().Free(kSavedScreenBytes);
}

void RedrawSavedScreen(const SavedScreen& handle) {
  if (!handle.image) return;
  std::copy(handle.image->begin(), handle.image->end(), pc::TheMachine().video.begin());
}

}  // namespace kx
