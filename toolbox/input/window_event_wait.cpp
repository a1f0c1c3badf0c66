/*
 * Waits for a key or mouse button on behalf of one framed window and answers a single event code.
 * Each pass looks at waiting keys first, then the right button, then the left, whose cell Classify
 * turns into a code and a follow-up action. Whether a key came from the wheel is kept in the
 * shared WindowEventWaitState, cleared as each wait begins.
 */
#include "toolbox/input/window_event_wait.h"

#include "platform/console_window.h"
#include "platform/machine.h"
#include "toolbox/console/beep_delay.h"
#include "toolbox/input/mouse.h"

namespace kx {

WindowEventWaitState& WindowEventWait() { return pc::TheMachine().State<WindowEventWaitState>(); }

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

// The first match wins, and the order matters because the frame buttons share their rows with the
// page spots. For a frame from column 10 to 70, columns 63 to 68 of the top row give
// kFrameBackEvent with frameButtons set; without it they page up, like the rest of 14 to 71.
ClickMeaning Classify(int col, int row, int x1, int y1, int x2, int y2, bool frameButtons,
                      bool outsideCloses) {
  // Tested first, so with outsideCloses the page spots' extra column x2 + 1 counts as outside.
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

// The text cursor goes to a screen cell, given in screen terms whatever window the console has.
void CursorToScreenCell(int col, int row) {
  pc::GotoXY(col - pc::WindowLeft(), row - pc::WindowTop());
}

TakenEvent ReadKeyEvent(bool consumeKey) {
  // Peeked before the key is taken, since a consumed key is no longer there to ask.
  WindowEventWait().WindowEventFromWheel = pc::TheMachine().PeekKey().wheel;
  return TakeKeyEvent(consumeKey);
}

}  // namespace

EventCode WaitWindowEvent(bool consumeKey, bool mouseButtons, int x1, int y1, int x2, int y2,
                          int16_t& clickCol, int16_t& clickRow, bool frameButtons,
                          bool outsideCloses) {
  auto& machine = pc::TheMachine();
  const MouseState& m = Mouse();
  WindowEventWait().WindowEventFromWheel = false;
  if (m.MousePresent) ShowMouse();
  const char* waitingFor = "a key or mouse button (WaitWindowEvent)";
  const EventCode code = WaitForEvent(waitingFor, [&](TakenEvent& event) {
    if (machine.KeyWaiting()) {
      event = ReadKeyEvent(consumeKey);
      return true;
    }
    if (!m.MousePresent || !mouseButtons) return false;
    if (RightButtonEvent(consumeKey, event)) return true;
    if (!LeftButtonDown()) return false;
    const MouseCell pressed = PointerCell();
    const ClickMeaning meaning =
        Classify(pressed.column, pressed.row, x1, y1, x2, y2, frameButtons, outsideCloses);
    // A click without a meaning ends nothing: the wait goes on, even while the button stays down.
    if (meaning.code == 0) return false;
    MouseCell at = pressed;
    switch (meaning.after) {
      case After::Release:
        at = WaitButtonRelease(0);
        break;
      case After::ReportCell:
        clickCol = pressed.column;
        clickRow = pressed.row;
        HideMouse();
        CursorToScreenCell(clickCol, clickRow);
        ShowMouse();
        // The event then carries the release cell, while clickCol and clickRow keep the pressed
        // one. Without consumeKey the button is not awaited and both hold the pressed cell.
        if (consumeKey) at = WaitButtonRelease(0);
        break;
      case After::Repeat:
        // The button is not awaited: while it stays down, the next call repeats.
        DelayTicks(meaning.repeatTicks);
        break;
    }
    event = {meaning.code, at.column, at.row};
    return true;
  });
  // Pairs with the ShowMouse at the start, so the show count leaves as it came.
  if (m.MousePresent) HideMouse();
  return code;
}

// Only the final code is split into a byte and the extended flag; clickCol and clickRow are set
// just as WaitWindowEvent sets them.
uint8_t WaitWindowEventChar(bool consumeKey, bool mouseButtons, int x1, int y1, int x2, int y2,
                            int16_t& clickCol, int16_t& clickRow, bool frameButtons,
                            bool outsideCloses, bool& extended) {
  EventCode code = WaitWindowEvent(consumeKey, mouseButtons, x1, y1, x2, y2, clickCol, clickRow,
                                   frameButtons, outsideCloses);
  return EventByte(code, extended);
}

}  // namespace kx
