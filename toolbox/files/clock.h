// The on-screen clock, run as the idle hook of the wait loops: the time of day written into
// the character cells of one place on the screen, never over a window that covers it.
#pragma once

#include <cstdint>

namespace kx {

struct ClockState {
  // Where the clock stands; 0 means it places itself on its first call (row 1, the last ten
  // columns, or seven without seconds). A program may set them before the first call.
  uint8_t ClockColumn = 0;
  uint8_t ClockRow = 0;
  bool ClockSeconds = true;
};
ClockState& Clock();

// Draws the time when its place is blank or already shows a time.
void ShowClock();

}  // namespace kx
