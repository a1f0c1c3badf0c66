/*
 * Shows texts in boxes over the screen, in two separate ways. DrawTextBox and ShowPopup take one
 * text and print it as it is. For larger boxes AddBoxLine collects lines in a list kept in the
 * machine's state, and ShowMessageBox measures that list, places the box, draws it with colour
 * codes applied and, if asked, scrolls it until another key arrives. The list outlives the box
 * unless kBoxClear is given, so later lines join the earlier ones. Each node is charged to the
 * heap budget until ClearBoxLines returns it.
 */
#include "toolbox/console/message_box.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/machine.h"
#include "toolbox/console/beep_delay.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/markup.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/keys.h"
#include "toolbox/input/mouse.h"

namespace kx {

// Frees the nodes one at a time; letting the first node destroy the chain would recurse once per
// line and could exhaust the stack.
MessageBoxState::~MessageBoxState() {
  while (BoxLinesHead) BoxLinesHead = std::move(BoxLinesHead->next);
}

MessageBoxState& MessageBox() { return pc::TheMachine().State<MessageBoxState>(); }

namespace {

constexpr size_t kBoxLineArgumentMax = 255;
constexpr int kWidestInner = 78;

void AppendLine(std::string line) {
  auto& machine = pc::TheMachine();
  // A line that would eat into the reserve is dropped without a message, and the list stays as it
  // was.
  if (machine.MaxAvail() <= kBoxLineReserve || !machine.Allocate(kBoxLineNodeBytes)) return;
  // "Hi" becomes " Hi ", while an empty line becomes a single space, as that space already counts
  // as the last character.
  if (line.empty() || line.front() != ' ') line.insert(0, 1, ' ');
  if (line.back() != ' ') line.push_back(' ');
  if (line.size() > kBoxLineMax) line.resize(kBoxLineMax);
  auto node = std::make_unique<BoxLine>();
  node->text = std::move(line);
  MessageBoxState& boxes = MessageBox();
  BoxLine*& cursor = boxes.BoxLinesCursor;
  if (!boxes.BoxLinesHead) {
    boxes.BoxLinesHead = std::move(node);
    cursor = boxes.BoxLinesHead.get();
    return;
  }
  // LineAt shares this cursor and may have left it in mid-list or at null, so the end has to be
  // found again before linking.
  if (!cursor) cursor = boxes.BoxLinesHead.get();
  while (cursor->next) cursor = cursor->next.get();
  cursor->next = std::move(node);
  cursor = cursor->next.get();
}

// Line `number` (1-based) of the list, or none.
BoxLine* LineAt(int number) {
  MessageBoxState& boxes = MessageBox();
  BoxLine*& cursor = boxes.BoxLinesCursor;
  // Counts from the head each time. A number past the end runs the cursor to null, which callers
  // take as an empty row.
  cursor = number >= 1 ? boxes.BoxLinesHead.get() : nullptr;
  for (int i = 1; i < number && cursor; ++i) cursor = cursor->next.get();
  return cursor;
}

bool HoldsColourCode(const std::string& line) { return VisibleLength(line) < int(line.size()); }

// Centres a line marked with 142 in the inner width: the mark and the spaces around the
// text go, and spaces in front put the visible part in the middle.
void CentreMarkedLine(std::string& line, int inner) {
  // The mark is removed here, so a list shown again keeps the padding of its first box.
  const size_t mark = line.find(kCentreMark);
  if (mark == std::string::npos) return;
  line.erase(mark, 1);
  line = TrimSpaces(line);
  const int length = int(line.size());
  // Padding only ever adds: a box too narrow to pad in keeps the text as it is.
  const int wanted = inner / 2 + (2 * length - VisibleLength(line)) / 2;
  if (wanted > 0) line = PadString(line, -wanted);
  if (line.size() > kBoxLineMax) line.resize(kBoxLineMax);
}

std::string CutToWidth(const std::string& text, int inner) {
  if (int(text.size()) <= inner) return text;
  // A 30-character title in an inner width of 20 keeps 15 characters and the dots, 18 in all.
  return text.substr(0, size_t(std::max(0, inner - 5))) + "...";
}

}  // namespace

void DrawTextBox(int x, int y, int fg, int bg, const std::string& title, const std::string& text,
                 const std::string& footer, int frameType, int shadow) {
  int width = int(title.size()) + 2;
  if (int(footer.size()) > width) width = int(footer.size());
  // Every 141 ends a line; one more ends the last.
  std::vector<std::string> lines;
  // The added break means that the last line needs no special case and that an empty text still
  // gives one empty row.
  std::string rest = text + kLineBreak;
  for (size_t end; (end = rest.find(kLineBreak)) != std::string::npos; rest.erase(0, end + 1))
    lines.push_back(rest.substr(0, end));
  for (const auto& line : lines) width = std::max(width, int(line.size()));
  const int count = int(lines.size());
  DrawTitledFrame(x, y, x + width + 1, y + count + 1, fg, bg, title, footer, frameType, shadow);
  for (int i = 1; i <= count; ++i) WriteAt(x + 1, y + i, lines[size_t(i - 1)], fg, bg);
}

// The screen is saved before drawing and put back last, after the pointer has been hidden, so the
// pop-up leaves no trace. A shift, Ctrl or Alt key alone is enough to close it.
void ShowPopup(int x, int y, int fg, int bg, const std::string& title, const std::string& text,
               const std::string& footer, int frameType, int shadow, bool beep) {
  auto& machine = pc::TheMachine();
  SavedScreen screen;
  SaveScreen(screen);
  const uint16_t shape = GetCursorShape();
  HideCursor();
  DrawTextBox(x, y, fg, bg, title, text, footer, frameType, shadow);
  if (beep) Beep();
  // Keys typed before the box appeared must not close it unread.
  FlushKeyboard();
  const MouseState& mouse = Mouse();
  const EventWaitState& idle = EventWait();
  if (mouse.MousePresent) ShowMouse();
  for (;;) {
    if (idle.IdleHookEnabled && idle.IdleHook) idle.IdleHook();
    if (machine.KeyWaiting() || LeftButtonDown() || RightButtonDown() || AltDown() ||
        CtrlDown() || LeftShiftDown() || RightShiftDown())
      break;
    machine.IdleTimeSlice("a key or click to close a pop-up");
  }
  if (mouse.MousePresent) HideMouse();
  // The key and the click that closed the box are used up here, so the caller does not take them
  // as its own input.
  FlushKeyboard();
  WaitButtonRelease(0);
  WaitButtonRelease(1);
  SetCursorShape(shape);
  RestoreScreen(screen);
}

void AddBoxLine(const std::string& text) {
  std::string rest = text.substr(0, kBoxLineArgumentMax);
  // An empty text also goes this way and adds one blank line; the loop below would add none.
  if (rest.find(kLineBreak) == std::string::npos) {
    AppendLine(rest);
    return;
  }
  while (!rest.empty()) {
    if (rest.front() == kLineBreak) {
      AppendLine("");
      rest.erase(0, 1);
      continue;
    }
    const size_t next = rest.find(kLineBreak);
    if (next == std::string::npos) {
      AppendLine(rest);
      return;
    }
    AppendLine(rest.substr(0, next));
    // The break stays at the front for the next turn, where it adds a blank line: "a", 141, "b"
    // gives the three lines "a", blank and "b".
    rest.erase(0, next);
  }
}

void ClearBoxLines() {
  auto& machine = pc::TheMachine();
  MessageBoxState& boxes = MessageBox();
  while (boxes.BoxLinesHead) {
    boxes.BoxLinesHead = std::move(boxes.BoxLinesHead->next);
    // One release for each node AppendLine charged, or the budget would shrink with every box.
    machine.Free(kBoxLineNodeBytes);
  }
  // The cursor does not own its node and would otherwise point at freed memory.
  boxes.BoxLinesCursor = nullptr;
}

void DrawMarkupLine(const BoxView& view, const std::string& line, int screenRow) {
  WriteAt(view.left + 1, screenRow, std::string(size_t(std::max(0, view.inner)), ' '), view.fg,
          view.bg);
  int fg = view.fg, bg = view.bg;
  int p = 0;  // the visible character p is the (p + 1)th
  ScanMarkup(
      line,
      [&](size_t, char ch) {
        // Offset 1 puts the first character at the left edge; offset 3 gives the first two -2 and
        // -1, so they are skipped. Codes scrolled off to the left are still applied, so the rest
        // keeps its colours.
        const int shown = p + 1 - view.offset;  // cells from the left inner edge
        if (shown >= 0 && shown < view.inner)
          WriteAt(view.left + 1 + shown, screenRow, std::string(1, ch), fg, bg);
        ++p;
      },
      [&](const ColourCode& code) { ApplyColourCode(code, view.fg, view.bg, fg, bg); });
}

void DrawBoxLines(const BoxView& view) {
  const size_t inner = size_t(std::max(0, view.inner));
  for (int i = 1; i <= view.visible; ++i) {
    const int row = view.topRow + i;
    const BoxLine* line = LineAt(view.top + i - 1);
    if (line && HoldsColourCode(line->text)) {
      DrawMarkupLine(view, line->text, row);
      continue;
    }
    std::string shown;
    // Scrolled past its end, a short line leaves an empty row; substr would throw for a start
    // beyond the text.
    if (line && size_t(view.offset - 1) < line->text.size())
      shown = line->text.substr(size_t(view.offset - 1), inner);
    shown.resize(inner, ' ');
    // In the box colours: a coloured line scrolled away must not leave its colours behind.
    WriteAt(view.left + 1, row, shown, view.fg, view.bg);
  }
  if (view.frameType == kBlankFrame) return;
  const std::string& set = FrameSet(view.frameType);
  const bool linesAbove = view.top > 1;
  const bool linesBelow = view.top + view.visible - 1 < view.total;
  // Characters 30 and 31 are arrows for more text above or below. Otherwise the frame character is
  // written again, which removes an arrow left by an earlier position.
  WriteAt(view.left + 1, view.topRow, std::string(1, linesAbove ? char(30) : set[1]), view.fg,
          view.bg);
  WriteAt(view.left + 1, view.bottom, std::string(1, linesBelow ? char(31) : set[6]), view.fg,
          view.bg);
}

void ShowMessageBox(int x1, int y1, int x2, int y2, int fg, int bg, const std::string& title,
                    const std::string& footer, int frameType, int shadow, int flags) {
  MessageBoxState& boxes = MessageBox();
  // With no lines the call ends before the cursor or the screen is touched, even if other flags
  // are set.
  if (!boxes.BoxLinesHead) return;
  const uint16_t shape = GetCursorShape();
  HideCursor();
  BoxView view;
  view.fg = fg;
  view.bg = bg;
  view.frameType = frameType;
  SavedScreen screen;
  if (flags & kBoxSave) SaveScreen(screen);

  int widest = int(title.size()) + 2;
  if (int(footer.size()) > widest) widest = int(footer.size()) + 2;
  for (const BoxLine* line = boxes.BoxLinesHead.get(); line; line = line->next.get()) {
    ++view.total;
    widest = std::max(widest, VisibleLength(line->text));
  }
  view.inner = std::min(widest, kWidestInner);
  // Two rows are kept free for the top and bottom of the frame.
  view.visible = std::min(view.total, ScreenRows() - 2);

  std::string shownTitle = title, shownFooter = footer;
  if (x1 == 0) {
    // An x1 of 0 asks for a centred box: inner 20 gives columns 30 to 51, and 5 lines on 25 rows
    // give rows 10 to 16.
    view.left = 40 - view.inner / 2;
    view.topRow = ScreenRows() / 2 - view.visible / 2;
    view.right = view.left + view.inner + 1;
    view.bottom = view.topRow + view.visible + 1;
  } else {
    view.left = x1;
    view.topRow = y1;
    view.right = x2;
    view.bottom = y2;
    view.visible = y2 - y1 - 1;
    view.inner = x2 - x1 - 1;
    shownTitle = CutToWidth(title, view.inner);
    shownFooter = CutToWidth(footer, view.inner);
  }

  // Centring has to wait until the inner width is final, because given corners replace the
  // measured one.
  for (BoxLine* line = boxes.BoxLinesHead.get(); line; line = line->next.get())
    CentreMarkedLine(line->text, view.inner);

  DrawTitledFrame(view.left, view.topRow, view.right, view.bottom, fg, bg, shownTitle,
                  shownFooter, frameType, shadow);
  DrawBoxLines(view);
  if (flags & kBoxBeep) Beep();

  if (flags & kBoxWait) {
    const int lastTop = std::max(1, view.total - view.visible + 1);
    bool changed = false;
    for (bool done = false; !done;) {
      if (changed) DrawBoxLines(view);
      // Drops keys that piled up during drawing, so scrolling stops when the key is let go.
      FlushKeyboard();
      if (Mouse().MousePresent) ShowMouse();
      bool extended = false;
      // Only the byte counts: capital G, O, P, H, I, Q, M and K scroll like the keys whose
      // scan codes they equal.
      const uint8_t c = WaitEventChar(true, true, false, extended);
      if (Mouse().MousePresent) HideMouse();
      const int top = view.top, offset = view.offset;
      switch (c) {
        case 71:  // Home
          view.top = 1;
          break;
        case 79:  // End
          view.top = lastTop;
          break;
        case 80:  // Down
          // Stops at the same place as End: with ten lines and four rows, 6 may still move to 7.
          if (view.top <= view.total - view.visible) ++view.top;
          break;
        case 72:  // Up
          if (view.top > 1) --view.top;
          break;
        case 73:  // PgUp
          for (int i = 1; i < view.visible; ++i)
            if (view.top > 1) --view.top;
          break;
        case 81:  // PgDn
          for (int i = 1; i < view.visible; ++i)
            if (view.top <= view.total - view.visible) ++view.top;
          break;
        case 77:  // Right, up to the widest line
          if (view.offset < widest) ++view.offset;
          break;
        case 75:  // Left
          if (view.offset > 1) --view.offset;
          break;
        default:
          done = true;
          break;
      }
      // A key that hits a limit changes neither value, and the box is then not drawn again.
      changed = view.top != top || view.offset != offset;
    }
  }

  if (flags & kBoxClear) ClearBoxLines();
  if (flags & kBoxSave) RestoreScreen(screen);
  SetCursorShape(shape);
}

}  // namespace kx
