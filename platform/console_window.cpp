#include "platform/console_window.h"

#include <algorithm>
#include <string>

#include "platform/machine.h"

namespace pc {

namespace {

struct ConsoleState {
  ConsoleState() : bottom(TheMachine().rowsMinusOne) {}
  int left = 0, top = 0, right = kColumns - 1, bottom;  // 0-based screen bounds
  uint8_t textAttr = 0x07;
  bool stream = false;
  bool terminal = false;
  // Stream form: the current line as written so far, the cursor column in it (0-based) and
  // the line number (1-based).
  std::string line;
  int column = 0;
  int row = 1;
};

// The window of the running machine: the whole screen until a program sets another.
ConsoleState& State() { return TheMachine().State<ConsoleState>(); }

int ScreenRows() { return TheMachine().rowsMinusOne + 1; }

uint8_t* Cell(int column, int row) {
  return &TheMachine().video[size_t((row * kColumns + column) * 2)];
}

void FillRow(const ConsoleState& s, int row, int fromColumn) {
  for (int c = fromColumn; c <= s.right; ++c) {
    uint8_t* cell = Cell(c, row);
    cell[0] = ' ';
    cell[1] = s.textAttr;
  }
}

void CopyRow(const ConsoleState& s, int from, int to) {
  std::copy(Cell(s.left, from), Cell(s.right, from) + 2, Cell(s.left, to));
}

// The machine's cursor, kept inside the window (another routine may have put it elsewhere).
void CursorInWindow(const ConsoleState& s, int& column, int& row) {
  Machine& m = TheMachine();
  column = std::clamp(int(m.cursorColumn), s.left, s.right);
  row = std::clamp(int(m.cursorRow), s.top, s.bottom);
}

void SetCursor(int column, int row) {
  Machine& m = TheMachine();
  m.cursorColumn = uint8_t(column);
  m.cursorRow = uint8_t(row);
}

// Rows from `row` to the bottom move up by one; a blank line enters at the bottom.
void ScrollUpFrom(const ConsoleState& s, int row) {
  for (int r = row; r < s.bottom; ++r) CopyRow(s, r + 1, r);
  FillRow(s, s.bottom, s.left);
}

// Stream text goes out as the code page 437 bytes it is; the host shows them as characters.
void StreamOut(std::string_view bytes) {
  if (!bytes.empty()) TheMachine().WriteStdout(bytes);
}

void StreamWrite(ConsoleState& s, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto byte = uint8_t(ch);
    if (byte == '\n') {
      s.line.clear();
      s.column = 0;
      ++s.row;
      out += '\n';
    } else if (byte == '\r') {
      s.column = 0;
      // A pipe gets plain LF line ends; only a terminal can return to the line's start.
      if (s.terminal) out += '\r';
    } else {
      const char shown = byte < 32 || byte == 127 ? '?' : ch;
      if (size_t(s.column) < s.line.size()) {
        s.line[size_t(s.column)] = shown;
      } else {
        s.line += shown;
      }
      ++s.column;
      out += shown;
    }
  }
  StreamOut(out);
}

}  // namespace

void Window(int x1, int y1, int x2, int y2) {
  ConsoleState& s = State();
  if (x1 < 1 || x1 > x2 || x2 > kColumns || y1 < 1 || y1 > y2 || y2 > ScreenRows()) return;
  s.left = x1 - 1;
  s.top = y1 - 1;
  s.right = x2 - 1;
  s.bottom = y2 - 1;
  if (!s.stream) SetCursor(s.left, s.top);
}

int WindowLeft() { return State().left; }
int WindowRight() { return State().right; }
int WindowTop() { return State().top; }
int WindowBottom() { return State().bottom; }

void GotoXY(int x, int y) {
  ConsoleState& s = State();
  if (s.stream) {
    // A stream has only its current line; the column may lie past what was written.
    if (x >= 1 && x <= s.right - s.left + 1) s.column = x - 1;
    return;
  }
  if (x < 1 || x > s.right - s.left + 1 || y < 1 || y > s.bottom - s.top + 1) return;
  SetCursor(s.left + x - 1, s.top + y - 1);
}

int WhereX() {
  ConsoleState& s = State();
  if (s.stream) return s.column + 1;
  int column, row;
  CursorInWindow(s, column, row);
  return column - s.left + 1;
}

int WhereY() {
  ConsoleState& s = State();
  if (s.stream) return s.row;
  int column, row;
  CursorInWindow(s, column, row);
  return row - s.top + 1;
}

uint8_t TextAttr() { return State().textAttr; }
void SetTextAttr(uint8_t attr) { State().textAttr = attr; }

void ClrScr() {
  ConsoleState& s = State();
  if (s.stream) return;
  for (int r = s.top; r <= s.bottom; ++r) FillRow(s, r, s.left);
  SetCursor(s.left, s.top);
}

void ClrEol() {
  ConsoleState& s = State();
  if (s.stream) {
    // Rewrite the kept part of the line, then erase the rest of the terminal line. Padding
    // to a column past the written text is sent as spaces, so the cursor lands on it.
    s.line.resize(size_t(s.column), ' ');
    if (s.terminal) StreamOut("\r" + s.line + "\x1b[K");
    return;
  }
  int column, row;
  CursorInWindow(s, column, row);
  FillRow(s, row, column);
}

void InsLine() {
  ConsoleState& s = State();
  if (s.stream) return;
  int column, row;
  CursorInWindow(s, column, row);
  for (int r = s.bottom; r > row; --r) CopyRow(s, r - 1, r);
  FillRow(s, row, s.left);
}

void DelLine() {
  ConsoleState& s = State();
  if (s.stream) return;
  int column, row;
  CursorInWindow(s, column, row);
  ScrollUpFrom(s, row);
}

void Write(std::string_view text) {
  ConsoleState& s = State();
  if (s.stream) {
    StreamWrite(s, text);
    return;
  }
  int column, row;
  CursorInWindow(s, column, row);
  auto lineFeed = [&] {
    if (row < s.bottom) {
      ++row;
    } else {
      ScrollUpFrom(s, s.top);
    }
  };
  for (char ch : text) {
    const auto byte = uint8_t(ch);
    if (byte == '\r') {
      column = s.left;
    } else if (byte == '\n') {
      lineFeed();
    } else if (byte == '\b') {
      if (column > s.left) --column;
    } else {
      uint8_t* cell = Cell(column, row);
      cell[0] = byte;
      cell[1] = s.textAttr;
      if (column < s.right) {
        ++column;
      } else {
        column = s.left;
        lineFeed();
      }
    }
  }
  SetCursor(column, row);
}

void UseStreamOutput() {
  ConsoleState& s = State();
  s.stream = true;
  s.terminal = TheMachine().host().Capabilities().stdoutIsTerminal;
  s.line.clear();
  s.column = 0;
  s.row = 1;
}

bool StreamOutput() { return State().stream; }
bool StreamIsTerminal() { return State().stream && State().terminal; }

}  // namespace pc
