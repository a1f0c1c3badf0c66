// What the host saw the user do, as one kind of event for the keyboard and the mouse: each
// carries what happened and where, and the host's read of input it came in.
#pragma once

#include <cstdint>

namespace pc {

// A key as the BIOS keyboard buffer holds it.
struct KeyStroke {
  uint8_t character = 0;
  uint8_t scan = 0;
  bool wheel = false;  // Up or Down given by a notch of the mouse wheel
};

struct InputEvent {
  enum class Kind : uint8_t {
    Key,    // a key (or a notch of the wheel, as the Up or Down key)
    Mouse,  // the pointer at a cell with buttons held: a press or release when they changed
    Shift,  // the Shift, Ctrl or Alt keys alone changed
  } kind = Kind::Key;
  KeyStroke key;            // Key: the BIOS pair
  int column = 1, row = 1;  // Mouse: the 1-based cell of the pointer
  uint8_t buttons = 0;      // Mouse: bit 0 left, bit 1 right held after this report
  uint8_t shiftFlags = 0;   // Shift: the low four bits of the BIOS keyboard flags byte
  // Which of the host's reads of input the event came in (counted from 1; 0 for one made on
  // the machine itself): events of one read arrived together.
  uint32_t read = 0;
};

}  // namespace pc
