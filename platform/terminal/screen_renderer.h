// The video memory as terminal output: each frame is the difference to the frame sent before,
// with the cheapest cursor moves (relative, absolute, or rewriting a few unchanged cells) and
// only the SGR changes needed. Also draws the mouse pointer, the cursor's shape and position,
// and, while the terminal is smaller than the machine's screen, a notice in its place.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/terminal/colour_map.h"
#include "platform/terminal/terminal_caps.h"

namespace pc {

class ScreenRenderer {
 public:
  void Configure(const TerminalCaps& caps);
  // The terminal's size; the next frame repaints everything.
  void Resize(int rows, int columns);
  // The terminal's contents are unknown (after a suspend): the next frame repaints everything.
  void Invalidate();

  // The bytes that bring the terminal to the machine's screen (empty when nothing changed).
  std::string Frame(const Machine& machine);

  // A scroll region is left set between frames, so that a band that keeps scrolling costs a
  // line feed a row; a program stopped or killed outright (SIGSTOP, SIGKILL) would leave the
  // shell scrolling inside that band. Once the screen is still, Settle gives back the whole
  // screen to scroll, with the cursor where it was (empty when nothing is kept).
  bool RegionKept() const { return regionTop_ >= 0 && !(regionTop_ == 0 && regionBottom_ == rows_ - 1); }
  std::string Settle();
  // The last frame scrolled a band of rows.
  bool Scrolled() const { return scrolled_; }

  // The bytes that end full-screen output: whole-screen scrolling, pen reset, cursor shown
  // with the terminal's own shape, and the cursor at the start of row `row` (0-based), where
  // the shell takes over.
  std::string Leave(int row) const;

  // What the machine's screen shows beyond a cleared one (blanks in `clearedAttribute`), as a
  // block for the terminal's normal screen once the program has left the alternate one: from
  // the line after the cursor's, its rows from the first that holds anything to the last, each
  // cell at its column in its colours and the rest of the line in the terminal's own; the
  // cursor ends at the start of the line below, pen reset. Empty when nothing is left.
  std::string ClosingBlock(const Machine& machine, uint8_t clearedAttribute) const;

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Rows of the machine that the terminal shows.
  int VisibleRows(const Machine& machine) const;
  // The terminal cannot show the whole screen of `machine` (80 columns by its rows): the
  // frame is the notice instead, and the host holds the program until it can.
  bool TooSmall(const Machine& machine) const;
  // The notice for a terminal of `rows` x `columns` that must show `needRows` rows, wrapped
  // at word ends to its width and cut to its height.
  static std::vector<std::string> NoticeLines(int needRows, int rows, int columns);

 private:
  struct Cell {
    char32_t ch = U' ';
    Pen pen;
    bool operator==(const Cell&) const = default;
  };
  Cell CellAt(const Machine& machine, int row, int column) const;
  // The cell as the video memory holds it, without the mouse pointer, with pens made afresh.
  Cell StoredCell(const Machine& machine, int row, int column) const;
  // True when everything but the video memory and the cursor is as the last frame showed it
  // (palette, glyphs, pointer, rows), and nothing forces a repaint.
  bool SameLook(const Machine& machine) const;
  // True when nothing the frame shows has changed since the last frame.
  bool Unchanged(const Machine& machine) const;
  void Remember(const Machine& machine);
  // The visible rows that can show something new: those whose video memory changed when the
  // look is the same (and the pointer's row), else every one. Of a changed row that holds
  // what the row above or below it held (a line moved), that row.
  struct RowChanges {
    std::bitset<kMaxRows> changed;
    std::array<int8_t, kMaxRows> movedFrom;  // -1: none
  };
  RowChanges ChangedRows(const Machine& machine, int visible) const;
  void MoveTo(std::string& out, int row, int column);
  // Sets the scroll region to rows top..bottom (0-based) unless it is that already.
  void SetRegion(std::string& out, int top, int bottom);
  void Put(std::string& out, const Cell& cell);
  void SetPen(std::string& out, const Pen& pen);
  // `want`: the row's kColumns cells.
  void DrawRow(std::string& out, const Cell* want, int row, bool full);
  void DrawCursor(std::string& out, const Machine& machine, int visibleRows);
  // Row `wantRow` of the wanted cells (visible rows x kColumns) is what the terminal shows on
  // row `shownRow`.
  bool RowShows(const std::vector<Cell>& want, int wantRow, int shownRow) const;
  // Lets the terminal scroll a band of rows that moved by one, and takes the move into shown_.
  void ScrollWhereRowsMoved(std::string& out, const std::vector<Cell>& want, int visible);
  // The pen to scroll in, which the terminal blanks the row that comes in (whose wanted cells
  // are `want`) with.
  Pen BlankPenFor(const Cell* want) const;

  ColourDepth depth_ = ColourDepth::Sixteen;
  bool backColourErase_ = false;
  bool scrollRegion_ = true;
  bool cursorShapes_ = false;
  std::string hideCursor_ = "\x1b[?25l", showCursor_ = "\x1b[?25h";
  int rows_ = 25, columns_ = 80;

  // What the terminal shows now.
  bool repaint_ = true;       // the next frame draws every cell
  bool noticeShown_ = false;  // the terminal shows the too-small notice
  int noticeRows_ = 0;        // the machine rows that notice asks for
  std::vector<Cell> shown_;   // kColumns x rows_ cells
  std::vector<Cell> want_;    // the frame's wanted cells, kept for the next frame's use
  Pen pen_;
  bool penKnown_ = false;
  int cursorRow_ = -1, cursorColumn_ = -1;  // -1: unknown
  bool pendingWrap_ = false;  // the last column was written: only CR and absolute moves
  // The terminal's scroll region (rows, 0-based, inclusive), kept set between frames so that
  // the next scroll of the same band costs a line feed; top -1: not known, reset it first.
  int regionTop_ = -1, regionBottom_ = -1;
  bool scrolled_ = false;     // the last frame scrolled a band
  int cursorVisible_ = -1;    // -1 unknown, 0 hidden, 1 shown
  int cursorStyle_ = -1;      // DECSCUSR style sent, -1 none

  // The machine state the last frame showed, to skip an unchanged frame at once, and the pens
  // of the 256 attributes for its palette.
  std::array<uint8_t, kVideoBytes> lastVideo_{};
  std::array<uint8_t, 64 * 3> lastPalette_{};
  std::bitset<256> lastGlyphs_;
  std::array<char32_t, 256> lastStandIns_{};
  uint16_t lastCursorShape_ = 0, lastCrtPort_ = 0;
  uint8_t lastCursorRow_ = 0, lastCursorColumn_ = 0, lastRowsMinusOne_ = 0;
  int16_t lastMouseX_ = 0, lastMouseY_ = 0;
  bool lastPointerShown_ = false;
  bool pensValid_ = false;
  std::array<Pen, 256> pens_{};
  std::bitset<256> invisible_;
};

}  // namespace pc
