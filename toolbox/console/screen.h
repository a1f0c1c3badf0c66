// The lowest drawing layer: character cells stored straight into the text-mode video buffer,
// the cursor shape, display detection, loaded glyphs, and the width of marked-up text.
//
// Coordinates are 1-based (column 1-80, row 1 to ScreenRows()). Colours are passed as separate
// foreground and background numbers; a cell's attribute is (bg * 16 + fg) modulo 256.
// Nothing is clipped on the screen: text that runs past column 80 continues on the next row.
// Nothing is ever stored outside the 80 x 50 video buffer: cells beyond it are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;

struct ScreenState {
  // Segment of the text buffer chosen by InitScreen: B000h on a monochrome adapter, else B800h.
  uint16_t VideoSegment = kColourSegment;
};
ScreenState& Screen();

// Text rows, from the BIOS rows-minus-one byte at every call. A zero byte (a BIOS that leaves
// it unset) gives 25; more rows than the buffer holds give 50.
int ScreenRows();

void WriteAt(int col, int row, const std::string& text, int fg, int bg);
// For each row y1..y2, (x2 - x1 + 1) copies of ch from column x1; nothing when y2 < y1.
void FillArea(int x1, int y1, int x2, int y2, int fg, int bg, char ch);
// Plane 0 replaces only the characters from (col, row), plane 1 only the attributes.
void WritePlane(int col, int row, std::string_view bytes, int plane);
// The characters of `count` consecutive cells from (col, row).
std::string ReadScreenText(int col, int row, int count);
// Character 179 at (col, y) for y = y1..y2.
void DrawVerticalLine(int col, int y1, int y2, int fg, int bg);
// Centred in the console's current output window.
void WriteCentred(int row, int fg, int bg, const std::string& text);

// Cursor shape: start scan line in the high byte, end line in the low byte; bit 5 of the start
// byte makes the cursor invisible.
void HideCursor();
void ShowCursor();
uint16_t GetCursorShape();
void SetCursorShape(uint16_t shape);
void SetBlockCursor();
void SetLineCursor();

bool IsVgaDisplay();
bool VesaPresent();
uint16_t CurrentVideoMode();

// Replaces the 8 x 16 shape of character `code` (top row first, bit 7 leftmost); a display
// that cannot load shapes (a terminal) shows `standIn` in its place.
void LoadGlyph(uint8_t code, const std::array<uint8_t, 16>& bitmap, char32_t standIn);

// Module start-up: picks the segment and the colour set by the adapter.
void InitScreen();

}  // namespace kx
