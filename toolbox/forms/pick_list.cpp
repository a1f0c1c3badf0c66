#include "toolbox/forms/pick_list.h"

#include <algorithm>

#include "platform/machine.h"
#include "toolbox/console/beep_delay.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/console/strings.h"
#include "toolbox/input/window_event_wait.h"

namespace kx {

char PickUpMarker = char(30);
char PickDownMarker = char(31);
std::array<PickList, 2> ModulePickLists;

namespace {

// The wait's answer acts on the list by its byte alone: characters with the value of a key's
// scan code act alike. Only Alt+A and Alt+N look at the extended flag too.
constexpr uint8_t kAltA = pc::LetterKeyScanCode('A'), kAltN = pc::LetterKeyScanCode('N');

bool TextLess(const std::string& a, const std::string& b) {
  // Byte by byte as unsigned characters (as the string's own comparison goes); a text that
  // starts a longer one sorts first.
  return a.compare(b) < 0;
}

// Brings the lines added since the list was last looked at into order. Each new line goes
// where a walk from the first line would put it: before every line it is smaller than, and
// after the first of the lines it equals. New lines are all unmarked, so those with the same
// text are interchangeable.
void Settle(PickList& list) {
  auto& items = list.items;
  if (list.sortedCount == items.size()) return;
  auto middle = items.begin() + ptrdiff_t(list.sortedCount);
  std::stable_sort(middle, items.end(),
                   [](const PickItem& a, const PickItem& b) { return TextLess(a.text, b.text); });
  // Lines all new are in order now: nothing to merge them with.
  if (list.sortedCount == 0) {
    list.sortedCount = items.size();
    return;
  }
  std::vector<PickItem> merged;
  merged.reserve(items.size());
  size_t old = 0, added = list.sortedCount;
  const size_t oldEnd = list.sortedCount, addedEnd = items.size();
  while (old < oldEnd || added < addedEnd) {
    if (added == addedEnd) {
      merged.push_back(std::move(items[old++]));
    } else if (old == oldEnd || TextLess(items[added].text, items[old].text)) {
      merged.push_back(std::move(items[added++]));
    } else if (TextLess(items[old].text, items[added].text)) {
      merged.push_back(std::move(items[old++]));
    } else {
      // Equal texts: the first old line, then every new one of this text, then the rest.
      const std::string text = items[old].text;
      merged.push_back(std::move(items[old++]));
      while (added < addedEnd && items[added].text == text) merged.push_back(std::move(items[added++]));
    }
  }
  items = std::move(merged);
  list.sortedCount = items.size();
}

// ---- Layout and drawing of one run ----

int BarLine(const PickList& list) { return list.top + list.row - 1; }

void DrawLine(const PickList& list, int windowRow, bool bar) {
  const int line = list.top + windowRow - 1;
  std::string cells(list.maxWidth, ' ');
  if (line <= list.count) {
    const PickItem& item = list.items[size_t(line - 1)];
    std::copy_n(item.text.begin(), std::min(item.text.size(), cells.size()), cells.begin());
    if (item.marked && !cells.empty()) cells[0] = '*';
  }
  const ColourPair colours = bar ? ListBar : ColourPair{list.foreground, list.background};
  WriteAt(list.column, list.firstRow + windowRow - 1, cells, colours.fg, colours.bg);
}

void DrawPage(const PickList& list) {
  for (int r = 1; r <= list.height; ++r) DrawLine(list, r, false);
}

void DrawBarAndMarkers(const PickList& list) {
  DrawLine(list, list.row, true);
  const bool above = list.top > 1;
  const bool below = int(list.count) - int(list.height) >= int(list.top);
  if (list.firstRow > 1) {
    WriteAt(list.column, list.firstRow - 1, std::string(1, above ? PickUpMarker : list.markerChar),
            list.foreground, list.background);
  }
  if (list.firstRow + list.height <= ScreenRows()) {
    WriteAt(list.column, list.firstRow + list.height,
            std::string(1, below ? PickDownMarker : list.markerChar), list.foreground,
            list.background);
  }
}

// ---- Moving the bar. Each computes where the bar ends; the caller draws. ----

void StepDown(PickList& list) {
  if (BarLine(list) >= list.count) return;
  if (list.row < list.height) {
    ++list.row;
  } else {
    list.top = uint16_t(std::min<int>(list.top + 1, list.count - list.height + 1));
  }
}

void StepUp(PickList& list) {
  if (BarLine(list) <= 1) return;
  if (list.row > 1) {
    --list.row;
  } else {
    list.top = uint16_t(std::max(list.top - 1, 1));
  }
}

// Where Home and then Down until line `line` leave the bar.
void PlaceOnLine(PickList& list, int line) {
  line = std::clamp(line, 1, std::max<int>(list.count, 1));
  if (line <= list.height) {
    list.top = 1;
    list.row = uint16_t(line);
  } else {
    list.top = uint16_t(line - list.height + 1);
    list.row = list.height;
  }
}

// Moves the bar by one of the movement keys; the page is redrawn when it scrolled.
void Move(PickList& list, uint8_t key) {
  const uint16_t topBefore = list.top;
  DrawLine(list, list.row, false);
  switch (key) {
    case pc::scan::Home: PlaceOnLine(list, 1); break;
    case pc::scan::End: PlaceOnLine(list, list.count); break;
    case pc::scan::Down: StepDown(list); break;
    case pc::scan::Up: StepUp(list); break;
    case pc::scan::PgDn:
      for (int i = 1; i < list.height; ++i) StepDown(list);
      break;
    case pc::scan::PgUp:
      for (int i = 1; i < list.height; ++i) StepUp(list);
      break;
    default: break;
  }
  if (list.top != topBefore || key == pc::scan::Home) DrawPage(list);
}

void GoHome(PickList& list) {
  PlaceOnLine(list, 1);
  DrawPage(list);
}

// The search key of a line: upper case, leading blanks left out, cut to `length`.
bool KeyMatches(const std::string& text, const std::string& search) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return search.empty();
  if (text.size() - start < search.size()) return false;
  return UpperCase(text.substr(start, search.size())) == search;
}

int FindLine(PickList& list, const std::string& search) {
  for (size_t i = 0; i < list.items.size(); ++i) {
    if (KeyMatches(list.items[i].text, search)) return int(i + 1);
  }
  return 0;
}

void TypeAhead(PickList& list, uint8_t c) {
  if (list.count <= 1) return;
  const std::string letter = UpperCase(std::string(1, char(c)));
  list.search = (list.search + letter).substr(0, kPickTextMax);
  int found = FindLine(list, list.search);
  if (found == 0) {
    list.search = letter;
    found = FindLine(list, list.search);
  }
  if (found == 0) {
    list.search.clear();
    return;
  }
  DrawLine(list, list.row, false);
  PlaceOnLine(list, found);
  DrawPage(list);
}

void SetMarks(PickList& list, uint8_t mark) {
  for (size_t i = 0; i < list.items.size(); ++i) {
    if (list.items[i].marked == mark) continue;
    list.items[i].marked = mark;
    if (list.onMarkChange) list.onMarkChange(uint16_t(i + 1));
  }
  GoHome(list);
}

void Layout(PickList& list, int column, int row, int height, int frameType, int shadow) {
  SaveScreen(list.savedScreen);
  uint8_t widest = 0;
  for (const PickItem& item : list.items) widest = std::max(widest, uint8_t(item.text.size()));
  list.maxWidth = widest;
  const int rows = ScreenRows();
  const bool framed = frameType != kBlankFrame;
  list.markerChar = frameType == kSingleFrame ? char(196) : frameType == kDoubleFrame ? char(205) : ' ';
  // The frame needs a column and a row on each side; the area keeps on the screen.
  const int border = framed ? 1 : 0;
  list.maxWidth = uint8_t(std::min<int>(list.maxWidth, pc::kColumns - 2 * border));
  int h = std::clamp(height, 1, rows - 2 * border);
  int x = column + border, y = row + border;
  x = std::clamp(x, 1 + border, pc::kColumns - border - list.maxWidth + 1);
  y = std::clamp(y, 1 + border, rows - border - h + 1);
  list.column = uint16_t(x);
  list.firstRow = uint16_t(y);
  list.height = uint16_t(h);
  if (framed) {
    DrawFrame(x - 1, y - 1, x + list.maxWidth, y + h, list.foreground, list.background, frameType,
              shadow);
  } else {
    DrawFrame(x, y, x + list.maxWidth - 1, y + h - 1, list.foreground, list.background,
              kBlankFrame, shadow);
  }
}

// A caller's action may have added lines or freed the list: take in what it did. False when
// nothing is left to show.
bool AfterCallerAction(PickList& list) {
  Settle(list);
  if (list.count == 0) return false;
  if (BarLine(list) > list.count) {
    PlaceOnLine(list, list.count);
    DrawPage(list);
  }
  return true;
}

}  // namespace

void InitPickLists() {
  PickUpMarker = char(30);
  PickDownMarker = char(31);
  for (PickList& list : ModulePickLists) InitPickList(list);
}

void InitPickList(PickList& list) {
  list.onMarkChange = nullptr;
  list.onChoose = nullptr;
  for (auto& action : list.onFunctionKey) action = nullptr;
  list.markerChar = ' ';
  list.foreground = ListText.fg;
  list.background = ListText.bg;
  list.freeOnExit = true;
  list.helpFile.clear();
  list.helpTopic.clear();
  list.memoryNoticeShown = false;
  list.maxWidth = 0;
  list.savedTop = list.savedRow = list.top = list.row = 1;
  list.chosen = list.column = list.firstRow = list.height = list.count = list.savedCursor = 0;
  list.search.clear();
  list.items.clear();
  list.sortedCount = 0;
}

bool AddPickItem(PickList& list, const std::string& text, uint32_t tag) {
  auto& machine = pc::TheMachine();
  // A full line count is handled as a full heap: the list shows what it has.
  if (list.count >= kPickMaxItems || machine.MaxAvail() <= kPickItemReserve ||
      !machine.Allocate(kPickItemBytes)) {
    if (!list.memoryNoticeShown) {
      list.memoryNoticeShown = true;
      ShowPopup(10, 5, ErrorBox.fg, ErrorBox.bg, " Memory Error ",
                std::string(1, kLineBreak) + " Not enough memory to load complete list! " +
                    std::string(1, kLineBreak),
                " Press Any Key ", kSingleFrame, 1, true);
    }
    return false;
  }
  ++list.count;
  list.items.push_back({0, text.substr(0, kPickTextMax), tag});
  return true;
}

void ReservePickItems(PickList& list, size_t count) {
  list.items.reserve(list.items.size() + std::min<size_t>(count, kPickMaxItems - list.count));
}

void KeepPickList(PickList& list) { list.freeOnExit = false; }

void SetPickColours(PickList& list, int foreground, int background) {
  list.foreground = uint8_t(foreground);
  list.background = uint8_t(background);
}

PickItem* PickLine(PickList& list, uint16_t line) {
  Settle(list);
  if (line < 1 || line > list.items.size()) return nullptr;
  return &list.items[line - 1];
}

void FreePickList(PickList& list) {
  pc::TheMachine().Free(uint32_t(list.items.size()) * kPickItemBytes);
  InitPickList(list);
}

std::string RunPickList(PickList& list, int column, int row, int height, int frameType,
                        int shadow, const std::string& helpFile, const std::string& helpTopic) {
  if (list.count == 0) {
    Beep();  // the console bell
    return {};
  }
  Settle(list);
  list.helpFile = helpFile.substr(0, kPickHelpMax);
  list.helpTopic = helpTopic.substr(0, kPickHelpMax);
  Layout(list, column, row, height, frameType, shadow);

  list.savedCursor = GetCursorShape();
  HideCursor();
  PlaceOnLine(list, 1);
  if (!list.freeOnExit) {
    // Back to where the bar stood when the list last closed, as far as this window allows.
    const int line = std::min<int>(list.savedTop + list.savedRow - 1, list.count);
    int top = std::min<int>(list.savedTop, line);
    top = std::max(top, line - list.height + 1);
    list.top = uint16_t(std::max(top, 1));
    list.row = uint16_t(line - list.top + 1);
  }
  DrawPage(list);
  list.search.clear();

  const int x1 = list.column - 1, y1 = list.firstRow - 1;
  const int x2 = list.column + list.maxWidth, y2 = list.firstRow + list.height;
  bool open = true;
  while (open) {
    DrawBarAndMarkers(list);
    int16_t clickCol = 0, clickRow = 0;
    bool extended = false;
    const uint8_t c = WaitWindowEventChar(true, true, true, x1, y1, x2, y2, clickCol, clickRow,
                                          false, true, extended);
    list.chosen = uint16_t(BarLine(list));
    bool choose = false;
    switch (c) {
      case pc::ch::Tab:
      case pc::ch::Esc:
      case kRightButtonCode:
        list.chosen = 0;
        open = false;
        break;
      case pc::ch::Enter:
        choose = true;
        break;
      case kLeftButtonCode: {
        // A click on an empty row below the last line chooses nothing.
        const int line = clickRow - list.firstRow + list.top;
        if (clickRow >= list.firstRow && clickRow < list.firstRow + list.height &&
            line <= list.count) {
          list.chosen = uint16_t(line);
          choose = true;
        }
        break;
      }
      case ' ': {
        PickItem& item = list.items[list.chosen - 1];
        item.marked = item.marked ? 0 : 1;
        if (list.onMarkChange) list.onMarkChange(list.chosen);
        break;
      }
      case pc::scan::F1:
        if (!list.helpFile.empty()) ShowHelpThroughHook(list.helpFile, list.helpTopic);
        break;
      case pc::scan::Home:
      case pc::scan::Up:
      case pc::scan::PgUp:
      case pc::scan::End:
      case pc::scan::Down:
      case pc::scan::PgDn:
        Move(list, c);
        list.search.clear();
        break;
      default:
        if (extended && c == kAltA) {
          SetMarks(list, 1);
        } else if (extended && c == kAltN) {
          SetMarks(list, 0);
        } else if (c >= pc::scan::F2 && c <= pc::scan::F10) {
          const PickAction& action = list.onFunctionKey[size_t(c - pc::scan::F2)];
          if (action) action(list.chosen);
        } else {
          TypeAhead(list, c);
        }
        break;
    }
    if (choose) {
      if (list.onChoose) {
        list.onChoose(list.chosen);
      } else {
        open = false;
      }
    }
    if (open && !AfterCallerAction(list)) {
      list.chosen = 0;
      open = false;
    }
  }

  SetCursorShape(list.savedCursor);
  RestoreScreen(list.savedScreen);
  if (!list.freeOnExit) {
    list.savedTop = list.top;
    list.savedRow = list.row;
  }
  std::string result = list.chosen != 0 ? list.items[list.chosen - 1].text : std::string();
  if (list.freeOnExit) FreePickList(list);
  return result;
}

}  // namespace kx
