// The wait of the toolbox's scrolling windows (viewer, file picker, pick list, help viewer):
// WaitEvent with the mouse made aware of one framed window. A left click is turned into the
// code of the key that does the same thing, by where it falls: inside the window, on the
// scrolling spots of the frame, on the frame buttons, or outside. Holding the button on a
// scrolling spot repeats its code.
#pragma once

#include <cstdint>

#include "platform/keyboard_layout.h"
#include "toolbox/input/event_wait.h"

namespace kx {

// The "[Back]" button at the top right of the frame.
constexpr EventCode kFrameBackEvent = 0x0800;
// The two buttons on the bottom line of the frame answer as F2 and F3.
constexpr EventCode kFrameF2Event = EventCode(pc::scan::F2 << 8);
constexpr EventCode kFrameF3Event = EventCode(pc::scan::F3 << 8);

// Timer ticks between the repeats of a held scrolling spot: lines, and pages.
constexpr uint32_t kLineRepeatTicks = 1;
constexpr uint32_t kPageRepeatTicks = 3;

struct WindowEventWaitState {
  // True when the last WaitWindowEvent answered a notch of the mouse wheel (as Up or Down), so
  // that a window may scroll further for it than for the key.
  bool WindowEventFromWheel = false;
};
WindowEventWaitState& WindowEventWait();

// Waits for a key or (when mouseButtons) a mouse button, with the window's frame corners at
// (x1, y1) and (x2, y2). consumeKey means what it means to WaitEvent, and LastEvent holds the
// event taken. A left click inside the frame gives kLeftButtonEvent with the cell it was
// pressed in in clickCol/clickRow (other events leave them alone) and moves the text cursor
// there. frameButtons makes the frame's
// buttons answer; outsideCloses makes a left click outside the window answer as the right
// button. The pointer is shown while waiting.
EventCode WaitWindowEvent(bool consumeKey, bool mouseButtons, int x1, int y1, int x2, int y2,
                          int16_t& clickCol, int16_t& clickRow, bool frameButtons,
                          bool outsideCloses);

// WaitWindowEvent as a byte, by EventByte.
uint8_t WaitWindowEventChar(bool consumeKey, bool mouseButtons, int x1, int y1, int x2, int y2,
                            int16_t& clickCol, int16_t& clickRow, bool frameButtons,
                            bool outsideCloses, bool& extended);

}  // namespace kx
