#include "toolbox/files/text_viewer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/console_window.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/line_finder.h"
#include "platform/machine.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/files/file_error_box.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/mouse.h"
#include "toolbox/input/keys.h"
#include "toolbox/input/window_event_wait.h"

namespace kx {

namespace {

constexpr uint8_t kUpMarker = 30, kDownMarker = 31, kFrameLine = 196;
constexpr uint16_t kMaxLines = 65535;
// The file is read for its index in blocks of this size, and scanned in slices of the other.
constexpr uint32_t kIndexBlock = 8 * 1024, kScanSlice = 1024;

// The file stays open for the whole call and is closed on every way out. A read that fails
// keeps its error here; what it would have shown stays blank, the reads after it are not
// tried, and the viewer reports it and closes.
struct OpenFile final : LineSource {
  dos::File file;
  int error = dos::Ok;
  // What the file holds around the row read last: scrolling by a line shows the lines next to
  // it, so one read brings those that come next in the direction it went. A page drawn reads
  // afresh and lets it go. The index reads the starts of lines it does not keep from here too.
  static constexpr uint32_t kAheadBytes = 4096;
  char ahead[kAheadBytes];
  uint32_t aheadStart = 0, aheadGot = 0;
  ~OpenFile() {
    if (file.fd >= 0) dos::Close(file);
  }
  std::string_view BytesFrom(uint32_t offset) override;
  // Reads ahead from `from` on.
  void ReadAhead(uint32_t from);
};

void FreeIndex(ViewerState& v) {
  pc::TheMachine().Free(uint32_t(v.LineIndex.size()) * kViewerEntryBytes);
  v.LineIndex.clear();
  v.indexBuilt = false;
}

// The low beep: the index could not take every line. It sounds while the file is shown, so
// that keys typed meanwhile are not held up behind it.
void LowBeep() { pc::TheMachine().SoundFor(100, 200); }

// Records where every line starts. CR LF, a lone LF and a lone CR each end a line; Ctrl-Z ends
// the file. The count stops at the largest 16-bit number, or where memory runs out, with the
// low beep; what was indexed is shown. A read that fails leaves no index: its DOS error.
int BuildIndex(ViewerState& v, dos::File& file) {
  auto& machine = pc::TheMachine();
  FreeIndex(v);
  v.lineCount = 0;
  v.topLine = 1;
  v.hOffset = 1;
  machine.AllocateOrDie(kViewerEntryBytes);
  // Entries the heap can take beyond the first, and beyond the 16-bit count.
  const uint32_t limit = std::min<uint32_t>(machine.MaxAvail() / kViewerEntryBytes, kMaxLines);
  v.LineIndex.Append(0);
  v.indexBuilt = true;

  int err = dos::Seek(file, 0);
  std::unique_ptr<char[]> block(new char[kIndexBlock]);
  // The starts the scan finds, a slice of the block at a time: a slice of n bytes holds at
  // most n of them.
  uint32_t starts[kScanSlice];
  dos::LineFinder finder{starts, 0};
  uint32_t lines = 0;  // starts kept
  auto keep = [&] {
    v.LineIndex.Append(starts, finder.count);
    lines += finder.count;
    finder.count = 0;
    finder.limit = std::min(kScanSlice, limit - lines);
  };
  keep();
  uint64_t blockStart = 0;
  while (err == dos::Ok && finder.Busy()) {
    uint32_t got = 0;
    err = dos::ReadBlock(file, block.get(), kIndexBlock, got);
    if (err != dos::Ok) break;
    // Offsets are 32-bit: text past 4 GB is not reached.
    got = uint32_t(std::min<uint64_t>(got, 0xFFFFFFFFull - blockStart));
    if (got == 0) break;
    for (uint32_t at = 0; at < got && finder.Busy(); at += kScanSlice) {
      dos::FindLines(finder, block.get() + at, std::min(kScanSlice, got - at), blockStart + at);
      keep();
    }
    blockStart += got;
  }
  if (err != dos::Ok) {
    // The first entry goes back; the index holds no more than that yet.
    machine.Free(kViewerEntryBytes);
    FreeIndex(v);
    return err;
  }
  dos::FinishLines(finder, blockStart);
  keep();
  bool stopped = finder.stopped;
  // A last line without an ending is a line too.
  if (!stopped && finder.end > v.LineIndex.back()) {
    if (lines < limit) {
      v.LineIndex.Append(uint32_t(finder.end));
      ++lines;
    } else {
      stopped = true;
    }
  }
  v.lineCount = uint16_t(lines);
  machine.AllocateOrDie(lines * kViewerEntryBytes);
  if (stopped) LowBeep();
  return dos::Ok;
}

// The window of one call.
struct Window {
  int x1, y1, x2, y2;  // the frame
  int left, top;       // first text cell
  int rows, cols;      // text area
  int fg, bg;
  bool markers;        // a single frame shows the scroll markers
};

// A page's text read at once, when its lines are close together in the file.
constexpr uint32_t kPageReadMax = 32 * 1024;

// Shows a line on text row `row`: its first 255 characters from hOffset on, into the character
// plane. `text` holds the line's `length` bytes as the file has them (fewer where the file now
// ends: it may have shrunk); its own characters end at its line end, and blanks follow.
void ShowRow(const ViewerState& v, const Window& w, int row, const char* text, uint32_t length) {
  char buffer[kViewerLineMax + 1];
  std::memset(buffer, ' ', sizeof buffer);
  length = std::min(length, uint32_t(kViewerLineMax));
  for (uint32_t i = 0; i < length && text[i] != '\r' && text[i] != '\n'; ++i) buffer[i] = text[i];
  const int from = v.hOffset - 1;
  const int count = std::clamp(w.cols, 0, kViewerLineMax + 1 - from);
  WritePlane(w.left, w.top + row - 1, std::string_view(buffer + from, size_t(count)), 0);
}

// Reads `count` bytes from `offset`; fewer where the file now ends, none once a read failed.
uint32_t ReadAt(OpenFile& open, uint32_t offset, char* buffer, uint32_t count) {
  uint32_t got = 0;
  if (count == 0 || open.error != dos::Ok) return 0;
  open.error = dos::ReadBlockAt(open.file, offset, buffer, count, got);
  return open.error == dos::Ok ? got : 0;
}

void OpenFile::ReadAhead(uint32_t from) {
  aheadStart = from;
  aheadGot = ReadAt(*this, from, ahead, kAheadBytes);
}

std::string_view OpenFile::BytesFrom(uint32_t offset) {
  if (offset < aheadStart || offset - aheadStart >= aheadGot) ReadAhead(offset);
  return {ahead + (offset - aheadStart), aheadGot - (offset - aheadStart)};
}

// One row, from what was read ahead, or else from one read that reads ahead from the line on
// (the line below the last one read) or up to its end (a line above).
void DrawRow(const ViewerState& v, OpenFile& file, const Window& w, int line, int row) {
  const uint32_t start = v.LineIndex.At(size_t(line - 1), file);
  const uint32_t length =
      std::min<uint32_t>(v.LineIndex.At(size_t(line), file) - start, kViewerLineMax);
  const bool held = start >= file.aheadStart && start - file.aheadStart + length <= file.aheadGot;
  if (!held) {
    const bool below = file.aheadGot == 0 || start >= file.aheadStart;
    const uint32_t end = start + length;
    file.ReadAhead(below ? start : end > OpenFile::kAheadBytes ? end - OpenFile::kAheadBytes : 0);
  }
  const uint32_t at = start - file.aheadStart;
  ShowRow(v, w, row, file.ahead + at, at < file.aheadGot ? std::min(length, file.aheadGot - at) : 0);
}

// The page: its lines in one read when they lie close together, else row by row.
void DrawPage(const ViewerState& v, OpenFile& file, const Window& w) {
  file.aheadGot = 0;
  const int last = std::min<int>(v.topLine + w.rows - 1, v.lineCount);
  if (last < v.topLine) return;
  const uint32_t from = v.LineIndex.At(size_t(v.topLine - 1), file);
  const uint32_t span = v.LineIndex.At(size_t(last), file) - from;
  if (span > kPageReadMax) {
    for (int line = v.topLine; line <= last; ++line) DrawRow(v, file, w, line, line - v.topLine + 1);
    return;
  }
  std::unique_ptr<char[]> page(new char[kPageReadMax]);
  const uint32_t got = ReadAt(file, from, page.get(), span);
  uint32_t at = 0;
  for (int line = v.topLine; line <= last; ++line) {
    const uint32_t next = v.LineIndex.At(size_t(line), file) - from;
    ShowRow(v, w, line - v.topLine + 1, page.get() + at, at < got ? std::min(next, got) - at : 0);
    at = next;
  }
}

void DrawMarkers(const ViewerState& v, const Window& w) {
  if (!w.markers) return;
  const bool above = v.topLine > 1;
  const bool below = v.topLine + w.rows <= v.lineCount;
  WriteAt(w.x1 + 1, w.y1, std::string(1, char(above ? kUpMarker : kFrameLine)), w.fg, w.bg);
  WriteAt(w.x1 + 1, w.y2, std::string(1, char(below ? kDownMarker : kFrameLine)), w.fg, w.bg);
}

// The console window of the text area, with the cursor at its top-left cell.
void UseTextArea(const Window& w) {
  pc::Window(w.left, w.top, w.left + w.cols - 1, w.top + w.rows - 1);
  pc::SetTextAttr(uint8_t(w.bg * 16 + w.fg));
}

void ScrollDown(ViewerState& v, OpenFile& file, const Window& w) {
  if (v.topLine + w.rows > v.lineCount) return;
  ++v.topLine;
  // The rows move up through the console; only the new last row is read.
  pc::GotoXY(1, 1);
  pc::DelLine();
  DrawRow(v, file, w, v.topLine + w.rows - 1, w.rows);
}

void ScrollUp(ViewerState& v, OpenFile& file, const Window& w) {
  if (v.topLine <= 1) return;
  --v.topLine;
  pc::GotoXY(1, 1);
  pc::InsLine();
  DrawRow(v, file, w, v.topLine, 1);
}

// Acts on a key by its scan code. False when the viewer has no use for it.
bool Act(ViewerState& v, OpenFile& file, const Window& w, uint8_t scanCode, bool wheel,
         const std::string& helpFile, const std::string& helpTopic) {
  const int rows = w.rows, cols = w.cols, lines = v.lineCount;
  const int top = v.topLine, offset = v.hOffset;
  int newTop = top, newOffset = offset;
  switch (scanCode) {
    case pc::scan::F1:
      if (!(helpFile + helpTopic).empty()) {
        ShowHelpThroughHook(helpFile, helpTopic);
        UseTextArea(w);  // help has windows of its own
      }
      return true;
    case pc::scan::Down:
      for (int i = wheel ? kViewerWheelLines : 1; i > 0; --i) ScrollDown(v, file, w);
      return true;
    case pc::scan::Up:
      for (int i = wheel ? kViewerWheelLines : 1; i > 0; --i) ScrollUp(v, file, w);
      return true;
    case pc::scan::Left:
      if (offset > 1) newOffset = offset - 1;
      break;
    case pc::scan::Right:
      if (offset < kViewerRightLimit) newOffset = offset + 1;
      break;
    case pc::scan::PgUp:
      if (top > 1) newTop = std::max(top - rows, 1);
      break;
    case pc::scan::PgDn:
      if (top + rows <= lines) newTop = top + 2 * rows <= lines ? top + rows : lines - rows + 1;
      break;
    case pc::scan::Home:
      if (top > 1) newTop = 1;
      break;
    case pc::scan::End:
      if (lines - rows >= top) newTop = lines - rows + 1;
      break;
    case pc::scan::CtrlRight:
      if (cols + offset <= kViewerLineMax) {
        newOffset = cols + offset + cols / 2 <= kViewerLineMax ? offset + cols / 2
                                                               : kViewerLineMax + 1 - cols;
      }
      break;
    case pc::scan::CtrlLeft:
      if (offset > 1) newOffset = std::max(offset - cols / 2, 1);
      break;
    case kLeftButtonCode:
      // Used, with no effect. The click is not awaited by the wait: let go of it here, so
      // that a held button is not read again and again.
      WaitButtonRelease(0);
      return true;
    default:
      return false;
  }
  if (newTop != top || newOffset != offset) {
    v.topLine = uint16_t(newTop);
    v.hOffset = uint8_t(std::clamp(newOffset, 1, 255));
    DrawPage(v, file, w);
  }
  return true;
}

}  // namespace

ViewerState& Viewer() { return pc::TheMachine().State<ViewerState>(); }

void InitViewer() {
  pc::TheMachine().AddExitRoutine([] { FreeIndex(Viewer()); });
}

uint16_t ViewFile(const std::string& fileName, int x1, int y1, int x2, int y2, int fg, int bg,
                  int frameType, int frameOption, bool anyKeyCloses, const std::string& helpFile,
                  const std::string& helpTopic) {
  auto& machine = pc::TheMachine();
  OpenFile open;
  if (int err = dos::OpenRead(fileName, open.file)) return uint16_t(err);
  ViewerState& v = Viewer();

  const int screenRows = ScreenRows();
  // The frame keeps on the screen, with room for one text cell inside.
  const int inset = frameType == kBlankFrame ? 0 : 1;
  x1 = std::clamp(x1, 1, pc::kColumns - 2 * inset);
  y1 = std::clamp(y1, 1, screenRows - 2 * inset);
  x2 = std::clamp(x2, x1 + 2 * inset, pc::kColumns);
  y2 = std::clamp(y2, y1 + 2 * inset, screenRows);

  std::string status = v.ViewerStatusText.substr(0, kViewerStatusMax);
  status.resize(size_t(pc::kColumns), ' ');
  WriteAt(1, screenRows, status, v.ViewerStatusColour % 16, v.ViewerStatusColour / 16);

  const int savedLeft = pc::WindowLeft(), savedTop = pc::WindowTop();
  const int savedRight = pc::WindowRight(), savedBottom = pc::WindowBottom();
  const uint8_t savedAttr = pc::TextAttr();

  FillArea(x1, y1, x2, y2, fg, bg, ' ');
  HideCursor();
  DrawFrame(x1, y1, x2, y2, fg, bg, frameType, frameOption);
  const Window w{x1,          y1,          x2, y2, x1 + inset, y1 + inset,
                 y2 - y1 + 1 - 2 * inset, x2 - x1 + 1 - 2 * inset, fg, bg,
                 frameType == kSingleFrame};
  UseTextArea(w);

  dos::FileIdentity identity;
  open.error = dos::GetFileIdentity(open.file, identity);
  if (open.error == dos::Ok &&
      (!v.indexBuilt || !(identity == v.cachedEntry) || screenRows != v.cachedRows)) {
    open.error = BuildIndex(v, open.file);
  }
  if (open.error == dos::Ok) {
    v.cachedEntry = identity;
    v.cachedRows = uint8_t(screenRows);
    DrawPage(v, open, w);
  }
  while (open.error == dos::Ok) {
    DrawMarkers(v, w);
    int16_t clickCol = 0, clickRow = 0;
    const EventCode code = WaitWindowEvent(!anyKeyCloses, true, x1, y1, x2, y2, clickCol,
                                           clickRow, false, false);
    if (code == pc::ch::Esc || (code >> 8) == kRightButtonCode) break;
    const bool wheel = WindowEventWait().WindowEventFromWheel;
    if (Act(v, open, w, uint8_t(code >> 8), wheel, helpFile, helpTopic)) {
      // A wheel notch takes only itself out of the buffer, so that a quick turn scrolls in full.
      if (!wheel) {
        FlushKeysTypedDuringAction();
      } else if (anyKeyCloses) {
        machine.ReadKey();  // it was only looked at
      }
      continue;
    }
    if (anyKeyCloses) break;
  }
  // A file that cannot be read, or a disk that fails while it is shown: said, and the viewer
  // closes; the program goes on.
  if (open.error != dos::Ok) {
    ShowFileErrorPopup(" Read Error ", "Cannot read", UpperCase(fileName), open.error);
  }

  while (Mouse().MousePresent && (LeftButtonDown() || RightButtonDown())) {
    machine.ReleaseTimeSlice("the mouse buttons to be released (ViewFile)");
  }
  pc::Window(savedLeft + 1, savedTop + 1, savedRight + 1, savedBottom + 1);
  pc::SetTextAttr(savedAttr);
  ShowCursor();
  return uint16_t(open.error);
}

}  // namespace kx
