#include "toolbox/help/help_viewer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/console_window.h"
#include "platform/dos/dos.h"
#include "platform/keyboard_layout.h"
#include "platform/machine.h"
#include "toolbox/console/beep_delay.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/markup.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/files/dos_utilities.h"
#include "toolbox/files/file_error_box.h"
#include "toolbox/help/help_file.h"
#include "toolbox/help/help_page.h"
#include "toolbox/help/help_search.h"
#include "toolbox/input/keys.h"
#include "toolbox/input/window_event_wait.h"

namespace kx {

namespace {

constexpr int kWidestText = 78;
// The error boxes stand at this column; their widest line, blanks included, ends at the
// screen's edge with the frame.
constexpr int kBoxColumn = 10;
constexpr size_t kBoxLineMax = 80 - kBoxColumn - 1;
constexpr char kContentsTopic[] = "Contents";
const std::string kBreak(1, kLineBreak);

struct HistoryEntry {
  // The topic's whole name, and where its header stands when the page was opened by its
  // place in the file (from the search): a long name, or one that two topics share, is
  // reopened as it was.
  std::string topic;
  std::optional<uint64_t> topicAt;
  uint8_t cursorCol = 0, cursorRow = 0;
  // The whole line number, so that a page left below line 255 reopens where it was.
  uint16_t firstLine = 1;
};

// The geometry and display state of the page on show.
struct HelpWindow {
  int left = 1, top = 1, right = 1, bottom = 1;
  int width = 0, rows = 0, totalLines = 0;
  int hOffset = 1;
  std::string title;
  bool redraw = false;
  bool highlighted = false;
  int highlightCol = 0, highlightRow = 0, highlightLength = 0;
};

// The state of one ShowHelp call.
struct HelpContext {
  std::string fileName;
  dos::TextFile file;
  std::string topic;
  std::optional<uint64_t> topicAt;  // where the topic's header stands, when opened by its place
  HelpPage page;
  std::vector<HistoryEntry> history;
  int cursorCol = 1, cursorRow = 1;
  int firstLine = 1;
  bool returning = false;
  HelpWindow window;
  SavedScreen screen;
  bool closed = false;

  HelpContext() = default;
  HelpContext(const HelpContext&) = delete;
  HelpContext& operator=(const HelpContext&) = delete;
  ~HelpContext() {
    pc::TheMachine().Free(uint32_t(history.size()) * kHistoryEntryBytes);
    dos::CloseText(file);
  }
};

uint8_t HotSpotAttribute() {
  return uint8_t((Colours().HelpBox.bg * 16 + kHotSpotForeground) & 0xFF);
}

// Every topic lookup reads the file again from its first line.
void Rewind(dos::TextFile& file) { ReadFrom(file, 0); }

// Finds topic `name`: where its header stood, when that is known and it still stands there;
// else by its name, from the first line.
bool Locate(dos::TextFile& file, const std::string& name, std::optional<uint64_t> at) {
  if (at && FindTopicAt(file, *at, name)) return true;
  if (file.error != dos::Ok) return false;
  Rewind(file);
  return FindTopic(file, name);
}

void ErrorPopup(const std::string& title, const std::string& text) {
  const ColourPair& box = Colours().ErrorBox;
  ShowPopup(kBoxColumn, 5, box.fg, box.bg, title, text, " Press Any Key ", kSingleFrame, 1, true);
}

// A name cut to `room` characters, "..." at its end showing that it goes on.
std::string CutName(const std::string& name, size_t room) {
  return name.size() <= room ? name : name.substr(0, room - 3) + "...";
}

// Each line of the boxes, its blanks and quotes counted, fits the screen beside the box's
// column; a long name or path is shortened to fit.
void MissingFileBox(const std::string& fileName) {
  const std::string lead = " Unable to locate the help file : \"";
  ErrorPopup(" Missing Help File ",
             kBreak + lead + FittedPath(UpperCase(fileName), kBoxLineMax - lead.size() - 2) +
                 "\" " + kBreak);
}

void MissingTopicBox(const std::string& topic, const std::string& fileName) {
  const std::string lead = " in the help file : ";
  ErrorPopup(" Missing Topic ",
             kBreak + " Unable to locate the Topic:" + kBreak + kBreak + " \"" +
                 CutName(topic, kBoxLineMax - 3) + "\"" + kBreak + kBreak + lead +
                 FittedPath(UpperCase(fileName), kBoxLineMax - lead.size() - 1) + " " + kBreak);
}

// A read of the help file failed: said, and the help window closes.
void ReadErrorBox(const std::string& fileName, int error) {
  ShowFileErrorPopup(" Read Error ", "Cannot read", UpperCase(fileName), error);
}

void ShowHelpOnHelp() {
  const std::string bullet = " \xF9";
  const std::string lines[] = {
      kBreak + kBreak + bullet +
          " Navigate the help page with the {F14}UP{N00}, {F14}DOWN{N00}, {F14}LEFT{N00} and "
          "{F14}RIGHT{N00} arrow keys." +
          kBreak,
      bullet +
          " {F14}HOME{N00}, {F14}END{N00}, {F14}PageUp{N00} and {F14}PageDown{N00} keys are also "
          "available to speed ",
      "   your navigation through help, as is the mouse.",
      kBreak + bullet + " If you see a \x1F or \x1E at the top or bottom left corner of a help page,",
      "   click on it to move the cursor in that direction.  Click on the top",
      "   or bottom line of the help page for a Page Up or Page Down key press.",
      kBreak + bullet + " Press ENTER with the cursor in a hot-spot, or click it with the mouse",
      "   to jump between help pages.  ",
      kBreak + bullet +
          " You can quickly jump between hot spots by pressing {F14}TAB{N00} to jump to the",
      "   next hot spot, or {F14}SHIFT-TAB{N00} to jump to the previous hot spot.",
      kBreak + bullet + " You can 'back out' of help that you have jumped to by following a hot",
      "   spot by pressing {F14}BACKSPACE{N00}.",
      kBreak + bullet +
          " When done viewing a help page, press the {F14}right mouse button{N00} or "
          "{F14}ESC{N00}ape key." +
          kBreak + kBreak,
  };
  ClearBoxLines();
  for (const std::string& line : lines) AddBoxLine(line);
  const ColourPair& box = Colours().HelpBox;
  ShowMessageBox(0, 0, 0, 0, box.fg, box.bg, " Help on Help ", kHelpFooter, kSingleFrame, 1,
                 kBoxWait | kBoxClear | kBoxSave);
}

class Viewer {
 public:
  explicit Viewer(HelpContext& context) : c_(context), w_(context.window) {}

  // The window on the page that the context has loaded, until the user closes it.
  void Run() {
    const uint16_t shape = GetCursorShape();
    HideCursor();
    SetLineCursor();
    SaveScreen(c_.screen);
    PreparePage();
    AfterOpening();
    while (!c_.closed) {
      PlaceCursor();
      if (w_.redraw) DrawTextArea();
      UpdateHighlight();
      w_.redraw = false;
      FlushKeysTypedDuringAction();
      int16_t clickCol = int16_t(c_.cursorCol), clickRow = int16_t(c_.cursorRow);
      bool extended = false;
      const uint8_t event = WaitWindowEventChar(true, true, w_.left, w_.top, w_.right,
                                                w_.bottom, clickCol, clickRow, true, true,
                                                extended);
      if (extended && event == (kLeftButtonEvent >> 8)) {
        c_.cursorCol = clickCol;
        c_.cursorRow = clickRow;
      }
      Act(event, extended);
    }
    ClearPageLines(c_.page);
    RestoreScreen(c_.screen);
    SetCursorShape(shape);
    ClearHotSpots(c_.page);
  }

 private:
  int FirstTextRow() const { return w_.top + 1; }
  int LastTextRow() const { return w_.top + w_.rows; }
  int FirstTextCol() const { return w_.left + 1; }
  int LastTextCol() const { return w_.left + w_.width; }
  int CursorLine() const { return c_.firstLine + c_.cursorRow - w_.top - 1; }
  int LastFirstLine() const { return std::max(1, w_.totalLines - w_.rows + 1); }

  void PlaceCursor() {
    pc::GotoXY(c_.cursorCol - pc::WindowLeft(), c_.cursorRow - pc::WindowTop());
  }

  void Scrolled() {
    w_.redraw = true;
    w_.highlighted = false;
  }

  // Builds the window for the page loaded in the context, and draws it.
  void PreparePage() {
    const ColourPair& box = Colours().HelpBox;
    if (!c_.returning) c_.firstLine = 1;
    w_.hOffset = 1;
    w_.highlighted = false;
    w_.title = c_.topic;
    if (w_.title.empty() || w_.title.front() != ' ') w_.title.insert(0, 1, ' ');
    if (w_.title.back() != ' ') w_.title.push_back(' ');
    const int footer = int(sizeof kHelpFooter) - 1;
    int w = int(w_.title.size()) + 2;
    if (footer + 29 > w) w = footer + 31;
    for (const std::string& line : c_.page.lines) w = std::max(w, HelpLineWidth(line));
    w_.totalLines = int(c_.page.lines.size());
    w_.width = std::min(w, kWidestText);
    w_.rows = std::min(w_.totalLines, ScreenRows() - 6);
    SetLineCursor();
    w_.left = 40 - w_.width / 2;
    w_.top = ScreenRows() / 2 - w_.rows / 2;
    w_.right = w_.left + w_.width + 1;
    w_.bottom = w_.top + w_.rows + 1;
    PreparePageLines(c_.page, w_.width, box.bg);
    // A title wider than the window would run past its corner.
    DrawTitledFrame(w_.left, w_.top, w_.right, w_.bottom, box.fg, box.bg,
                    w_.title.substr(0, size_t(std::max(0, w_.width - 1))), kHelpFooter,
                    kSingleFrame, 1);
    WriteAt(w_.left + 3, w_.bottom, " F2=Contents ", box.fg, box.bg);
    if (!HelpSearch().SearchInProgress)
      WriteAt(w_.left + 18, w_.bottom, " F3=Search ", box.fg, box.bg);
    if (c_.returning) KeepWithinPage();
    DrawTextArea();
    if (!c_.returning) {
      c_.cursorCol = FirstTextCol();
      c_.cursorRow = FirstTextRow();
    }
    PlaceCursor();
    if (!c_.history.empty()) WriteAt(w_.right - 7, w_.top, "[Back]", box.fg, box.bg);
  }

  // A page reopened from the history may have changed since: its place is kept within it.
  void KeepWithinPage() {
    c_.firstLine = std::clamp(c_.firstLine, 1, LastFirstLine());
    c_.cursorRow = std::clamp(c_.cursorRow, FirstTextRow(), std::max(FirstTextRow(), LastTextRow()));
    c_.cursorCol = std::clamp(c_.cursorCol, FirstTextCol(), std::max(FirstTextCol(), LastTextCol()));
  }

  // The first hot spot of a new page gets the cursor when it shows without scrolling.
  void AfterOpening() {
    if (!c_.page.hotSpots.empty() && !c_.returning && c_.page.hotSpots.front().line <= w_.rows)
      MoveToHotSpot(c_.page.hotSpots.front());
    w_.highlighted = false;
  }

  void DrawTextArea() {
    const ColourPair& box = Colours().HelpBox;
    for (int i = 1; i <= w_.rows; ++i) {
      const int row = w_.top + i;
      const size_t line = size_t(c_.firstLine + i - 1);
      if (line <= c_.page.lines.size())
        DrawPageLine(c_.page.lines[line - 1], row);
      else
        WritePlane(FirstTextCol(), row, std::string(size_t(w_.width), ' '), 0);
    }
    const std::string& frame = FrameSet(kSingleFrame);
    WriteAt(FirstTextCol(), w_.top, std::string(1, c_.firstLine > 1 ? char(30) : frame[1]),
            box.fg, box.bg);
    WriteAt(FirstTextCol(), w_.bottom,
            std::string(1, c_.firstLine <= w_.totalLines - w_.rows ? char(31) : frame[6]),
            box.fg, box.bg);
  }

  void DrawPageLine(const std::string& line, int row) {
    const ColourPair& box = Colours().HelpBox;
    WriteAt(FirstTextCol(), row, std::string(size_t(w_.width), ' '), box.fg, box.bg);
    if (line.find('{') == std::string::npos) {
      std::string shown;
      if (size_t(w_.hOffset - 1) < line.size())
        shown = line.substr(size_t(w_.hOffset - 1), size_t(w_.width));
      WritePlane(FirstTextCol(), row, PadString(shown, w_.width), 0);
      return;
    }
    int fg = box.fg, bg = box.bg;
    int i = 0;  // characters met so far that take a cell
    ScanMarkup(
        line,
        [&](size_t, char ch) {
          ++i;
          const int col = FirstTextCol() + i - w_.hOffset;
          if (i >= w_.hOffset && col <= LastTextCol()) WriteAt(col, row, std::string(1, ch), fg, bg);
        },
        [&](ColourCode code) {
          // Two characters that are not digits read as 0.
          code.number = std::max(code.number, 0);
          ApplyColourCode(code, box.fg, box.bg, fg, bg);
        });
  }

  // The first hot spot, in page order, under the cursor.
  const HotSpot* UnderCursor() const {
    const int line = CursorLine(), col = c_.cursorCol - w_.left;
    for (const HotSpot& spot : c_.page.hotSpots) {
      if (spot.line == line && spot.start <= col && col <= spot.caret - 2) return &spot;
    }
    return nullptr;
  }

  void RemoveHighlight() {
    if (!w_.highlighted) return;
    WritePlane(w_.highlightCol, w_.highlightRow,
               std::string(size_t(w_.highlightLength), char(HotSpotAttribute())), 1);
    w_.highlighted = false;
  }

  void UpdateHighlight() {
    if (c_.page.hotSpots.empty()) return;
    const HotSpot* spot = UnderCursor();
    RemoveHighlight();
    if (spot == nullptr) return;
    const int col = w_.left + spot->start;
    // Only the cells inside the window: a hot spot may run on past its right edge.
    const int length = std::min(spot->caret - 1 - spot->start, LastTextCol() - col + 1);
    if (length <= 0) return;
    WritePlane(col, c_.cursorRow, std::string(size_t(length), char(kHotSpotHighlight)), 1);
    w_.highlighted = true;
    w_.highlightCol = col;
    w_.highlightRow = c_.cursorRow;
    w_.highlightLength = length;
  }

  void MoveToHotSpot(const HotSpot& spot) {
    c_.cursorCol = w_.left + spot.start;
    const int first = std::max(1, spot.line - w_.rows + 1);
    if (first != c_.firstLine) {
      c_.firstLine = first;
      Scrolled();
    }
    c_.cursorRow = w_.top + (spot.line - c_.firstLine + 1);
  }

  void Tab() {
    const int line = CursorLine(), col = c_.cursorCol - w_.left;
    const HotSpot* nearest = nullptr;
    for (const HotSpot& spot : c_.page.hotSpots)
      if (spot.line == line && spot.start > col && (!nearest || spot.start < nearest->start))
        nearest = &spot;
    if (nearest) {
      c_.cursorCol = w_.left + nearest->start;
      return;
    }
    for (const HotSpot& spot : c_.page.hotSpots) {
      if (spot.line > line) {
        MoveToHotSpot(spot);
        return;
      }
    }
  }

  void ShiftTab() {
    const int line = CursorLine(), col = c_.cursorCol - w_.left;
    const HotSpot* found = nullptr;
    for (const HotSpot& spot : c_.page.hotSpots)
      if (spot.line == line && spot.start < col) found = &spot;
    if (found) {
      c_.cursorCol = w_.left + found->start;
      return;
    }
    for (const HotSpot& spot : c_.page.hotSpots)
      if (spot.line < line) found = &spot;
    if (!found && !c_.page.hotSpots.empty()) found = &c_.page.hotSpots.front();
    if (found) MoveToHotSpot(*found);
  }

  void CursorUp() {
    if (c_.cursorRow > FirstTextRow()) --c_.cursorRow;
    if (c_.cursorRow == FirstTextRow() && c_.firstLine > 1) {
      --c_.firstLine;
      Scrolled();
    }
  }

  void CursorDown() {
    if (CursorLine() + 1 <= w_.totalLines) ++c_.cursorRow;
    if (c_.cursorRow > ScreenRows() - 3) {
      c_.cursorRow = ScreenRows() - 3;
      if (c_.firstLine <= w_.totalLines - w_.rows) {
        ++c_.firstLine;
        Scrolled();
      }
    }
  }

  // A read of the file failed: the help window closes once the box has said so.
  bool ReadFailed() {
    if (c_.file.error == dos::Ok) return false;
    ReadErrorBox(c_.fileName, c_.file.error);
    c_.closed = true;
    return true;
  }

  // Opens topic T of the file, after following, Back or F2: where its header stood, when
  // that is known.
  void OpenTopic(const std::string& topic, std::optional<uint64_t> at) {
    w_.highlighted = false;
    c_.topic = topic.substr(0, kHelpTopicMax);
    c_.topicAt = at;
    Locate(c_.file, c_.topic, at);
    c_.page.lowMemoryWarned = false;
    if (c_.file.error == dos::Ok) LoadPage(c_.file, c_.page);
    if (ReadFailed()) return;
    RestoreScreen(c_.screen);
    SaveScreen(c_.screen);
    PreparePage();
    AfterOpening();
  }

  void Follow(const std::string& target) {
    Rewind(c_.file);
    if (!FindTopic(c_.file, target)) {
      if (!ReadFailed()) MissingTopicBox(target, c_.fileName);
      return;
    }
    auto& machine = pc::TheMachine();
    if (machine.MemAvail() > kHistoryReserve && machine.Allocate(kHistoryEntryBytes)) {
      HistoryEntry entry;
      entry.topic = c_.topic;
      entry.topicAt = c_.topicAt;
      entry.cursorCol = uint8_t(c_.cursorCol);
      entry.cursorRow = uint8_t(c_.cursorRow);
      entry.firstLine = uint16_t(std::min(c_.firstLine, 0xFFFF));
      c_.history.push_back(std::move(entry));
    }
    OpenTopic(target, std::nullopt);
  }

  void Back() {
    if (c_.history.empty()) {
      Beep();
      return;
    }
    HistoryEntry entry = std::move(c_.history.back());
    c_.history.pop_back();
    pc::TheMachine().Free(kHistoryEntryBytes);
    c_.cursorCol = entry.cursorCol;
    c_.cursorRow = entry.cursorRow;
    c_.firstLine = entry.firstLine;
    c_.returning = true;
    OpenTopic(entry.topic, entry.topicAt);
    c_.returning = false;
  }

  void Act(uint8_t event, bool extended) {
    if (!extended) {
      switch (event) {
        case 9: Tab(); return;
        case 8: Back(); return;
        case 13:
          if (const HotSpot* spot = UnderCursor()) {
            Follow(spot->target);
            return;
          }
          break;
        default: break;
      }
      c_.closed = true;
      return;
    }
    switch (event) {
      case pc::scan::F1: ShowHelpOnHelp(); return;
      case pc::scan::F2: Follow(kContentsTopic); return;
      case pc::scan::F3:
        if (!HelpSearch().SearchInProgress) SearchHelp(c_.fileName);
        return;
      case pc::scan::Tab: ShiftTab(); return;  // Shift-Tab: the Tab key without a character
      case kFrameBackEvent >> 8: Back(); return;
      case kLeftButtonEvent >> 8:
        if (const HotSpot* spot = UnderCursor()) Follow(spot->target);
        return;
      case pc::scan::Home:
        if (c_.cursorCol > FirstTextCol()) {
          c_.cursorCol = FirstTextCol();
        } else {
          c_.firstLine = 1;
          Scrolled();
          c_.cursorRow = FirstTextRow();
          c_.cursorCol = FirstTextCol();
        }
        return;
      case pc::scan::End:
        if (c_.cursorCol < LastTextCol()) {
          c_.cursorCol = LastTextCol();
        } else {
          c_.firstLine = LastFirstLine();
          Scrolled();
          c_.cursorRow = std::max(FirstTextRow(), LastTextRow());
          c_.cursorCol = LastTextCol();
        }
        return;
      case pc::scan::Up: CursorUp(); return;
      case pc::scan::Down: CursorDown(); return;
      case pc::scan::PgUp:
        for (int i = 1; i < w_.rows; ++i) CursorUp();
        return;
      case pc::scan::PgDn:
        for (int i = 1; i < w_.rows; ++i) CursorDown();
        return;
      case pc::scan::Right:
        if (c_.cursorCol < LastTextCol()) ++c_.cursorCol;
        return;
      case pc::scan::Left:
        if (c_.cursorCol > FirstTextCol()) --c_.cursorCol;
        return;
      default: c_.closed = true; return;
    }
  }

  HelpContext& c_;
  HelpWindow& w_;
};

}  // namespace

namespace {

// One help call: topic `topic`, where its header stands when `at` is given.
void ShowHelpOf(const std::string& fileName, const std::string& topic, std::optional<uint64_t> at) {
  if (!FileExists(fileName)) {
    MissingFileBox(fileName);
    return;
  }
  HelpContext context;
  context.fileName = fileName;
  // A name that is there but cannot be read as a file (a directory, a device) is no help file.
  if (dos::OpenText(fileName, context.file) != dos::Ok) {
    MissingFileBox(fileName);
    return;
  }
  const int savedX = pc::WhereX(), savedY = pc::WhereY();
  context.topic = TrimSpaces(topic).empty() ? std::string(kContentsTopic) : topic.substr(0, kHelpTopicMax);
  context.topicAt = at;
  // A read that fails is said in place of what the page would show; the help call ends.
  if (!Locate(context.file, context.topic, at)) {
    if (context.file.error != dos::Ok) {
      ReadErrorBox(fileName, context.file.error);
    } else {
      MissingTopicBox(context.topic, fileName);
    }
  } else {
    LoadPage(context.file, context.page);
    if (context.file.error != dos::Ok) {
      ClearPageLines(context.page);
      ReadErrorBox(fileName, context.file.error);
    } else if (!context.page.lines.empty()) {
      // An empty topic opens no window.
      Viewer(context).Run();
    }
  }
  pc::GotoXY(savedX, savedY);
}

}  // namespace

void ShowHelp(const std::string& fileName, const std::string& topic) {
  ShowHelpOf(fileName, topic, std::nullopt);
}

void ShowHelpTopicAt(const std::string& fileName, const std::string& topic, uint64_t headerAt) {
  ShowHelpOf(fileName, topic, headerAt);
}

}  // namespace kx
