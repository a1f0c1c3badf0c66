// Code page 437, the PC's character set, and Unicode: every code 0-255 has its glyph (the
// control range shows as the PC shows it, 0 as a blank), and typed Unicode characters find
// their code again.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The Unicode character that code page 437 code `code` shows.
char32_t Cp437ToUnicode(uint8_t code);
// The code of a Unicode character in code page 437, or -1 when it has none. Only the codes
// 128-255 are looked up for characters above ASCII, so that a typed glyph never turns into a
// control code.
int UnicodeToCp437(char32_t ch);
// Appends the UTF-8 form of `ch`.
void AppendUtf8(std::string& out, char32_t ch);
// Code page 437 text as UTF-8, with the control range shown as glyphs except line ends and
// tabs, so that no control byte from a program's text reaches the terminal raw.
std::string Cp437TextToUtf8(const std::string& text);

}  // namespace pc
