#include "platform/terminal/screen_renderer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace pc {

namespace {

int DigitsOf(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// CSI n final, the count left out where it is 1.
int CsiLength(int n) { return n == 1 ? 3 : 3 + DigitsOf(n); }
void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final;
}

int AbsoluteLength(int row, int column) {
  if (column == 0) return row == 0 ? 3 : 3 + DigitsOf(row + 1);
  return 4 + DigitsOf(row + 1) + DigitsOf(column + 1);
}
void AppendAbsolute(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 0 || column != 0) AppendNumber(out, row + 1);
  if (column != 0) {
    out += ';';
    AppendNumber(out, column + 1);
  }
  out += 'H';
}

// The video memory of the screen's rows: what lies below them is never shown.
size_t ScreenBytes(const Machine& machine) {
  return std::min<size_t>((size_t(machine.rowsMinusOne) + 1) * kColumns * 2, kVideoBytes);
}

int Utf8Length(char32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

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
  marginMode_ = marginsAllowed_ ? -1 : 0;
  cursorVisible_ = -1;
  cursorStyle_ = -1;
}

void ScreenRenderer::AllowMargins(bool wasOn) {
  marginsAllowed_ = true;
  if (wasOn) Invalidate();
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
  return SameLook(machine) &&
         std::memcmp(machine.video.data(), lastVideo_.data(), ScreenBytes(machine)) == 0 &&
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
  std::memcpy(lastVideo_.data(), machine.video.data(), ScreenBytes(machine));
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

Pen ScreenRenderer::BlankPen(uint32_t bg) const {
  Pen pen = penKnown_ ? pen_ : Pen{};
  pen.bg = bg;
  pen.flags &= uint8_t(~kSeenOnBlanks);
  return pen;
}

void ScreenRenderer::SetPen(std::string& out, const Pen& pen) {
  if (penKnown_ && pen == pen_) return;
  AppendSgrChange(out, pen_, penKnown_, pen, depth_);
  pen_ = pen;
  penKnown_ = true;
}

void ScreenRenderer::Write(std::string& out, int row, int column, char32_t ch) {
  AppendUtf8(out, ch);
  shown_[size_t(row) * kColumns + size_t(column)] = Cell{ch, pen_};
  // At the right margin, as at the screen's edge, the next character would wrap.
  const int edge = marginMode_ == 1 && column <= marginRight_ ? marginRight_ : columns_ - 1;
  if (++cursorColumn_ > edge) {
    cursorColumn_ = edge;
    pendingWrap_ = true;
  }
}

void ScreenRenderer::MoveTo(std::string& out, int row, int column) {
  const bool known = cursorRow_ >= 0 && cursorColumn_ >= 0;
  if (known && !pendingWrap_ && row == cursorRow_ && column == cursorColumn_) return;
  // The ways across, by their length: an absolute move, or a horizontal one and a vertical.
  enum class Across { Absolute, Forward, Rewrite, Backspaces, Back, FromStart, ToColumn };
  Across horizontal = Across::Absolute;
  int best = AbsoluteLength(row, column);
  const int dr = row - cursorRow_;
  // Relative moves stop at a margin of the scroll region, and a line feed on its bottom row
  // scrolls: only absolute moves cross one.
  const bool crosses = dr > 0 ? cursorRow_ <= regionBottom_ && row > regionBottom_
                              : cursorRow_ >= regionTop_ && row < regionTop_;
  // Where margins are on, a carriage return from the left margin on goes to the margin on
  // some terminals and to the first column on others: it is used from left of it alone. A
  // pending wrap there ends by an absolute move.
  const bool returns = marginMode_ != 1 || cursorColumn_ < marginLeft_;
  if (known && !crosses && !(pendingWrap_ && marginMode_ == 1)) {
    const int vertical = dr == 0 ? 0 : dr == 1 ? 1 : CsiLength(std::abs(dr));
    // A carriage return ends a pending wrap; only then do relative moves count from there.
    const int fromColumn = pendingWrap_ ? 0 : cursorColumn_;
    const int start = pendingWrap_ ? 1 : 0;
    const int dc = column - fromColumn;
    auto consider = [&](Across way, int length) {
      if (start + length + vertical < best) {
        best = start + length + vertical;
        horizontal = way;
      }
    };
    if (dc == 0) {
      consider(Across::Forward, 0);
    } else if (dc > 0 && !AcrossMargin(fromColumn, column)) {
      const int forward = CsiLength(dc);
      consider(Across::Forward, forward);
      if (dr == 0 && penKnown_ && !pendingWrap_) {
        // Rewriting the unchanged cells in between can be shorter than a move.
        int length = 0, c = fromColumn;
        for (; c < column && length < forward; ++c) {
          const Cell& cell = shown_[size_t(row) * kColumns + size_t(c)];
          if (!Draws(pen_, cell)) break;
          length += Utf8Length(cell.ch);
        }
        if (c == column && length < forward) consider(Across::Rewrite, length);
      }
    } else if (dc < 0) {
      if (!AcrossMargin(fromColumn, column)) {
        consider(-dc <= 3 ? Across::Backspaces : Across::Back, -dc <= 3 ? -dc : CsiLength(-dc));
      }
      if (!pendingWrap_ && returns && !AcrossMargin(0, column)) {
        consider(Across::FromStart, column == 0 ? 1 : 1 + CsiLength(column));
      }
    }
    if (!pendingWrap_ && dc != 0) consider(Across::ToColumn, CsiLength(column + 1));
  }
  if (horizontal == Across::Absolute) {
    AppendAbsolute(out, row, column);
  } else {
    // Horizontal first: a carriage return ends a pending wrap before the line feed.
    if (pendingWrap_) out += '\r';
    const int fromColumn = pendingWrap_ ? 0 : cursorColumn_;
    switch (horizontal) {
      case Across::Forward:
        if (column > fromColumn) AppendCsi(out, column - fromColumn, 'C');
        break;
      case Across::Rewrite:
        for (int c = fromColumn; c < column; ++c) {
          Cell& cell = shown_[size_t(row) * kColumns + size_t(c)];
          AppendUtf8(out, cell.ch);
          cell.pen = pen_;
        }
        break;
      case Across::Backspaces:
        out.append(size_t(fromColumn - column), '\b');
        break;
      case Across::Back:
        AppendCsi(out, fromColumn - column, 'D');
        break;
      case Across::FromStart:
        out += '\r';
        if (column > 0) AppendCsi(out, column, 'C');
        break;
      case Across::ToColumn:
        AppendCsi(out, column + 1, 'G');
        break;
      case Across::Absolute:
        break;
    }
    if (dr == 1) out += '\n';
    else if (dr > 1) AppendCsi(out, dr, 'B');
    else if (dr < 0) AppendCsi(out, -dr, 'A');
  }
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
  out += "\x1b[";
  if (top != 0 || bottom != rows_ - 1) {
    AppendNumber(out, top + 1);
    out += ';';
    AppendNumber(out, bottom + 1);
  }
  out += 'r';
  regionTop_ = top;
  regionBottom_ = bottom;
  // Setting the region puts the cursor home.
  cursorRow_ = cursorColumn_ = 0;
  pendingWrap_ = false;
}

void ScreenRenderer::SetMargins(std::string& out, int left, int right) {
  if (left < 0) {
    if (marginMode_ == 0) return;
    // Off, the margins are the whole width again; where the cursor stays is not certain.
    out += "\x1b[?69l";
    marginMode_ = 0;
    cursorRow_ = cursorColumn_ = -1;
    pendingWrap_ = false;
    return;
  }
  if (marginMode_ == 1 && left == marginLeft_ && right == marginRight_) return;
  if (marginMode_ != 1) out += "\x1b[?69h";
  out += "\x1b[";
  AppendNumber(out, left + 1);
  out += ';';
  AppendNumber(out, right + 1);
  out += 's';
  marginMode_ = 1;
  marginLeft_ = left;
  marginRight_ = right;
  // Setting the margins puts the cursor home on some terminals, not on all.
  cursorRow_ = cursorColumn_ = -1;
  pendingWrap_ = false;
}

bool ScreenRenderer::MarginsFor(const std::vector<Cell>& want, int top, int bottom, int& left,
                                int& right) const {
  // Whole rows unless told otherwise.
  auto wholeRows = [&] {
    left = 0;
    right = kColumns - 1;
    return false;
  };
  if (!marginsAllowed_) return wholeRows();
  // Margins already set serve again where nothing changes outside them: a band that goes on
  // scrolling keeps its margins without their being worked out anew.
  if (marginMode_ == 1 && OnlyBetween(want, top, bottom, marginLeft_, marginRight_)) {
    left = marginLeft_;
    right = marginRight_;
    return true;
  }
  // The columns where the band's rows change...
  left = kColumns;
  right = -1;
  for (int r = top; r <= bottom; ++r) {
    const Cell* w = &want[size_t(r) * kColumns];
    const Cell* s = &shown_[size_t(r) * kColumns];
    if (SameRow(w, s)) continue;
    for (int c = 0; c < left; ++c) {
      if (!Matches(w[c], s[c])) left = c;
    }
    for (int c = kColumns - 1; c > right; --c) {
      if (!Matches(w[c], s[c])) right = c;
    }
  }
  // ...and beside them the columns that are blank in one background all down the band,
  // which scroll for nothing: a window's text area keeps the same margins from one line to
  // the next however its lines begin and end.
  auto blankDown = [&](int c) {
    const uint32_t bg = shown_[size_t(top) * kColumns + size_t(c)].pen.bg;
    for (int r = top; r <= bottom; ++r) {
      for (const Cell* cell : {&want[size_t(r) * kColumns + size_t(c)],
                               &shown_[size_t(r) * kColumns + size_t(c)]}) {
        if (!IsBlank(*cell) || cell->pen.bg != bg) return false;
      }
    }
    return true;
  };
  if (right <= left) return wholeRows();
  while (left > 0 && blankDown(left - 1)) --left;
  while (right < kColumns - 1 && blankDown(right + 1)) ++right;
  return left > 0 || right < kColumns - 1;
}

bool ScreenRenderer::OnlyBetween(const std::vector<Cell>& want, int top, int bottom, int left,
                                 int right) const {
  for (int r = top; r <= bottom; ++r) {
    const Cell* w = &want[size_t(r) * kColumns];
    const Cell* s = &shown_[size_t(r) * kColumns];
    for (int c = 0; c < left; ++c) {
      if (!Matches(w[c], s[c])) return false;
    }
    for (int c = right + 1; c < kColumns; ++c) {
      if (!Matches(w[c], s[c])) return false;
    }
  }
  return true;
}

ScreenRenderer::Saved ScreenRenderer::Save(int row) const {
  Saved saved{pen_, penKnown_, cursorRow_, cursorColumn_, pendingWrap_, {}};
  std::copy_n(shown_.begin() + std::ptrdiff_t(size_t(row) * kColumns), kColumns,
              saved.cells.begin());
  return saved;
}

void ScreenRenderer::Restore(const Saved& saved, int row) {
  pen_ = saved.pen;
  penKnown_ = saved.penKnown;
  cursorRow_ = saved.cursorRow;
  cursorColumn_ = saved.cursorColumn;
  pendingWrap_ = saved.pendingWrap;
  std::copy(saved.cells.begin(), saved.cells.end(),
            shown_.begin() + std::ptrdiff_t(size_t(row) * kColumns));
}

template <class First, class Second>
void ScreenRenderer::SendShorter(std::string& out, int row, std::string (&trials)[2], First first,
                                 Second second) {
  const Saved before = Save(row);
  trials[0].clear();
  first(trials[0]);
  const Saved afterFirst = Save(row);
  Restore(before, row);
  trials[1].clear();
  second(trials[1]);
  if (trials[1].size() < trials[0].size()) {
    out += trials[1];
  } else {
    out += trials[0];
    Restore(afterFirst, row);
  }
}

int ScreenRenderer::DrawFrom(std::string& out, const Cell* want, int row, CellSet& todo, int c) {
  const Cell& cell = want[size_t(c)];
  const bool erases =
      !(pen_.flags & kSeenOnBlanks) && (backColourErase_ || pen_.bg == Pen::kDefault);
  if (cell.ch == U' ' && erases) {
    // A run of blanks of this background: erased in one go where enough of it changes; its
    // cells that show right already are left as they are.
    int end = c, changed = 0, lastChanged = c;
    while (end < kColumns && want[size_t(end)].ch == U' ' && Draws(pen_, want[size_t(end)])) {
      if (todo[size_t(end)]) {
        ++changed;
        lastChanged = end;
      }
      ++end;
    }
    const bool toLineEnd = end == kColumns && columns_ == kColumns && marginMode_ != 1;
    const int stop = toLineEnd ? kColumns : lastChanged + 1;
    // Not every terminal stops erasing at a margin: where margins are on, only between them.
    const bool fits = marginMode_ != 1 || (c >= marginLeft_ && stop - 1 <= marginRight_);
    if (fits && ((toLineEnd && changed >= kEraseLineFrom) || changed >= kEraseCharsFrom)) {
      MoveTo(out, row, c);
      if (toLineEnd) {
        out += "\x1b[K";
      } else {
        AppendCsi(out, stop - c, 'X');
      }
      for (int i = c; i < stop; ++i) {
        shown_[size_t(row) * kColumns + size_t(i)] = Cell{U' ', pen_};
        todo.reset(size_t(i));
      }
      return stop;
    }
  }
  MoveTo(out, row, c);
  Write(out, row, c, cell.ch);
  todo.reset(size_t(c));
  return c + 1;
}

Pen ScreenRenderer::PenFor(const Cell* want, const CellSet& todo, int c) const {
  const Cell& cell = want[size_t(c)];
  if (!IsBlank(cell)) return cell.pen;
  // Blanks take the pen of the text that follows them on their background, so that one
  // change serves both.
  for (int k = c + 1; k < kColumns; ++k) {
    if (!todo[size_t(k)]) continue;
    const Cell& next = want[size_t(k)];
    if (IsBlank(next)) {
      if (next.pen.bg != cell.pen.bg) break;
      continue;
    }
    if (Draws(next.pen, cell)) return next.pen;
    break;
  }
  return BlankPen(cell.pen.bg);
}

Pen ScreenRenderer::NextPen(const Cell* want, const CellSet& todo) const {
  // Of the pens the cells left need, the one that draws the most of them.
  std::array<Pen, kColumns> pens;
  size_t count = 0;
  for (int c = 0; c < kColumns; ++c) {
    if (!todo[size_t(c)]) continue;
    const Cell& cell = want[size_t(c)];
    // Neighbours mostly share a pen: each run of cells is looked at once.
    if (c > 0 && todo[size_t(c - 1)] && cell.pen == want[size_t(c - 1)].pen &&
        IsBlank(cell) == IsBlank(want[size_t(c - 1)])) {
      continue;
    }
    const Pen pen = IsBlank(cell) ? BlankPen(cell.pen.bg) : cell.pen;
    const auto end = pens.begin() + std::ptrdiff_t(count);
    if (std::find(pens.begin(), end, pen) == end) pens[count++] = pen;
  }
  if (count == 1) return pens[0];
  Pen best = pens[0];
  int bestDrawn = 0;
  for (size_t i = 0; i < count; ++i) {
    int drawn = 0;
    for (int c = 0; c < kColumns; ++c) drawn += todo[size_t(c)] && Draws(pens[i], want[size_t(c)]);
    if (drawn > bestDrawn) {
      best = pens[i];
      bestDrawn = drawn;
    }
  }
  return best;
}

void ScreenRenderer::DrawCells(std::string& out, const Cell* want, int row, CellSet todo,
                               bool byPen) {
  if (!byPen) {
    for (int c = 0; c < kColumns;) {
      if (!todo[size_t(c)]) {
        ++c;
        continue;
      }
      if (!penKnown_ || !Draws(pen_, want[size_t(c)])) SetPen(out, PenFor(want, todo, c));
      c = DrawFrom(out, want, row, todo, c);
    }
    return;
  }
  // Everything the pen of the moment draws, from the cursor on round the row; then the next
  // pen's cells.
  while (todo.any()) {
    bool drew = false;
    if (penKnown_) {
      const int start = cursorRow_ == row && cursorColumn_ >= 0 && !pendingWrap_
                            ? std::min(cursorColumn_, kColumns - 1) : 0;
      for (int i = 0; i < kColumns; ++i) {
        const int c = (start + i) % kColumns;
        if (todo[size_t(c)] && Draws(pen_, want[size_t(c)])) {
          DrawFrom(out, want, row, todo, c);
          drew = true;
        }
      }
    }
    if (!drew) SetPen(out, NextPen(want, todo));
  }
}

bool ScreenRenderer::OnePenDraws(const Cell* want, const CellSet& todo) {
  const Pen* pen = nullptr;
  for (int c = 0; c < kColumns && pen == nullptr; ++c) {
    if (todo[size_t(c)] && !IsBlank(want[size_t(c)])) pen = &want[size_t(c)].pen;
  }
  if (pen == nullptr) return false;
  for (int c = 0; c < kColumns; ++c) {
    if (todo[size_t(c)] && !Draws(*pen, want[size_t(c)])) return false;
  }
  return true;
}

void ScreenRenderer::DrawRow(std::string& out, const Cell* want, int row, bool full) {
  const Cell* shown = &shown_[size_t(row) * kColumns];
  CellSet todo;
  if (full || !SameRow(want, shown)) {
    for (int c = 0; c < kColumns; ++c) {
      if (full || !Matches(want[size_t(c)], shown[c])) todo.set(size_t(c));
    }
  }
  if (todo.any() && OnePenDraws(want, todo)) {
    // Left to right is then as short as one pen after another, which would only start from
    // the cursor instead and come round.
    DrawCells(out, want, row, todo, false);
  } else if (todo.any()) {
    // Drawn left to right, or one pen after another: whichever writes less.
    SendShorter(
        out, row, orders_, [&](std::string& bytes) { DrawCells(bytes, want, row, todo, false); },
        [&](std::string& bytes) { DrawCells(bytes, want, row, todo, true); });
  }
  if (full && columns_ > kColumns) {
    // Columns right of the screen are cleared once, so that nothing of the shell stays there.
    MoveTo(out, row, kColumns);
    SetPen(out, Pen{});
    out += "\x1b[K";
  }
}

bool ScreenRenderer::RowShows(const std::vector<Cell>& want, int wantRow, int shownRow) const {
  const Cell* w = &want[size_t(wantRow) * kColumns];
  const Cell* s = &shown_[size_t(shownRow) * kColumns];
  if (SameRow(w, s)) return true;
  for (int c = 0; c < kColumns; ++c) {
    if (!Matches(w[c], s[c])) return false;
  }
  return true;
}

void ScreenRenderer::ScrollWhereRowsMoved(std::string& out, const std::vector<Cell>& want,
                                          const RowChanges& rows, int visible,
                                          std::bitset<kMaxRows>& draw) {
  // The longest run of rows that the terminal shows one row off (a line inserted or deleted
  // in a window, a viewer scrolled by one): when it spares redrawing two rows or more, the
  // terminal scrolls that band itself and only the row that comes in is drawn.
  int bestDirection = 0, bestFrom = 0, bestTo = 0, bestGain = 1;
  std::bitset<kMaxRows> same;
  // A row that did not change shows what it showed, and a row found one off was made of what
  // the terminal shows there.
  for (int r = 0; r < visible; ++r) {
    same[size_t(r)] = !rows.changed[size_t(r)] || RowShows(want, r, r);
  }
  auto shows = [&](int r, int source) {
    return rows.movedFrom[size_t(r)] == source || RowShows(want, r, source);
  };
  for (int direction : {1, -1}) {
    // A run of moved rows, from its first to its last changed one.
    int runStart = -1, first = -1, last = -1, gain = 0;
    for (int r = 0; r <= visible; ++r) {
      int source = r + direction;
      if (r < visible && source >= 0 && source < visible && shows(r, source)) {
        if (runStart < 0) runStart = r;
        if (!same[size_t(r)]) {
          if (first < 0) first = r;
          last = r;
          ++gain;
        }
        continue;
      }
      // Rows at the run's far end that moved but show alike either way (blank lines) go into
      // the band where the row beyond them, which comes in, is to be drawn anyway.
      if (gain > 0 && direction > 0 && r < visible && !same[size_t(r)]) last = r - 1;
      if (gain > 0 && direction < 0 && runStart > 0 && !same[size_t(runStart - 1)]) first = runStart;
      // Such rows at its near end may go in or not: as the region set already has it, which
      // then needs no setting again.
      if (gain > 0 && direction > 0 && regionTop_ >= runStart && regionTop_ < first) {
        first = regionTop_;
      }
      if (gain > 0 && direction < 0 && regionBottom_ > last && regionBottom_ < r) last = regionBottom_;
      if (gain > bestGain) {
        bestDirection = direction;
        bestFrom = first;
        bestTo = last;
        bestGain = gain;
      }
      runStart = first = last = -1;
      gain = 0;
    }
  }
  // Rows that show alike need no drawing; nor, once scrolled, do the band's rows.
  draw &= ~same;
  if (bestDirection == 0) return;
  // The region (and the margins) stay set after the scroll: the next scroll of the same band
  // is then a line feed alone.
  const bool up = bestDirection > 0;
  const int top = up ? bestFrom : bestFrom - 1, bottom = up ? bestTo + 1 : bestTo;
  const int incoming = up ? bottom : top;
  int left, right;
  const bool between = MarginsFor(want, top, bottom, left, right);
  SetMargins(out, between ? left : -1, right);
  SetRegion(out, top, bottom);
  scrolled_ = true;
  // A line feed (a reverse index) keeps the cursor's column: on the row it scrolls from,
  // the cursor needs no move; between margins, it scrolls from a column between them.
  if (cursorRow_ != incoming || cursorColumn_ < 0 || pendingWrap_ ||
      (between && (cursorColumn_ < left || cursorColumn_ > right))) {
    MoveTo(out, incoming, left);
  }
  const size_t count = size_t(right - left + 1);
  auto at = [this, left](int row) {
    return shown_.begin() + std::ptrdiff_t(size_t(row) * kColumns + size_t(left));
  };
  if (up) {
    for (int r = top; r < bottom; ++r) std::copy_n(at(r + 1), count, at(r));
  } else {
    for (int r = bottom; r > top; --r) std::copy_n(at(r - 1), count, at(r));
  }
  ScrollIn(out, &want[size_t(incoming) * kColumns], incoming, left, right, up ? '\n' : 'M');
  for (int r = top; r <= bottom; ++r) draw.reset(size_t(r));
}

void ScreenRenderer::ScrollIn(std::string& out, const Cell* want, int incoming, int left,
                              int right, char scroll) {
  // The terminal blanks the row that comes in (between the margins) with the pen of that
  // moment, where it erases in the background colour; else, and right of the screen, where
  // no frame draws, it must be blanked in the terminal's own background.
  const bool anyBackground =
      backColourErase_ && (columns_ == kColumns || left > 0 || right < kColumns - 1);
  auto fills = [&](const Pen& pen) {
    return !(pen.flags & kSeenOnBlanks) && (anyBackground || pen.bg == Pen::kDefault);
  };
  // The pen already set costs nothing; a window over a background shows that background at
  // both ends of its rows, and blanked in it the row needs only the window drawn.
  std::array<Pen, 2> fill;
  size_t count = 0;
  if (penKnown_ && fills(pen_)) fill[count++] = pen_;
  const Cell& first = want[left];
  const Cell& last = want[right];
  if (anyBackground && IsBlank(first) && IsBlank(last) && first.pen.bg == last.pen.bg) {
    const Pen ends = BlankPen(first.pen.bg);
    if (count == 0 || !(ends == fill[0])) fill[count++] = ends;
  }
  if (count == 0) fill[count++] = BlankPen(anyBackground && penKnown_ ? pen_.bg : Pen::kDefault);
  // Of one background, both blank the row alike: the pen already set costs nothing.
  if (count == 2 && fill[0].bg == fill[1].bg) count = 1;
  // Which is cheaper shows only once the row is drawn on it: each is tried, and the row goes
  // out with the scroll.
  auto scrollWith = [&](std::string& bytes, const Pen& pen) {
    SetPen(bytes, pen);
    if (scroll == 'M') bytes += '\x1b';
    bytes += scroll;
    std::fill_n(shown_.begin() + std::ptrdiff_t(size_t(incoming) * kColumns + size_t(left)),
                right - left + 1, Cell{U' ', pen});
    DrawRow(bytes, want, incoming, false);
  };
  if (count == 1) return scrollWith(out, fill[0]);
  SendShorter(
      out, incoming, trials_, [&](std::string& bytes) { scrollWith(bytes, fill[0]); },
      [&](std::string& bytes) { scrollWith(bytes, fill[1]); });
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
    out += "\x1b[";
    AppendNumber(out, style);
    out += " q";
    cursorStyle_ = style;
  }
  MoveTo(out, machine.cursorRow, machine.cursorColumn);
  if (cursorVisible_ != 1) out += showCursor_;
  cursorVisible_ = 1;
}

const std::string& ScreenRenderer::Frame(const Machine& machine) {
  std::string& out = frame_;
  out.clear();
  scrolled_ = false;
  if (TooSmall(machine)) {
    int needRows = int(machine.rowsMinusOne) + 1;
    if (!noticeShown_ || noticeRows_ != needRows) {
      Invalidate();
      out = "\x1b[m";
      SetMargins(out, -1, 0);
      SetRegion(out, 0, rows_ - 1);
      out += "\x1b[2J";
      std::vector<std::string> lines = NoticeLines(needRows, rows_, columns_);
      for (size_t i = 0; i < lines.size(); ++i) {
        AppendAbsolute(out, int(i), 0);
        out += lines[i];
      }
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
  if (marginMode_ < 0) SetMargins(out, -1, 0);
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
      // An unchanged row still holds the cells it was last given: what the terminal shows
      // there now, unless a scroll moves it.
      draw[size_t(row)] = true;
    }
  }
  if (mayScroll) ScrollWhereRowsMoved(out, want, rows, visible, draw);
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
  SetMargins(out, -1, 0);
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
      if (first > 0) AppendCsi(out, first, 'C');
      Pen pen;  // reset at the start of the line
      for (int c = first; c <= last; ++c) {
        // A blank between two drawn cells is nothing, as the rest of the line is.
        Cell cell = blank(r, c) ? Cell{} : StoredCell(machine, r, c);
        AppendSgrChange(out, pen, true, cell.pen, depth_);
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
  std::string out = marginsAllowed_ ? "\x1b[?69l\x1b[r\x1b[m" : "\x1b[r\x1b[m";
  if (cursorShapes_) out += "\x1b[0 q";
  out += showCursor_;
  if (row < rows_) {
    AppendAbsolute(out, std::max(row, 0), 0);
  } else {
    AppendAbsolute(out, rows_ - 1, 0);
    out += "\r\n";
  }
  return out;
}

}  // namespace pc
