// Code page 437, the PC's character set, and Unicode: every code 0-255 has its glyph (the
// control range shows as the PC shows it, 0 as a blank), and typed Unicode characters find
// their code again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The Unicode character that code page 437 code `code` shows.
char32_t Cp437ToUnicode(uint8_t code);
// The code of a Unicode character in code page 437, or -1 when it has none. Only the codes
// 128-255 are looked up for characters above ASCII, so that a typed glyph never turns into a
// control code.
int UnicodeToCp437(char32_t ch);
// Appends the UTF-8 form of `ch`.
void AppendUtf8(std::string& out, char32_t ch);
// A program's standard output (code page 437, see Host::WriteStdout) as UTF-8: every character
// as the glyph the code page shows, so that bytes 128-159 never reach a terminal raw (some take
// them as control codes). CR, LF, TAB and ESC pass as the console's controls (the console
// window clears a line with ESC [K and turns every other control byte of the text it writes
// into "?"); the rest of the control range shows as glyphs and NUL as nothing.
std::string Cp437OutputToUtf8(std::string_view text);

}  // namespace pc
