// String helpers shared by the whole toolbox. Strings hold code page 437 bytes.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

// A signed 32-bit value as decimal text, with no spaces added.
std::string LongToText(int32_t value);
// n copies of ch (n 0-255; negative gives nothing).
std::string StringOfChar(char ch, int n);
// n > 0 pads on the right to at least n, n < 0 on the left to at least -n, 0 gives "".
std::string PadString(const std::string& text, int n);
// Only the letters a-z / A-Z change.
std::string UpperCase(std::string text);
std::string LowerCase(std::string text);
std::string TrimSpaces(const std::string& text);
// The signed 32-bit decimal value of the whole text, 0 when it is not a valid number.
int32_t StrToIntOrZero(const std::string& text);

}  // namespace kx
