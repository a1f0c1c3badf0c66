#include "platform/terminal/screen_renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"

namespace pc {

namespace {

std::string Csi(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

std::string Absolute(int row, int column) {
  if (column == 0) return row == 0 ? "\x1b[H" : "\x1b[" + std::to_string(row + 1) + "H";
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Erasing with EL or ECH instead of writing blanks pays from these many changed blanks on.
constexpr int kEraseLineFrom = 4;
constexpr int kEraseCharsFrom = 10;

}  // namespace

void ScreenRenderer::Configure(const TerminalCaps& caps) {
  depth_ = caps.depth;
  pensValid_ = false;
  backColourErase_ = caps.backColourErase;
  scrollRegion_ = caps.scrollRegion;
  cursorShapes_ = caps.cursorShapes;
  hideCursor_ = caps.hideCursor;
  showCursor_ = caps.showCursor;
  Invalidate();
}

void ScreenRenderer::Resize(int rows, int columns) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  Invalidate();
}

void ScreenRenderer::Invalidate() {
  repaint_ = true;
  noticeShown_ = false;
  shown_.assign(size_t(kColumns) * size_t(std::max(rows_, 1)), Cell{});
  penKnown_ = false;
  cursorRow_ = cursorColumn_ = -1;
  pendingWrap_ = false;
  regionTop_ = regionBottom_ = -1;
  cursorVisible_ = -1;
  cursorStyle_ = -1;
}

bool ScreenRenderer::TooSmall(const Machine& machine) const {
  return columns_ < kColumns || rows_ < int(machine.rowsMinusOne) + 1;
}

std::vector<std::string> ScreenRenderer::NoticeLines(int needRows, int rows, int columns) {
  std::string text = "Please make this window at least " + std::to_string(kColumns) +
                     " columns by " + std::to_string(needRows) + " rows. It is now " +
                     std::to_string(columns) + " columns by " + std::to_string(rows) + " rows.";
  std::vector<std::string> lines;
  size_t width = size_t(std::max(columns, 1));
  size_t at = 0;
  while (at < text.size() && int(lines.size()) < rows) {
    size_t end = std::min(at + width, text.size());
    if (end < text.size() && text[end] != ' ') {
      // Break after the last word that fits; a word wider than the window is cut.
      size_t space = text.rfind(' ', end);
      if (space != std::string::npos && space > at) end = space;
    }
    lines.push_back(text.substr(at, end - at));
    at = end;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  return lines;
}

int ScreenRenderer::VisibleRows(const Machine& machine) const {
  return std::min(int(machine.rowsMinusOne) + 1, std::min(rows_, kMaxRows));
}

ScreenRenderer::Cell ScreenRenderer::StoredCell(const Machine& machine, int row, int column) const {
  size_t at = (size_t(row) * kColumns + size_t(column)) * 2;
  uint8_t code = machine.video[at];
  bool invisible = false;
  Cell cell;
  cell.pen = PenOf(machine.video[at + 1], depth_, machine.palette, invisible);
  if (invisible) return Cell{};
  cell.ch = machine.glyphLoaded[code] ? machine.glyphStandIns[code] : Cp437ToUnicode(code);
  return cell;
}

ScreenRenderer::Cell ScreenRenderer::CellAt(const Machine& machine, int row, int column) const {
  size_t at = (size_t(row) * kColumns + size_t(column)) * 2;
  uint8_t code = machine.video[at];
  uint8_t attribute = machine.video[at + 1];
  const MouseDriver& mouse = machine.mouse;
  if (mouse.PointerVisible() && mouse.y / 8 == row && mouse.x / 8 == column) {
    attribute ^= 0x77;  // the text pointer inverts the cell under it
  }
  Cell cell;
  if (invisible_[attribute]) return cell;
  cell.pen = pens_[attribute];
  // A loaded glyph shows as the character its program chose for it.
  cell.ch = machine.glyphLoaded[code] ? machine.glyphStandIns[code] : Cp437ToUnicode(code);
  return cell;
}

bool ScreenRenderer::SameLook(const Machine& machine) const {
  const MouseDriver& mouse = machine.mouse;
  bool pointerShown = mouse.PointerVisible();
  return !repaint_ && machine.palette == lastPalette_ && machine.glyphLoaded == lastGlyphs_ &&
         machine.glyphStandIns == lastStandIns_ && machine.rowsMinusOne == lastRowsMinusOne_ &&
         pointerShown == lastPointerShown_ &&
         (!pointerShown || (mouse.x / 8 == lastMouseX_ / 8 && mouse.y / 8 == lastMouseY_ / 8));
}

bool ScreenRenderer::Unchanged(const Machine& machine) const {
  return SameLook(machine) && machine.video == lastVideo_ &&
         machine.cursorShape == lastCursorShape_ && machine.crtPort == lastCrtPort_ &&
         machine.cursorRow == lastCursorRow_ && machine.cursorColumn == lastCursorColumn_;
}

ScreenRenderer::RowChanges ScreenRenderer::ChangedRows(const Machine& machine, int visible) const {
  RowChanges rows;
  rows.movedFrom.fill(-1);
  const bool sameLook = pensValid_ && SameLook(machine);
  const size_t rowBytes = size_t(kColumns) * 2;
  auto same = [&](int row, int lastRow) {
    return std::memcmp(&machine.video[size_t(row) * rowBytes], &lastVideo_[size_t(lastRow) * rowBytes],
                       rowBytes) == 0;
  };
  // The pointer's cell shows other colours: its row before and its row now are drawn afresh,
  // and the terminal's row under the old pointer is no row's copy.
  const int oldPointer = lastPointerShown_ ? lastMouseY_ / 8 : -1;
  const int newPointer = machine.mouse.PointerVisible() ? machine.mouse.y / 8 : -1;
  for (int row = 0; row < visible; ++row) {
    const bool pointer = row == oldPointer || row == newPointer;
    rows.changed[size_t(row)] = !sameLook || pointer || !same(row, row);
    if (!rows.changed[size_t(row)] || !sameLook || pointer) continue;
    for (int from : {row + 1, row - 1}) {
      if (from >= 0 && from < visible && from != oldPointer && same(row, from)) {
        rows.movedFrom[size_t(row)] = int8_t(from);
        break;
      }
    }
  }
  return rows;
}

void ScreenRenderer::Remember(const Machine& machine) {
  if (!pensValid_ || machine.palette != lastPalette_) {
    for (int a = 0; a < 256; ++a) {
      bool invisible = false;
      pens_[size_t(a)] = PenOf(uint8_t(a), depth_, machine.palette, invisible);
      invisible_[size_t(a)] = invisible;
    }
    pensValid_ = true;
  }
  lastVideo_ = machine.video;
  lastPalette_ = machine.palette;
  lastGlyphs_ = machine.glyphLoaded;
  lastStandIns_ = machine.glyphStandIns;
  lastCursorShape_ = machine.cursorShape;
  lastCrtPort_ = machine.crtPort;
  lastCursorRow_ = machine.cursorRow;
  lastCursorColumn_ = machine.cursorColumn;
  lastRowsMinusOne_ = machine.rowsMinusOne;
  lastMouseX_ = machine.mouse.x;
  lastMouseY_ = machine.mouse.y;
  lastPointerShown_ = machine.mouse.PointerVisible();
}

void ScreenRenderer::SetPen(std::string& out, const Pen& pen) {
  out += SgrChange(pen_, penKnown_, pen, depth_);
  pen_ = pen;
  penKnown_ = true;
}

void ScreenRenderer::Put(std::string& out, const Cell& cell) {
  SetPen(out, cell.pen);
  AppendUtf8(out, cell.ch);
  if (++cursorColumn_ >= columns_) {
    cursorColumn_ = columns_ - 1;
    pendingWrap_ = true;
  }
}

void ScreenRenderer::MoveTo(std::string& out, int row, int column) {
  bool known = cursorRow_ >= 0 && cursorColumn_ >= 0;
  if (known && !pendingWrap_ && row == cursorRow_ && column == cursorColumn_) return;
  std::string best = Absolute(row, column);
  if (known) {
    int fromColumn = pendingWrap_ ? 0 : cursorColumn_;
    std::string horizontal = pendingWrap_ ? "\r" : "";
    int dc = column - fromColumn;
    if (dc > 0) {
      std::string forward = Csi(dc, 'C');
      if (row == cursorRow_ && penKnown_ && !pendingWrap_) {
        // Rewriting the unchanged cells in between can be shorter than a move.
        std::string rewrite;
        bool shorter = true;
        for (int c = fromColumn; c < column && shorter; ++c) {
          const Cell& cell = shown_[size_t(row) * kColumns + size_t(c)];
          shorter = cell.pen == pen_;
          if (shorter) {
            AppendUtf8(rewrite, cell.ch);
            shorter = rewrite.size() < forward.size();
          }
        }
        if (shorter) forward = rewrite;
      }
      horizontal += forward;
    } else if (dc < 0) {
      std::string back = -dc <= 3 ? std::string(size_t(-dc), '\b') : Csi(-dc, 'D');
      std::string fromStart = column == 0 ? "\r" : "\r" + Csi(column, 'C');
      horizontal += back.size() <= fromStart.size() ? back : fromStart;
    }
    std::string vertical;
    int dr = row - cursorRow_;
    // Relative moves stop at a margin of the scroll region, and a line feed on its bottom row
    // scrolls: only absolute moves cross one.
    bool crosses = dr > 0 ? cursorRow_ <= regionBottom_ && row > regionBottom_
                          : cursorRow_ >= regionTop_ && row < regionTop_;
    if (dr == 1) vertical = "\n";
    else if (dr > 1) vertical = Csi(dr, 'B');
    else if (dr < 0) vertical = Csi(-dr, 'A');
    // Horizontal first: a carriage return ends a pending wrap before the line feed.
    std::string relative = horizontal + vertical;
    if (!crosses && relative.size() <= best.size()) best = relative;
  }
  out += best;
  cursorRow_ = row;
  cursorColumn_ = column;
  pendingWrap_ = false;
}

void ScreenRenderer::SetRegion(std::string& out, int top, int bottom) {
  if (top == regionTop_ && bottom == regionBottom_) return;
  if (!scrollRegion_) {
    // A terminal without regions ignores the sequence and keeps its cursor: only the whole
    // screen is ever asked for there, which is what it has.
    regionTop_ = top;
    regionBottom_ = bottom;
    return;
  }
  out += top == 0 && bottom == rows_ - 1
             ? std::string("\x1b[r")
             : "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r";
  regionTop_ = top;
  regionBottom_ = bottom;
  // Setting the region puts the cursor home.
  cursorRow_ = cursorColumn_ = 0;
  pendingWrap_ = false;
}

void ScreenRenderer::DrawRow(std::string& out, const Cell* want, int row, bool full) {
  size_t base = size_t(row) * kColumns;
  int c = 0;
  while (c < kColumns) {
    if (!full && want[size_t(c)] == shown_[base + size_t(c)]) {
      ++c;
      continue;
    }
    const Cell& cell = want[size_t(c)];
    bool erasable = cell.ch == U' ' && cell.pen.flags == 0 &&
                    (backColourErase_ || cell.pen.bg == Pen::kDefault);
    if (erasable) {
      int end = c, changed = 0;
      while (end < kColumns && want[size_t(end)] == cell) {
        if (full || !(want[size_t(end)] == shown_[base + size_t(end)])) ++changed;
        ++end;
      }
      bool toLineEnd = end == kColumns && columns_ == kColumns;
      if ((toLineEnd && changed >= kEraseLineFrom) || changed >= kEraseCharsFrom) {
        MoveTo(out, row, c);
        SetPen(out, cell.pen);
        out += toLineEnd ? std::string("\x1b[K") : Csi(end - c, 'X');
        for (int i = c; i < end; ++i) shown_[base + size_t(i)] = cell;
        c = end;
        continue;
      }
    }
    MoveTo(out, row, c);
    Put(out, cell);
    shown_[base + size_t(c)] = cell;
    ++c;
  }
  if (full && columns_ > kColumns) {
    // Columns right of the screen are cleared once, so that nothing of the shell stays there.
    MoveTo(out, row, kColumns);
    SetPen(out, Pen{});
    out += "\x1b[K";
  }
}

bool ScreenRenderer::RowShows(const std::vector<Cell>& want, int wantRow, int shownRow) const {
  return std::equal(want.begin() + std::ptrdiff_t(size_t(wantRow) * kColumns),
                    want.begin() + std::ptrdiff_t(size_t(wantRow + 1) * kColumns),
                    shown_.begin() + std::ptrdiff_t(size_t(shownRow) * kColumns));
}

void ScreenRenderer::ScrollWhereRowsMoved(std::string& out, const std::vector<Cell>& want,
                                          int visible) {
  // The longest run of rows that the terminal shows one row off (a line inserted or deleted
  // in a window, a viewer scrolled by one): when it spares redrawing two rows or more, the
  // terminal scrolls that band itself and only the row that comes in is drawn.
  int bestDirection = 0, bestFrom = 0, bestTo = 0, bestGain = 1;
  for (int direction : {1, -1}) {
    // A run of moved rows, from its first to its last changed one.
    int first = -1, last = -1, gain = 0;
    for (int r = 0; r <= visible; ++r) {
      int source = r + direction;
      if (r < visible && source >= 0 && source < visible && RowShows(want, r, source)) {
        if (!RowShows(want, r, r)) {
          if (first < 0) first = r;
          last = r;
          ++gain;
        }
        continue;
      }
      if (gain > bestGain) {
        bestDirection = direction;
        bestFrom = first;
        bestTo = last;
        bestGain = gain;
      }
      first = last = -1;
      gain = 0;
    }
  }
  if (bestDirection == 0) return;
  auto rowAt = [this](int row) { return shown_.begin() + std::ptrdiff_t(size_t(row) * kColumns); };
  // The region stays set after the scroll: the next scroll of the same band is then a line
  // feed alone. The cursor stays at the start of the row that came in.
  const bool up = bestDirection > 0;
  const int top = up ? bestFrom : bestFrom - 1, bottom = up ? bestTo + 1 : bestTo;
  const int incoming = up ? bottom : top;
  const Pen blank = BlankPenFor(&want[size_t(incoming) * kColumns]);
  SetRegion(out, top, bottom);
  scrolled_ = true;
  if (up) {
    MoveTo(out, bottom, 0);
    SetPen(out, blank);
    out += "\n";
    std::copy(rowAt(top + 1), rowAt(bottom + 1), rowAt(top));
  } else {
    MoveTo(out, top, 0);
    SetPen(out, blank);
    out += "\x1bM";
    std::copy_backward(rowAt(top), rowAt(bottom), rowAt(bottom + 1));
  }
  std::fill(rowAt(incoming), rowAt(incoming + 1), Cell{U' ', blank});
}

Pen ScreenRenderer::BlankPenFor(const Cell* want) const {
  // The terminal blanks the row that comes in with the pen of that moment, where it erases
  // in the background colour; else, and right of the screen, where no frame draws, in its
  // own colours.
  if (!backColourErase_ || columns_ > kColumns) return Pen{};
  // A window over a background shows that background at both ends of its rows: blanked in
  // it, the row needs only the window drawn. Otherwise the pen already set costs nothing.
  const Cell& first = want[0];
  const Cell& last = want[kColumns - 1];
  if (first.ch == U' ' && first == last && first.pen.flags == 0) return first.pen;
  return penKnown_ && pen_.flags == 0 ? pen_ : Pen{};
}

void ScreenRenderer::DrawCursor(std::string& out, const Machine& machine, int visibleRows) {
  int start = machine.cursorShape >> 8 & 0x1F, end = machine.cursorShape & 0x1F;
  bool visible = !(machine.cursorShape & 0x2000) && start <= end &&
                 machine.cursorRow < visibleRows && machine.cursorColumn < kColumns;
  if (!visible) {
    if (cursorVisible_ != 0) out += hideCursor_;
    cursorVisible_ = 0;
    return;
  }
  bool mono = machine.crtPort == kMonoCrtPort;
  int style = start >= (mono ? 10 : 5) ? 3 : 1;  // blinking underline, blinking block
  if (cursorShapes_ && style != cursorStyle_) {
    out += "\x1b[" + std::to_string(style) + " q";
    cursorStyle_ = style;
  }
  MoveTo(out, machine.cursorRow, machine.cursorColumn);
  if (cursorVisible_ != 1) out += showCursor_;
  cursorVisible_ = 1;
}

std::string ScreenRenderer::Frame(const Machine& machine) {
  std::string out;
  scrolled_ = false;
  if (TooSmall(machine)) {
    int needRows = int(machine.rowsMinusOne) + 1;
    if (!noticeShown_ || noticeRows_ != needRows) {
      Invalidate();
      out = "\x1b[m";
      SetRegion(out, 0, rows_ - 1);
      out += "\x1b[2J";
      std::vector<std::string> lines = NoticeLines(needRows, rows_, columns_);
      for (size_t i = 0; i < lines.size(); ++i) out += Absolute(int(i), 0) + lines[i];
      out += hideCursor_;  // the program's cursor means nothing over the notice
      cursorVisible_ = 0;
      noticeShown_ = true;
      noticeRows_ = needRows;
      penKnown_ = true;
      pen_ = Pen{};
    }
    return out;
  }
  if (Unchanged(machine)) return out;
  int visible = VisibleRows(machine);
  const RowChanges rows = ChangedRows(machine, visible);
  const std::bitset<kMaxRows>& changed = rows.changed;
  Remember(machine);
  int start = machine.cursorShape >> 8 & 0x1F, end = machine.cursorShape & 0x1F;
  bool willHide = (machine.cursorShape & 0x2000) || start > end || machine.cursorRow >= visible;
  if (willHide && cursorVisible_ != 0) {
    out += hideCursor_;  // hidden before drawing, so it does not travel over the screen
    cursorVisible_ = 0;
  }
  bool full = repaint_;
  // A terminal just taken over, resized or resumed may have any scroll region.
  if (regionTop_ < 0) SetRegion(out, 0, rows_ - 1);
  // Only the rows that changed are drawn (a clock turning is one row), unless rows may have
  // moved: then every row, to find the band that scrolls and draw what it moved over.
  std::vector<Cell>& want = want_;
  want.resize(size_t(visible) * kColumns);
  const bool mayScroll = !full && scrollRegion_ && changed.count() >= 2;
  std::bitset<kMaxRows> draw = changed;
  for (int row = 0; row < visible; ++row) {
    Cell* cells = &want[size_t(row) * kColumns];
    if (rows.movedFrom[size_t(row)] >= 0) {
      // A row one row off shows what the terminal shows on that row.
      std::copy_n(shown_.begin() + std::ptrdiff_t(size_t(rows.movedFrom[size_t(row)]) * kColumns),
                  kColumns, cells);
    } else if (changed[size_t(row)]) {
      for (int c = 0; c < kColumns; ++c) cells[c] = CellAt(machine, row, c);
    } else if (mayScroll) {
      // An unchanged row shows what the terminal shows.
      std::copy_n(shown_.begin() + std::ptrdiff_t(size_t(row) * kColumns), kColumns, cells);
      draw[size_t(row)] = true;
    }
  }
  if (mayScroll) ScrollWhereRowsMoved(out, want, visible);
  for (int row = 0; row < visible; ++row) {
    if (draw[size_t(row)]) DrawRow(out, &want[size_t(row) * kColumns], row, full);
  }
  if (full && rows_ > visible) {
    // Rows below the screen are cleared in the terminal's own colours: a terminal that grew
    // fills its new rows with the last pen (st), or with what it showed there before (GNU
    // screen), and no frame draws there.
    MoveTo(out, visible, 0);
    SetPen(out, Pen{});
    out += "\x1b[J";
  }
  repaint_ = false;
  DrawCursor(out, machine, visible);
  return out;
}

std::string ScreenRenderer::Settle() {
  std::string out;
  if (!RegionKept()) return out;
  // Setting the region homes the cursor: a cursor on show goes back where it was.
  int row = cursorRow_, column = cursorColumn_;
  SetRegion(out, 0, rows_ - 1);
  if (cursorVisible_ == 1 && row >= 0 && column >= 0) MoveTo(out, row, column);
  return out;
}

std::string ScreenRenderer::ClosingBlock(const Machine& machine,
                                         uint8_t clearedAttribute) const {
  auto blank = [&](int row, int column) {
    size_t at = (size_t(row) * kColumns + size_t(column)) * 2;
    uint8_t code = machine.video[at], attribute = machine.video[at + 1];
    return (code == ' ' || code == 0) && (attribute == clearedAttribute || (code | attribute) == 0);
  };
  // The cells of each row from its first to its last that is not blank.
  const int rows = int(machine.rowsMinusOne) + 1;
  std::vector<std::pair<int, int>> spans(size_t(rows), {kColumns, -1});
  int top = rows, bottom = -1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (blank(r, c)) continue;
      spans[size_t(r)].first = std::min(spans[size_t(r)].first, c);
      spans[size_t(r)].second = c;
      top = std::min(top, r);
      bottom = r;
    }
  }
  std::string out;
  if (bottom < 0) return out;
  out = "\x1b[m\r\n";
  for (int r = top; r <= bottom; ++r) {
    out += "\x1b[2K";  // the whole line in the terminal's own colours, pen reset
    auto [first, last] = spans[size_t(r)];
    if (last >= 0) {
      if (first > 0) out += Csi(first, 'C');
      Pen pen;  // reset at the start of the line
      for (int c = first; c <= last; ++c) {
        // A blank between two drawn cells is nothing, as the rest of the line is.
        Cell cell = blank(r, c) ? Cell{} : StoredCell(machine, r, c);
        out += SgrChange(pen, true, cell.pen, depth_);
        pen = cell.pen;
        AppendUtf8(out, cell.ch);
      }
      out += "\x1b[m";
    }
    out += "\r\n";
  }
  return out;
}

std::string ScreenRenderer::Leave(int row) const {
  // Whatever the last frame left, the shell gets the whole screen to scroll.
  std::string out = "\x1b[r\x1b[m";
  if (cursorShapes_) out += "\x1b[0 q";
  out += showCursor_;
  if (row < rows_) {
    out += Absolute(std::max(row, 0), 0);
  } else {
    out += Absolute(rows_ - 1, 0) + "\r\n";
  }
  return out;
}

}  // namespace pc
