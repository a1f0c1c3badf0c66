// Pick lists: a caller's list of text lines, kept in sorted order and shown in a window, with
// a highlight bar moved by keys, mouse and type-ahead search, marks, and a chosen line. A
// caller may keep the list and the bar's place between runs, so the user can choose one line
// after another.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/console/boxes.h"

namespace kx {

constexpr size_t kPickTextMax = 80;
constexpr size_t kPickHelpMax = 255;
// Heap cost of one line, and the free memory a new line must leave above it.
constexpr uint32_t kPickItemBytes = 90;
constexpr uint32_t kPickItemReserve = 17090;
// The line count is a 16-bit number: a list holds at most this many lines.
constexpr uint16_t kPickMaxItems = 65535;

struct PickItem {
  uint8_t marked = 0;  // 1 when marked
  std::string text;    // at most kPickTextMax characters
  uint32_t tag = 0;    // the caller's own number for the line, kept with it through the sorting
};

using PickAction = std::function<void(uint16_t line)>;

struct PickList {
  PickAction onMarkChange;                  // a line's mark changed
  PickAction onChoose;                      // Enter or a click, in place of closing
  std::array<PickAction, 9> onFunctionKey;  // F2 to F10, with the bar's line
  char markerChar = ' ';                    // frame line above and below when nothing to scroll to
  uint8_t foreground = 0, background = 0;
  bool freeOnExit = true;
  SavedScreen savedScreen;
  std::string helpFile, helpTopic;
  bool memoryNoticeShown = false;
  uint8_t maxWidth = 0;  // the longest line: the window's inner width
  uint16_t savedTop = 1, savedRow = 1;
  uint16_t top = 1;    // line shown in the window's first row
  uint16_t row = 1;    // window row of the bar, from 1
  uint16_t chosen = 0; // the last run's line, 0 for none
  uint16_t column = 0, firstRow = 0;  // screen cell of the first text cell
  uint16_t height = 0;
  uint16_t count = 0;
  uint16_t savedCursor = 0;
  std::string search;

  // The lines. Lines 1..sortedCount are in order; lines added since wait at the end until the
  // list is next looked at, and are then merged in.
  std::vector<PickItem> items;
  size_t sortedCount = 0;
};

// The characters drawn above and below the list when it can scroll that way.
extern char PickUpMarker;    // 30
extern char PickDownMarker;  // 31

// Two lists of the module's own, for callers that keep none.
extern std::array<PickList, 2> ModulePickLists;

// Start-up: the markers' defaults, and the module's own lists set up empty.
void InitPickLists();

// Clears the record: no actions, no lines, position 1, colours from ListText. Lines that the
// record still holds are not given back to the heap (see FreePickList).
void InitPickList(PickList& list);
// Adds a line in sorted order, with the caller's `tag`; false when the heap (or the line
// count) cannot take it, after a one-time notice.
bool AddPickItem(PickList& list, const std::string& text, uint32_t tag = 0);
// Room for `count` more lines, so that adding that many moves none of those held.
void ReservePickItems(PickList& list, size_t count);
// Keeps the lines and the bar's place after a run.
void KeepPickList(PickList& list);
void SetPickColours(PickList& list, int foreground, int background);
// Shows the list with its window's top-left corner at (column, row) and `height` text rows,
// and returns the chosen line's text, empty for none. frameType 0 single, 1 double, 2 none.
std::string RunPickList(PickList& list, int column, int row, int height, int frameType,
                        int shadow, const std::string& helpFile, const std::string& helpTopic);
// Gives every line back to the heap, then InitPickList.
void FreePickList(PickList& list);

// Line `line` (from 1) in sorted order; nullptr outside 1..count.
PickItem* PickLine(PickList& list, uint16_t line);

}  // namespace kx
