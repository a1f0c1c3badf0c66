// Keyboard helpers of the input module.
#pragma once

#include <cstdint>

namespace kx {

// The scan code of a letter's key (so Alt+letter is known by it), 0 for other characters.
uint8_t LetterScanCode(char ch);
// Empties the keyboard type-ahead buffer (a message box that must not close unseen, the keys
// that woke the screen).
void FlushKeyboard();
// After acting on the event the last wait took: empties the type-ahead of what the user typed
// while the program was busy acting, the keys of host reads later than the event's. Keys that
// came with the event, in the same read, were typed before the action began and stay.
void FlushKeysTypedDuringAction();

}  // namespace kx
