// A terminal emulator in the test process: what the user would see after a stream of
// output bytes — characters, exact colours, attributes, the cursor and the terminal's modes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

struct VTerm;
struct VTermScreen;

namespace pc::testing {

struct ShownColour {
  bool isDefault = false;
  bool indexed = false;
  int index = -1;  // when indexed
  uint8_t r = 0, g = 0, b = 0;  // the RGB the emulator resolves it to
};

class VtermScreen {
 public:
  VtermScreen(int rows, int columns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);
  // What the terminal answered to what it was fed (its replies to questions), since the
  // last call: for the program's input.
  std::string TakeAnswers() { return std::exchange(answers, std::string()); }
  void Resize(int rows, int columns);

  // 0-based positions.
  char32_t Char(int row, int column) const;
  std::string Text(int row, int column, int count) const;  // UTF-8
  ShownColour Fg(int row, int column) const;
  ShownColour Bg(int row, int column) const;
  bool Bold(int row, int column) const;
  bool Underline(int row, int column) const;
  bool Reverse(int row, int column) const;
  int CursorRow() const;
  int CursorColumn() const;

  bool cursorVisible = true;
  int cursorShape = 0;  // 1 block, 2 underline
  bool cursorBlink = false;
  int mouseMode = 0;    // 0 off
  bool altScreen = false;  // the alternate screen is shown (as xterm, it has one)
  int bells = 0;
  std::string answers;
  int rows, columns;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace pc::testing
