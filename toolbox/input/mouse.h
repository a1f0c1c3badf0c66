// The toolbox's only contact with the mouse driver: presence, the pointer's show count, its
// position in pixels and in text cells, the buttons, waiting for release, and giving the driver
// back its speeds when the program ends.
#pragma once

#include <cstdint>

namespace kx {

struct MouseState {
  // A driver answered the reset at start-up.
  bool MousePresent = false;
  // ShowMouse calls minus HideMouse calls since start-up; mirrors the driver's own counter.
  int16_t MouseShowCount = 0;
  // Pointer position in the driver's pixels (8 per cell) at the last poll, and at the poll
  // before.
  int16_t MouseX = 0, MouseY = 0;
  int16_t MousePrevX = 0, MousePrevY = 0;
  // Text cell of the pointer (pixel / 8 + 1, 1-based), at the last poll and at the poll before.
  int16_t MouseCol = 1, MouseRow = 1;
  int16_t MousePrevCol = 1, MousePrevRow = 1;
  // The driver's mickey-per-pixel speeds at start-up, given back by MouseExit.
  uint16_t SavedHorizontalSpeed = 0, SavedVerticalSpeed = 0;
};
MouseState& Mouse();

// Start-up: resets the driver, takes the pointer position as both current and previous, keeps
// the driver's speeds and registers MouseExit.
void InitMouse();

// Show and hide the pointer. They do not look at MousePresent: callers do.
void ShowMouse();
void HideMouse();
// A driver is present and the pointer is shown.
bool MouseVisible();

// The driver's current pointer position and buttons (0 and up when there is no driver).
int16_t MousePixelX();
int16_t MousePixelY();
bool LeftButtonDown();
bool RightButtonDown();

// Moves the current position and cell into the previous ones and reads new ones.
void PollMouse();

// A text cell of the screen, 1-based.
struct MouseCell {
  int16_t column = 1, row = 1;
};
// The cell the driver has the pointer in now.
MouseCell PointerCell();

// Waits until no button at all is held (button: 0 left, 1 right), then sets MouseCol/MouseRow
// to where that button was last released, and answers that cell. Returns at once without a
// driver.
MouseCell WaitButtonRelease(int button);

// Gives the driver back the speeds it had at start-up (double-speed threshold 0).
void MouseExit();

}  // namespace kx
