// Keyboard helpers of the input module.
#pragma once

#include <cstdint>

namespace kx {

// The scan code of a letter's key (so Alt+letter is known by it), 0 for other characters.
uint8_t LetterScanCode(char ch);
// Empties the keyboard type-ahead buffer.
void FlushKeyboard();

}  // namespace kx
