#include "toolbox/files/text_viewer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "platform/console_window.h"
#include "platform/machine.h"
#include "platform/memory_prefault.h"
#include "toolbox/console/beep_delay.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/mouse.h"
#include "toolbox/input/keys.h"
#include "toolbox/input/window_event_wait.h"

namespace kx {

namespace {

constexpr uint8_t kUpMarker = 30, kDownMarker = 31, kFrameLine = 196;
constexpr uint16_t kMaxLines = 65535;
constexpr uint32_t kIndexBlock = 64 * 1024;
constexpr char kCtrlZ = 26;

// The file stays open for the whole call and is closed on every way out, a run-time error too.
struct OpenFile {
  dos::File file;
  ~OpenFile() {
    if (file.fd >= 0) dos::Close(file);
  }
};

void FreeIndex(ViewerState& v) {
  pc::TheMachine().Free(uint32_t(v.LineIndex.size()) * kViewerEntryBytes);
  v.LineIndex.clear();
  v.indexBuilt = false;
}

// The low beep: the index could not take every line.
void LowBeep() {
  auto& machine = pc::TheMachine();
  machine.Sound(100);
  DelayMilliseconds(200);
  machine.NoSound();
}

// The line bytes of 64 bytes of text: bit k stands for byte k.
struct LineBytes {
  uint64_t lf = 0, cr = 0, ctrlZ = 0;
};

// Finds the line starts of a text, 64 bytes at a time. A line starts after a LF, and after a
// CR that no LF follows (the LF after a CR ends that same line): bit j of a chunk's starts is
// set when byte j - 1 is a LF, or a CR while byte j is not a LF. Byte -1 is the last byte of
// the chunk before, carried over.
struct LineFinder {
  uint32_t* out;           // entries from the second on: out[0] is where line 2 starts
  uint32_t limit;          // lines the index may take
  uint32_t count = 0;      // lines found
  uint64_t lastLf = 0;     // the last byte looked at was a LF (1) ...
  uint64_t lastCr = 0;     // ... or a CR (1)
  bool stopped = false;    // more lines than the limit
  bool ended = false;      // Ctrl-Z
  uint64_t end = 0;        // where the text ends

  static uint64_t Starts(uint64_t lf, uint64_t cr, uint64_t lastLf, uint64_t lastCr) {
    return (lf << 1 | lastLf) | ((cr << 1 | lastCr) & ~lf);
  }

  // Records the starts, up to the limit.
  void Store(uint64_t starts, uint64_t base) {
    if (count + uint32_t(__builtin_popcountll(starts)) <= limit) {
      for (; starts != 0; starts &= starts - 1) out[count++] = uint32_t(base + uint64_t(__builtin_ctzll(starts)));
      return;
    }
    for (; starts != 0 && count < limit; starts &= starts - 1) {
      out[count++] = uint32_t(base + uint64_t(__builtin_ctzll(starts)));
    }
    stopped = starts != 0;
  }

  // 64 bytes from `base`, of which the first `valid` are text. Always inlined, so that it is
  // compiled for the scan that calls it.
  [[gnu::always_inline]] void Chunk(LineBytes m, uint64_t base, int valid) {
    if (m.ctrlZ) {
      const int z = __builtin_ctzll(m.ctrlZ);
      valid = std::min(valid, z);
      ended = true;
      end = base + uint64_t(valid);
    }
    if (valid == 0) return;
    // Only the text's own bytes; a start just past them is decided by the next byte.
    const uint64_t text = valid == 64 ? ~0ull : (1ull << valid) - 1;
    const uint64_t lf = m.lf & text, cr = m.cr & text;
    Store(Starts(lf, cr, lastLf, lastCr) & text, base);
    lastLf = lf >> (valid - 1) & 1;
    lastCr = cr >> (valid - 1) & 1;
  }

  // The bytes after the last whole 64, one at a time.
  void Tail(const char* p, uint32_t n, uint64_t base) {
    LineBytes m;
    for (uint32_t k = 0; k < n; ++k) {
      m.lf |= uint64_t(p[k] == '\n') << k;
      m.cr |= uint64_t(p[k] == '\r') << k;
      m.ctrlZ |= uint64_t(p[k] == kCtrlZ) << k;
    }
    Chunk(m, base, int(n));
  }

  bool Busy() const { return !stopped && !ended; }

  // The text has ended at `at` (or at its Ctrl-Z): a line end on its last byte starts a line
  // there, which is where the last line ends.
  void Finish(uint64_t at) {
    if (!ended) end = at;
    if ((lastLf | lastCr) && !stopped) Store(1, end);
    lastLf = lastCr = 0;
  }
};

#if defined(__x86_64__)
__attribute__((target("avx2"))) void FindLinesAvx2(LineFinder& finder, const char* p, uint32_t n,
                                                     uint64_t base) {
  // Copies of its own in registers: the entries it writes can then not be taken for them.
  LineFinder f = finder;
  uint32_t* const out = f.out;
  uint32_t count = f.count;
  uint64_t lastLf = f.lastLf, lastCr = f.lastCr;
  // Up to this count a chunk (at most 64 starts) cannot reach the limit.
  const int64_t roomy = int64_t(f.limit) - 64;
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  const __m256i z = _mm256_set1_epi8(kCtrlZ);
  uint32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    const __m256i za = _mm256_cmpeq_epi8(a, z), zb = _mm256_cmpeq_epi8(b, z);
    LineBytes m;
    m.lf = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf)))) |
           uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf)))) << 32;
    m.cr = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, cr)))) |
           uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, cr)))) << 32;
    if (__builtin_expect(int64_t(count) <= roomy && _mm256_testz_si256(_mm256_or_si256(za, zb),
                                                              _mm256_or_si256(za, zb)), 1)) {
      // The usual chunk: no Ctrl-Z, and room for every start it may hold.
      uint64_t starts = LineFinder::Starts(m.lf, m.cr, lastLf, lastCr);
      lastLf = m.lf >> 63;
      lastCr = m.cr >> 63;
      for (; starts != 0; starts &= starts - 1) {
        out[count++] = uint32_t(base + i + uint64_t(__builtin_ctzll(starts)));
      }
      continue;
    }
    m.ctrlZ = uint64_t(uint32_t(_mm256_movemask_epi8(za))) |
              uint64_t(uint32_t(_mm256_movemask_epi8(zb))) << 32;
    f.count = count;
    f.lastLf = lastLf;
    f.lastCr = lastCr;
    f.Chunk(m, base + i, 64);
    count = f.count;
    lastLf = f.lastLf;
    lastCr = f.lastCr;
    if (!f.Busy()) break;
  }
  f.count = count;
  f.lastLf = lastLf;
  f.lastCr = lastCr;
  if (i < n && f.Busy()) f.Tail(p + i, n - i, base + i);
  finder = f;
}

void FindLinesSse2(LineFinder& finder, const char* p, uint32_t n, uint64_t base) {
  // A copy of its own: the entries it writes can then not be taken for its counters.
  LineFinder f = finder;
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), z = _mm_set1_epi8(kCtrlZ);
  uint32_t i = 0;
  for (; i + 64 <= n && f.Busy(); i += 64) {
    LineBytes m;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      const int shift = 16 * k;
      m.lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << shift;
      m.cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << shift;
      m.ctrlZ |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, z)))) << shift;
    }
    f.Chunk(m, base + i, 64);
  }
  if (i < n && f.Busy()) f.Tail(p + i, n - i, base + i);
  finder = f;
}

// Asked of the processor when a file is first scanned, not at every program's start (as the
// compiler's own check would be): a command-line tool linked with the viewer never pays for it.
bool CpuHasAvx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool osSavesYmm = (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0;
  if (!osSavesYmm) return false;
  unsigned xcrLow = 0, xcrHigh = 0;
  __asm__("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
  if ((xcrLow & 6) != 6) return false;   // the system keeps both SSE and AVX state
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}

void FindLines(LineFinder& f, const char* p, uint32_t n, uint64_t base) {
  static const bool avx2 = CpuHasAvx2();
  if (avx2) {
    FindLinesAvx2(f, p, n, base);
  } else {
    FindLinesSse2(f, p, n, base);
  }
}
#else
void FindLines(LineFinder& f, const char* p, uint32_t n, uint64_t base) {
  uint32_t i = 0;
  for (; i + 64 <= n && f.Busy(); i += 64) f.Tail(p + i, 64, base + i);
  if (i < n && f.Busy()) f.Tail(p + i, n - i, base + i);
}
#endif

// Records where every line starts. CR LF, a lone LF and a lone CR each end a line; Ctrl-Z ends
// the file. The count stops at the largest 16-bit number, or where memory runs out, with the
// low beep; what was indexed is shown.
void BuildIndex(ViewerState& v, dos::File& file) {
  auto& machine = pc::TheMachine();
  FreeIndex(v);
  v.lineCount = 0;
  v.topLine = 1;
  v.hOffset = 1;
  machine.AllocateOrDie(kViewerEntryBytes);
  // Entries the heap can take beyond the first, and beyond the 16-bit count.
  const uint32_t limit = std::min<uint32_t>(machine.MaxAvail() / kViewerEntryBytes, kMaxLines);
  // Room for every entry the limit allows, and one more that a last line without an ending
  // may need; only the part written takes memory.
  uint32_t* const found = v.LineIndex.Reserve(size_t(limit) + 2);
  pc::PrefaultForWriting(found, (size_t(limit) + 2) * sizeof(uint32_t));
  found[0] = 0;
  v.indexBuilt = true;

  if (int err = dos::Seek(file, 0)) machine.RunError(err);
  std::unique_ptr<char[]> block(new char[kIndexBlock]);
  pc::PrefaultForWriting(block.get(), kIndexBlock);
  LineFinder finder{found + 1, limit};
  uint64_t blockStart = 0;
  while (finder.Busy()) {
    uint32_t got = 0;
    if (int err = dos::ReadBlock(file, block.get(), kIndexBlock, got)) machine.RunError(err);
    // Offsets are 32-bit: text past 4 GB is not reached.
    got = uint32_t(std::min<uint64_t>(got, 0xFFFFFFFFull - blockStart));
    if (got == 0) break;
    FindLines(finder, block.get(), got, blockStart);
    blockStart += got;
  }
  finder.Finish(blockStart);
  uint32_t lines = finder.count;
  bool stopped = finder.stopped;
  // A last line without an ending is a line too.
  if (!stopped && finder.end > found[lines]) {
    if (lines < limit) {
      found[++lines] = uint32_t(finder.end);
    } else {
      stopped = true;
    }
  }
  v.lineCount = uint16_t(lines);
  v.LineIndex.Keep(size_t(lines) + 1);
  machine.AllocateOrDie(lines * kViewerEntryBytes);
  if (stopped) LowBeep();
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

// Shows line `line` on text row `row`: its first 255 characters from hOffset on, into the
// character plane. `text` holds what the file had at the line's start (`got` bytes of it);
// the line's own characters end at its line end or where the file now ends (it may have
// shrunk), and blanks follow.
void ShowRow(const ViewerState& v, const Window& w, int line, int row, const char* text,
             uint32_t got) {
  char buffer[kViewerLineMax + 1];
  std::memset(buffer, ' ', sizeof buffer);
  const uint32_t start = v.LineIndex[size_t(line - 1)];
  const uint32_t length = std::min({v.LineIndex[size_t(line)] - start, uint32_t(kViewerLineMax), got});
  for (uint32_t i = 0; i < length && text[i] != '\r' && text[i] != '\n'; ++i) buffer[i] = text[i];
  const int from = v.hOffset - 1;
  const int count = std::clamp(w.cols, 0, kViewerLineMax + 1 - from);
  WritePlane(w.left, w.top + row - 1, std::string(buffer + from, size_t(count)), 0);
}

// Reads `count` bytes from `offset`; fewer where the file now ends.
uint32_t ReadAt(dos::File& file, uint32_t offset, char* buffer, uint32_t count) {
  auto& machine = pc::TheMachine();
  uint32_t got = 0;
  if (count == 0) return 0;
  if (int err = dos::Seek(file, offset)) machine.RunError(err);
  if (int err = dos::ReadBlock(file, buffer, count, got)) machine.RunError(err);
  return got;
}

// One row: one seek and one read of the line.
void DrawRow(const ViewerState& v, dos::File& file, const Window& w, int line, int row) {
  char text[kViewerLineMax];
  const uint32_t start = v.LineIndex[size_t(line - 1)];
  const uint32_t length = std::min<uint32_t>(v.LineIndex[size_t(line)] - start, kViewerLineMax);
  ShowRow(v, w, line, row, text, ReadAt(file, start, text, length));
}

// The page: its lines in one read when they lie close together, else row by row.
void DrawPage(const ViewerState& v, dos::File& file, const Window& w) {
  const int last = std::min<int>(v.topLine + w.rows - 1, v.lineCount);
  if (last < v.topLine) return;
  const uint32_t from = v.LineIndex[size_t(v.topLine - 1)];
  const uint32_t span = v.LineIndex[size_t(last)] - from;
  if (span > kPageReadMax) {
    for (int line = v.topLine; line <= last; ++line) DrawRow(v, file, w, line, line - v.topLine + 1);
    return;
  }
  std::unique_ptr<char[]> page(new char[kPageReadMax]);
  const uint32_t got = ReadAt(file, from, page.get(), span);
  for (int line = v.topLine; line <= last; ++line) {
    const uint32_t at = v.LineIndex[size_t(line - 1)] - from;
    ShowRow(v, w, line, line - v.topLine + 1, page.get() + at, at < got ? got - at : 0);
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

void ScrollDown(ViewerState& v, dos::File& file, const Window& w) {
  if (v.topLine + w.rows > v.lineCount) return;
  ++v.topLine;
  // The rows move up through the console; only the new last row is read.
  pc::GotoXY(1, 1);
  pc::DelLine();
  DrawRow(v, file, w, v.topLine + w.rows - 1, w.rows);
}

void ScrollUp(ViewerState& v, dos::File& file, const Window& w) {
  if (v.topLine <= 1) return;
  --v.topLine;
  pc::GotoXY(1, 1);
  pc::InsLine();
  DrawRow(v, file, w, v.topLine, 1);
}

// Acts on a key by its scan code. False when the viewer has no use for it.
bool Act(ViewerState& v, dos::File& file, const Window& w, uint8_t scanCode, bool wheel,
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

void LineOffsets::Keep(size_t n) {
  size_ = std::min(n, capacity_);
  // A short file gives back the room it did not need; a long one keeps its block as it is,
  // at no more than a few spare bytes a line.
  if (capacity_ > 2 * size_ + 1024) {
    std::unique_ptr<uint32_t[]> exact(new uint32_t[size_]);
    std::copy_n(data_.get(), size_, exact.get());
    data_ = std::move(exact);
    capacity_ = size_;
  }
}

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
  if (int err = dos::GetFileIdentity(open.file, identity)) machine.RunError(err);
  if (!v.indexBuilt || !(identity == v.cachedEntry) || screenRows != v.cachedRows) {
    BuildIndex(v, open.file);
  }
  v.cachedEntry = identity;
  v.cachedRows = uint8_t(screenRows);

  DrawPage(v, open.file, w);
  for (;;) {
    DrawMarkers(v, w);
    int16_t clickCol = 0, clickRow = 0;
    const EventCode code = WaitWindowEvent(!anyKeyCloses, true, true, x1, y1, x2, y2, clickCol,
                                           clickRow, false, false);
    if (code == pc::ch::Esc || (code >> 8) == kRightButtonCode) break;
    const bool wheel = WindowEventWait().WindowEventFromWheel;
    if (Act(v, open.file, w, uint8_t(code >> 8), wheel, helpFile, helpTopic)) {
      // A wheel notch takes only itself out of the buffer, so that a quick turn scrolls in full.
      if (!wheel) {
        FlushKeyboard();
      } else if (anyKeyCloses) {
        machine.ReadKey();  // it was only looked at
      }
      continue;
    }
    if (anyKeyCloses) break;
  }

  while (Mouse().MousePresent && (LeftButtonDown() || RightButtonDown())) {
    machine.ReleaseTimeSlice("the mouse buttons to be released (ViewFile)");
  }
  pc::Window(savedLeft + 1, savedTop + 1, savedRight + 1, savedBottom + 1);
  pc::SetTextAttr(savedAttr);
  ShowCursor();
  return 0;
}

}  // namespace kx
