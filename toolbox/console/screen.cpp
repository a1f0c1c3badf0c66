/*
 * Turns 1-based columns and rows into cell numbers of the machine's video array, where each cell
 * is a character byte followed by an attribute byte. Filling, line drawing and centring all end in
 * WriteAt, while WritePlane and ReadScreenText walk the cells themselves under the same bounds
 * test. InitScreen stores the segment by which the block and line cursors choose their scan lines,
 * so on a monochrome adapter it must run before them.
 */
#include "toolbox/console/screen.h"

#include "platform/console_window.h"
#include "platform/machine.h"
#include "toolbox/console/colours.h"

namespace kx {

namespace {

constexpr int kCells = pc::kColumns * pc::kMaxRows;

// The cell index of (col, row) in the buffer; may lie outside it.
long CellIndex(int col, int row) { return long(row - 1) * pc::kColumns + (col - 1); }

// Tests the cell number, not the column: column 81 of row 1 is cell 80, which passes as column 1
// of row 2.
bool InBuffer(long cell) { return cell >= 0 && cell < kCells; }

// A foreground above 15 carries into the background: fg 16 on bg 0 gives 16, the same as fg 0 on
// bg 1.
uint8_t Attribute(int fg, int bg) { return uint8_t(((bg & 0xFF) * 16 + (fg & 0xFF)) & 0xFF); }

uint8_t StartLine(uint16_t shape) { return uint8_t(shape >> 8); }

uint16_t Shape(uint8_t start, uint8_t end) { return uint16_t(start << 8 | end); }

}  // namespace

ScreenState& Screen() { return pc::TheMachine().State<ScreenState>(); }

int ScreenRows() {
  int rows = pc::TheMachine().rowsMinusOne + 1;
  if (rows == 1) return 25;
  return rows > pc::kMaxRows ? pc::kMaxRows : rows;
}

void WriteAt(int col, int row, const std::string& text, int fg, int bg) {
  auto& video = pc::TheMachine().video;
  const uint8_t attr = Attribute(fg, bg);
  long cell = CellIndex(col, row);
  for (char ch : text) {
    if (InBuffer(cell)) {
      video[size_t(cell * 2)] = uint8_t(ch);
      video[size_t(cell * 2 + 1)] = attr;
    }
    // Dropped characters still advance the cell, so text from column 0 of row 1 loses its first
    // character and the second lands in column 1.
    ++cell;
  }
}

void FillArea(int x1, int y1, int x2, int y2, int fg, int bg, char ch) {
  // The width is taken as a byte, as the row string is a short string.
  const int width = (x2 - x1 + 1) & 0xFF;
  if (width == 0) return;
  const std::string run(size_t(width), ch);
  for (int y = y1; y <= y2; ++y) WriteAt(x1, y, run, fg, bg);
}

void WritePlane(int col, int row, std::string_view bytes, int plane) {
  auto& video = pc::TheMachine().video;
  const int byteOfCell = plane == 0 ? 0 : 1;
  long cell = CellIndex(col, row);
  for (char b : bytes) {
    if (InBuffer(cell)) video[size_t(cell * 2 + byteOfCell)] = uint8_t(b);
    ++cell;
  }
}

std::string ReadScreenText(int col, int row, int count) {
  const auto& video = pc::TheMachine().video;
  std::string text;
  long cell = CellIndex(col, row);
  for (int i = 0; i < count; ++i, ++cell) {
    // Stops instead of skipping as the writers do, so the result can be shorter than count, and is
    // empty for a start outside the buffer.
    if (!InBuffer(cell)) break;
    text += char(video[size_t(cell * 2)]);
  }
  return text;
}

void DrawVerticalLine(int col, int y1, int y2, int fg, int bg) {
  for (int y = y1; y <= y2; ++y) WriteAt(col, y, std::string(1, char(179)), fg, bg);
}

void WriteCentred(int row, int fg, int bg, const std::string& text) {
  // A window of columns 1 to 80 gives 40, so ten characters start at column 35.
  const int middle = (pc::WindowLeft() + pc::WindowRight()) / 2;
  WriteAt(middle - int(text.size()) / 2, row, text, fg, bg);
}

// Sets only the invisible bit, keeping the scan lines for ShowCursor: 0607h becomes 2607h and then
// 0607h again.
void HideCursor() { SetCursorShape(GetCursorShape() | 0x2000); }

void ShowCursor() {
  const uint16_t shape = GetCursorShape();
  SetCursorShape(Shape(StartLine(shape) & 0x1F, uint8_t(shape & 0xFF)));
}

uint16_t GetCursorShape() { return pc::TheMachine().cursorShape; }

void SetCursorShape(uint16_t shape) { pc::TheMachine().cursorShape = shape; }

void SetBlockCursor() {
  const uint16_t segment = Screen().VideoSegment;
  if (segment == kColourSegment) SetCursorShape(Shape(0, 7));
  if (segment == kMonoSegment) SetCursorShape(Shape(0, 13));
}

// Uses the last two scan lines of the block shape; the invisible bit is clear, so a hidden cursor
// reappears.
void SetLineCursor() {
  const uint16_t segment = Screen().VideoSegment;
  if (segment == kColourSegment) SetCursorShape(Shape(6, 7));
  if (segment == kMonoSegment) SetCursorShape(Shape(12, 13));
}

bool IsVgaDisplay() { return pc::TheMachine().vga; }

bool VesaPresent() { return pc::TheMachine().vesa; }

uint16_t CurrentVideoMode() {
  const auto& machine = pc::TheMachine();
  return VesaPresent() ? machine.vesaMode : machine.videoMode;
}

void LoadGlyph(uint8_t code, const std::array<uint8_t, 16>& bitmap, char32_t standIn) {
  auto& machine = pc::TheMachine();
  machine.glyphs[code] = bitmap;
  machine.glyphStandIns[code] = standIn;
  machine.glyphLoaded.set(code);
}

void InitScreen() {
  if (pc::TheMachine().crtPort == pc::kMonoCrtPort) {
    Screen().VideoSegment = kMonoSegment;
    SetMonochromeColours();
  } else {
    Screen().VideoSegment = kColourSegment;
    SetColourColours();
  }
}

}  // namespace kx
