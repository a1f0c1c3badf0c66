// The video memory as terminal output: each frame is the difference to the frame sent before,
// with the cheapest cursor moves (relative, absolute, or rewriting a few unchanged cells) and
// only the SGR changes needed. Also draws the mouse pointer, the cursor's shape and position,
// and, while the terminal is smaller than the machine's screen, a notice in its place.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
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
  // The terminal has said that it takes left and right margins (DECLRMM): a band that scrolls
  // inside a window is then scrolled between the window's sides, which stay as they are.
  // `wasOn`: the terminal had the mode on already, so frames before may have shown wrong.
  void AllowMargins(bool wasOn);

  // The bytes that bring the terminal to the machine's screen (empty when nothing changed),
  // good until the next frame.
  const std::string& Frame(const Machine& machine);

  // A scroll region (and margins) are left set between frames, so that a band that keeps
  // scrolling costs a line feed a row; a program stopped or killed outright (SIGSTOP, SIGKILL)
  // would leave the shell scrolling inside that band. Once the screen is still, Settle gives
  // back the whole screen to scroll, with the cursor where it was (empty when nothing is kept).
  bool RegionKept() const {
    return marginMode_ == 1 || (regionTop_ >= 0 && !(regionTop_ == 0 && regionBottom_ == rows_ - 1));
  }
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
  static_assert(std::has_unique_object_representations_v<Cell>, "cells compare as bytes");
  // Row `a` holds the same cells as row `b`, byte for byte.
  static bool SameRow(const Cell* a, const Cell* b) {
    return std::memcmp(a, b, sizeof(Cell) * kColumns) == 0;
  }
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
  using CellSet = std::bitset<kColumns>;
  // A blank shows only its background: its foreground and boldness cannot be seen.
  static constexpr uint8_t kSeenOnBlanks = Pen::kUnderline | Pen::kReverse;
  static bool IsBlank(const Cell& cell) {
    return (cell.ch == U' ' || cell.ch == U'\u00A0') && !(cell.pen.flags & kSeenOnBlanks);
  }
  // Writing the glyph of `want` in `pen` shows `want`.
  static bool Draws(const Pen& pen, const Cell& want) {
    if (!IsBlank(want)) return pen == want.pen;
    return pen.bg == want.pen.bg && !(pen.flags & kSeenOnBlanks);
  }
  // The terminal's `shown` cell looks as `want` does.
  static bool Matches(const Cell& want, const Cell& shown) {
    // Most cells compared are the same byte for byte.
    if (std::memcmp(&want, &shown, sizeof(Cell)) == 0) return true;
    return want.ch == shown.ch && Draws(shown.pen, want);
  }
  // The pen of the moment made to draw blanks of background `bg`.
  Pen BlankPen(uint32_t bg) const;
  void MoveTo(std::string& out, int row, int column);
  // Sets the scroll region to rows top..bottom (0-based) unless it is that already.
  void SetRegion(std::string& out, int top, int bottom);
  // Left and right margins at columns left..right, or none (left < 0), unless so already.
  void SetMargins(std::string& out, int left, int right);
  // Where the margins are on, the terminals that have them differ at their edges (whether
  // writing wraps there, whether a carriage return or a relative move stops there): nothing
  // drawn relies on that. The path from column `a` to `b` passes a margin.
  bool AcrossMargin(int a, int b) const {
    if (marginMode_ != 1) return false;
    auto inside = [this](int c) { return c >= marginLeft_ && c <= marginRight_; };
    return inside(a) != inside(b) || (a < marginLeft_) != (b < marginLeft_);
  }
  // The columns of the band top..bottom that a scroll of it by one changes, between margins
  // where the terminal has them; false (left..right the whole row) to scroll whole rows.
  bool MarginsFor(const std::vector<Cell>& want, int top, int bottom, int& left, int& right) const;
  // The band's rows change between columns left and right alone.
  bool OnlyBetween(const std::vector<Cell>& want, int top, int bottom, int left, int right) const;
  // The pen of the first text among the cells to draw draws them all: a line of text in one
  // colour on its background.
  static bool OnePenDraws(const Cell* want, const CellSet& todo);
  void SetPen(std::string& out, const Pen& pen);
  // Writes `ch` in the pen of the moment at the cursor, which is at row, column.
  void Write(std::string& out, int row, int column, char32_t ch);
  // What drawing a row changes: kept to try one way of drawing it and then another.
  struct Saved {
    Pen pen;
    bool penKnown;
    int cursorRow, cursorColumn;
    bool pendingWrap;
    std::array<Cell, kColumns> cells;
  };
  Saved Save(int row) const;
  void Restore(const Saved& saved, int row);
  // Draws row `row` one way and then the other, each from the same state into its own of
  // `trials`, and sends the shorter, with the state it leaves.
  template <class First, class Second>
  void SendShorter(std::string& out, int row, std::string (&trials)[2], First first,
                   Second second);
  // `want`: the row's kColumns cells. Draws those that differ from what the terminal shows
  // (all of them when `full`), left to right or one pen after another, whichever is shorter.
  void DrawRow(std::string& out, const Cell* want, int row, bool full);
  // Draws the cells of `todo`, left to right or one pen after another.
  void DrawCells(std::string& out, const Cell* want, int row, CellSet todo, bool byPen);
  // Draws cell `c` in the pen of the moment, or erases the run of blanks it starts; takes
  // what it drew out of `todo` and gives the column after it.
  int DrawFrom(std::string& out, const Cell* want, int row, CellSet& todo, int c);
  // The pen to draw cell `c` in, left to right.
  Pen PenFor(const Cell* want, const CellSet& todo, int c) const;
  // The pen to draw the most of the cells of `todo` in.
  Pen NextPen(const Cell* want, const CellSet& todo) const;
  void DrawCursor(std::string& out, const Machine& machine, int visibleRows);
  // Row `wantRow` of the wanted cells (visible rows x kColumns) is what the terminal shows on
  // row `shownRow`.
  bool RowShows(const std::vector<Cell>& want, int wantRow, int shownRow) const;
  // Lets the terminal scroll a band of rows that moved by one, and takes the move into shown_;
  // the rows that then show what they should are taken out of `draw`.
  void ScrollWhereRowsMoved(std::string& out, const std::vector<Cell>& want,
                            const RowChanges& rows, int visible, std::bitset<kMaxRows>& draw);
  // Scrolls the region by one (`scroll`: '\n' up, 'M' down), which brings in row `incoming`
  // blank between columns left..right, and draws that row's wanted cells `want` on it. The terminal blanks it in the pen
  // of that moment: of the pens that may, the one that makes the row cheapest to draw.
  void ScrollIn(std::string& out, const Cell* want, int incoming, int left, int right,
                char scroll);

  ColourDepth depth_ = ColourDepth::Sixteen;
  bool backColourErase_ = false;
  bool scrollRegion_ = true;
  bool marginsAllowed_ = false;  // the terminal answered that it takes left and right margins
  bool cursorShapes_ = false;
  std::string hideCursor_ = "\x1b[?25l", showCursor_ = "\x1b[?25h";
  int rows_ = 25, columns_ = 80;

  // What the terminal shows now.
  bool repaint_ = true;       // the next frame draws every cell
  bool noticeShown_ = false;  // the terminal shows the too-small notice
  int noticeRows_ = 0;        // the machine rows that notice asks for
  std::vector<Cell> shown_;   // kColumns x rows_ cells
  // The cells the machine's screen showed, rows x kColumns: each frame makes its changed rows
  // afresh and keeps the others, which have not changed since.
  std::vector<Cell> want_;
  std::string frame_;  // the frame's bytes: kept for their room
  std::string orders_[2], trials_[2];  // a row drawn each way, scrolls tried: kept for their room
  Pen pen_;
  bool penKnown_ = false;
  int cursorRow_ = -1, cursorColumn_ = -1;  // -1: unknown
  bool pendingWrap_ = false;  // the last column was written: only CR and absolute moves
  // The terminal's scroll region (rows, 0-based, inclusive), kept set between frames so that
  // the next scroll of the same band costs a line feed; top -1: not known, reset it first.
  int regionTop_ = -1, regionBottom_ = -1;
  // The margin mode: -1 not known, 0 off (whole rows scroll), 1 on between these columns.
  int marginMode_ = 0;
  int marginLeft_ = 0, marginRight_ = 0;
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
