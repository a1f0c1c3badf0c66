// Text boxes, pop-ups and scrolling message boxes with colour markup.
//
// Character 141 separates lines; character 142 in a message-box line centres it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kx {

constexpr char kLineBreak = char(141);
constexpr char kCentreMark = char(142);
constexpr size_t kBoxLineMax = 150;
// Free memory a box line needs above it, and what one node costs.
constexpr uint32_t kBoxLineReserve = 17000;
constexpr uint32_t kBoxLineNodeBytes = 151 + 4;

// ShowMessageBox flags.
constexpr int kBoxWait = 1;
constexpr int kBoxClear = 2;
constexpr int kBoxSave = 4;
constexpr int kBoxBeep = 8;

// The pending-lines list: every stored line begins and ends with a space.
struct BoxLine {
  std::string text;
  std::unique_ptr<BoxLine> next;
};
struct MessageBoxState {
  std::unique_ptr<BoxLine> BoxLinesHead;
  BoxLine* BoxLinesCursor = nullptr;  // walks the list; none when the list is empty
  MessageBoxState() = default;
  MessageBoxState(const MessageBoxState&) = delete;
  MessageBoxState& operator=(const MessageBoxState&) = delete;
  // Node by node: a list of any length goes without a deep chain of destructors.
  ~MessageBoxState();
};
MessageBoxState& MessageBox();

// A box just large enough for `text` (lines split at 141), top-left corner at (x, y).
void DrawTextBox(int x, int y, int fg, int bg, const std::string& title, const std::string& text,
                 const std::string& footer, int frameType, int shadow);
// DrawTextBox over a saved screen; waits for a key, a click or a shift key alone, discards it,
// and puts the screen back.
void ShowPopup(int x, int y, int fg, int bg, const std::string& title, const std::string& text,
               const std::string& footer, int frameType, int shadow, bool beep);

// Appends the text as lines (each 141 makes an empty line of its own); a line is dropped
// when free memory is 17000 bytes or less.
void AddBoxLine(const std::string& text);
void ClearBoxLines();

// Shows the pending lines. x1 = 0 sizes and centres the box on the screen; otherwise the box
// is (x1, y1)-(x2, y2). `flags` combines kBoxWait, kBoxClear, kBoxSave and kBoxBeep.
void ShowMessageBox(int x1, int y1, int x2, int y2, int fg, int bg, const std::string& title,
                    const std::string& footer, int frameType, int shadow, int flags);

// Where a message box stands and which part of its lines it shows.
struct BoxView {
  int left = 1, topRow = 1, right = 1, bottom = 1;
  int inner = 0;    // columns inside the frame
  int visible = 0;  // rows inside the frame
  int total = 0;    // lines in the list
  int top = 1;      // first line shown
  int offset = 1;   // first character shown
  int fg = 0, bg = 0, frameType = 0;
};
// The visible rows from line `top` on, and the scroll indicators in the frame.
void DrawBoxLines(const BoxView& view);
// One line with colour codes on screen row `screenRow`, inside the frame.
void DrawMarkupLine(const BoxView& view, const std::string& line, int screenRow);

}  // namespace kx
