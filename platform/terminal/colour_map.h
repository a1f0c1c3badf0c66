// The 16 text colours in a terminal: through the attribute controller's map to the DAC
// palette (so a palette change shows), then as 24-bit colour, the nearest of the xterm 256,
// or the ANSI colour of the same number (ANSI orders red and blue the other way round).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/terminal/terminal_caps.h"

namespace pc {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The colour that text colour `index` (0-15) shows with the machine's palette, at 8 bits.
Rgb TextColourRgb(const std::array<uint8_t, 64 * 3>& palette, int index);
// The xterm 256-colour number (16-255, the cube and the grey ramp) nearest to `rgb`.
int NearestXterm256(Rgb rgb);
// The ANSI colour number (0-7) of text colour `index`, without its brightness bit.
int AnsiColourOf(int index);

// How one cell looks in the terminal: the parameters its SGR needs.
struct Pen {
  static constexpr uint32_t kDefault = 0xFFFFFFFFu;  // the terminal's own colour
  uint32_t fg = kDefault, bg = kDefault;  // depth-specific colour value
  uint8_t flags = 0;                      // kBold | kUnderline | kReverse
  uint8_t unused[3] = {};  // no padding: screens of pens compare as bytes
  static constexpr uint8_t kBold = 1, kUnderline = 2, kReverse = 4;
  // Compared as bytes: a few loads, where field by field is a branch for each.
  bool operator==(const Pen& other) const { return std::memcmp(this, &other, sizeof(Pen)) == 0; }
};

// The pen of an attribute byte at `depth`. On a monochrome display the attribute is read as
// a monochrome adapter does: 70h reverse, bit 3 bright (bold), foreground 1 underline, and
// `invisible` is set for attributes that show nothing (00h, 08h, 80h, 88h).
Pen PenOf(uint8_t attribute, ColourDepth depth, const std::array<uint8_t, 64 * 3>& palette,
          bool& invisible);

// The SGR sequence that turns pen `from` into pen `to` at `depth` (empty when equal);
// `fromKnown` false means the terminal's pen is unknown and everything is set afresh.
std::string SgrChange(const Pen& from, bool fromKnown, const Pen& to, ColourDepth depth);
// The same, appended to `out`.
void AppendSgrChange(std::string& out, const Pen& from, bool fromKnown, const Pen& to,
                     ColourDepth depth);

}  // namespace pc
