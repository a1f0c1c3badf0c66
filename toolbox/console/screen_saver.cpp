#include "toolbox/console/screen_saver.h"

#include <string>

#include "platform/keyboard_layout.h"
#include "platform/machine.h"
#include "toolbox/console/beep_delay.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/mouse.h"
#include "toolbox/input/keys.h"

namespace kx {

namespace {

constexpr int kWhite = 15, kBlack = 0;
constexpr int kFadeSteps = 100;   // the fade runs from step 1 to 99 ...
constexpr int kFadeStride = 2;    // ... in strides of two: 50 palettes
constexpr uint32_t kFadeStepMillis = 50;

// The user asked for the screen back: a key waiting, a button held, or the pointer moved.
bool Woken(int16_t pointerX, int16_t pointerY) {
  return pc::TheMachine().KeyWaiting() || LeftButtonDown() || RightButtonDown() ||
         MousePixelX() != pointerX || MousePixelY() != pointerY;
}

// The first column of a crawl row: the message starts one cell in, as the first row shows,
// unless it is as wide as the screen.
int FirstColumn(const std::string& message) { return message.size() < 80 ? 2 : 1; }

// What the saver changed, put back should the program end while it runs (the way out the
// user takes restores in the usual order instead).
class RunGuard {
 public:
  RunGuard(const PaletteImage& palette, SavedScreen& screen, const std::string& message,
           uint16_t cursorShape)
      : palette_(palette), screen_(screen), message_(message), cursorShape_(cursorShape) {}
  ~RunGuard() {
    if (dismissed_) return;
    EventWait().SaverMessage = message_;
    pc::TheMachine().SetDacRegisters(0, 64, palette_.data());
    RestoreScreen(screen_);
    SetCursorShape(cursorShape_);
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;
  void Dismiss() { dismissed_ = true; }

 private:
  const PaletteImage& palette_;
  SavedScreen& screen_;
  const std::string& message_;
  uint16_t cursorShape_;
  bool dismissed_ = false;
};

}  // namespace

void ReadPalette(PaletteImage& image) {
  image.fill(0);
  pc::TheMachine().ReadDacRegisters(0, 64, image.data());
}

void WritePalette(const PaletteImage& image) {
  const PaletteImage copy = image;
  WaitRetraceEnd();
  pc::TheMachine().SetDacRegisters(0, 64, copy.data());
}

bool FadePalette(PaletteImage& saved, int16_t pointerX, int16_t pointerY) {
  ReadPalette(saved);
  PaletteImage working = saved;
  for (int step = 1; step < kFadeSteps; step += kFadeStride) {
    if (Woken(pointerX, pointerY)) {
      WritePalette(saved);
      return true;
    }
    // saved - saved * step / 100, exactly, then its integer part.
    for (size_t i = 0; i < working.size(); ++i) {
      working[i] = uint8_t(saved[i] * (kFadeSteps - step) / kFadeSteps);
    }
    DelayMilliseconds(kFadeStepMillis);
    WritePalette(working);
  }
  // Black: blank the screen under the dark palette, then show the blank screen in its colours.
  FillArea(1, 1, 80, ScreenRows(), kWhite, kBlack, ' ');
  WritePalette(saved);
  return false;
}

void ScreenSaver() {
  auto& machine = pc::TheMachine();
  EventWaitState& settings = EventWait();
  std::string& message = settings.SaverMessage;
  const std::string entryMessage = message;
  PaletteImage saved{};
  ReadPalette(saved);
  SavedScreen screen;
  SaveScreen(screen);
  // Without a saved image nothing could be put back: leave the screen and palette alone.
  if (!screen.image) return;
  if (message.empty()) message = kSaverFallback;
  // A message set longer than its 80 characters would run into the rows below.
  if (message.size() > kSaverMessageMax) message.resize(kSaverMessageMax);
  const std::string text1 = kSaverMaker, text2 = kSaverProduct, text3 = message;

  bool ended = false;
  const uint16_t cursorShape = GetCursorShape();
  RunGuard guard(saved, screen, entryMessage, cursorShape);
  HideCursor();
  const int16_t pointerX = MousePixelX(), pointerY = MousePixelY();
  if (IsVgaDisplay() && settings.SaverFade) ended = FadePalette(saved, pointerX, pointerY);

  std::string blank(message.size(), ' ');
  if (!ended) {
    FillArea(1, 1, 80, ScreenRows(), kWhite, kBlack, ' ');
    int row = 1, col = 1;
    while (!ended) {
      ++col;
      if (col >= 80 - int(message.size())) {
        col = FirstColumn(message);
        ++row;
        if (row >= ScreenRows()) row = 1;  // the last row is never used
      }
      WriteAt(col, row, message, kWhite, kBlack);
      DelayTicks(1);
      if (Woken(pointerX, pointerY)) {
        if (machine.KeyWaiting()) {
          const pc::KeyStroke key = machine.ReadKey();
          if (key.character == pc::ch::Tab) {
            WriteAt(col, row, blank, kWhite, kBlack);
            message = message == text1 ? text2 : message == text2 ? text3 : text1;
            blank.assign(message.size(), ' ');
          } else {
            ended = true;
          }
        } else {
          ended = true;
        }
      }
      WriteAt(col, row, blank, kWhite, kBlack);
    }
  }

  message = entryMessage;
  WritePalette(saved);
  while (LeftButtonDown()) WaitButtonRelease(0);
  while (RightButtonDown()) WaitButtonRelease(0);
  // The keys that woke the screen are not the program's.
  if (machine.KeyWaiting()) FlushKeyboard();
  guard.Dismiss();
  RestoreScreen(screen);
  SetCursorShape(cursorShape);
}

}  // namespace kx
