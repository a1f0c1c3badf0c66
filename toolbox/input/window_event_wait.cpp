#include "toolbox/input/window_event_wait.h"

#include "platform/console_window.h"
#include "platform/machine.h"
#include "toolbox/input/mouse.h"

namespace kx {

bool WindowEventFromWheel = false;

namespace {

constexpr EventCode kPageUpEvent = EventCode(pc::scan::PgUp << 8);
constexpr EventCode kPageDownEvent = EventCode(pc::scan::PgDn << 8);

// What a left click at a cell means to the window.
enum class After { Release, ReportCell, Repeat };
struct ClickMeaning {
  EventCode code = 0;  // 0: the click means nothing here
  After after = After::Release;
  uint32_t repeatTicks = 0;
};

bool Within(int v, int low, int high) { return v >= low && v <= high; }

ClickMeaning Classify(int col, int row, int x1, int y1, int x2, int y2, bool frameButtons,
                      bool outsideCloses) {
  if (outsideCloses && !(Within(col, x1, x2) && Within(row, y1, y2))) {
    return {kRightButtonEvent, After::Release, 0};
  }
  if (frameButtons) {
    if (row == y1 && Within(col, x2 - 7, x2 - 2)) return {kFrameBackEvent, After::Release, 0};
    if (row == y2 && Within(col, x1 + 4, x1 + 14)) return {kFrameF2Event, After::Release, 0};
    if (row == y2 && Within(col, x1 + 19, x1 + 27)) return {kFrameF3Event, After::Release, 0};
  }
  if (Within(col, x1 + 1, x2 - 1) && Within(row, y1 + 1, y2 - 1)) {
    return {kLeftButtonEvent, After::ReportCell, 0};
  }
  if (col == x1 + 1 && row == y2) return {kDownEvent, After::Repeat, kLineRepeatTicks};
  if (col == x1 + 1 && row == y1) return {kUpEvent, After::Repeat, kLineRepeatTicks};
  // The page spots reach one column past the frame: the shadow's first column.
  if (Within(col, x1 + 4, x2 + 1) && row == y1) return {kPageUpEvent, After::Repeat, kPageRepeatTicks};
  if (Within(col, x1 + 4, x2 + 1) && row == y2) {
    return {kPageDownEvent, After::Repeat, kPageRepeatTicks};
  }
  return {};
}

// Ticks from `from` to `to` on the BIOS counter, which wraps to 0 at midnight.
uint32_t TicksSince(uint32_t from, uint32_t to) {
  return to >= from ? to - from : to + (pc::kTicksPerDay - from);
}

// The pause between repeats of a held scrolling spot. It ends once the counter has moved on
// far enough, also when it wraps at midnight meanwhile.
void WaitTicksPast(uint32_t start, uint32_t ticks) {
  auto& machine = pc::TheMachine();
  while (TicksSince(start, machine.Ticks()) < ticks) {
    machine.ReleaseTimeSlice("the repeat of a held scrolling spot (WaitWindowEvent)");
  }
}

// The text cursor goes to a screen cell, given in screen terms whatever window the console has.
void CursorToScreenCell(int col, int row) {
  pc::GotoXY(col - pc::WindowLeft(), row - pc::WindowTop());
}

EventCode ReadKeyCode(bool consumeKey) {
  WindowEventFromWheel = pc::TheMachine().PeekKey().wheel;
  return TakeKeyEvent(consumeKey);
}

}  // namespace

EventCode WaitWindowEvent(bool consumeKey, bool /*unusedFlag*/, bool mouseButtons, int x1, int y1,
                          int x2, int y2, int16_t& clickCol, int16_t& clickRow, bool frameButtons,
                          bool outsideCloses) {
  auto& machine = pc::TheMachine();
  WindowEventFromWheel = false;
  if (MousePresent) ShowMouse();
  BeginWait();
  EventCode code = 0;
  bool done = false;
  while (!done) {
    CountIdle();
    if (machine.KeyWaiting()) {
      code = ReadKeyCode(consumeKey);
      done = true;
    }
    if (MousePresent && !done && mouseButtons) {
      if (RightButtonEvent(consumeKey, code)) {
        done = true;
      } else if (LeftButtonDown()) {
        ClickMeaning meaning =
            Classify(MouseCol, MouseRow, x1, y1, x2, y2, frameButtons, outsideCloses);
        if (meaning.code != 0) {
          code = meaning.code;
          done = true;
          switch (meaning.after) {
            case After::Release:
              WaitButtonRelease(0);
              break;
            case After::ReportCell:
              clickCol = MouseCol;
              clickRow = MouseRow;
              HideMouse();
              CursorToScreenCell(clickCol, clickRow);
              ShowMouse();
              if (consumeKey) WaitButtonRelease(0);
              break;
            case After::Repeat:
              // The button is not awaited: while it stays down, the next call repeats.
              WaitTicksPast(machine.Ticks(), meaning.repeatTicks);
              break;
          }
        }
      }
    }
    EndPass(done, "a key or mouse button (WaitWindowEvent)");
  }
  if (MousePresent) HideMouse();
  return code;
}

uint8_t WaitWindowEventChar(bool consumeKey, bool unusedFlag, bool mouseButtons, int x1, int y1,
                            int x2, int y2, int16_t& clickCol, int16_t& clickRow,
                            bool frameButtons, bool outsideCloses, bool& extended) {
  EventCode code = WaitWindowEvent(consumeKey, unusedFlag, mouseButtons, x1, y1, x2, y2, clickCol,
                                   clickRow, frameButtons, outsideCloses);
  extended = (code & 0xFF) == 0;
  return uint8_t(extended ? code >> 8 : code & 0xFF);
}

}  // namespace kx
