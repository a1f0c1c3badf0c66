// The documentation viewer over any text. The input is a header of four bytes, then the text:
// byte 0 tells how many times the text is repeated in the file (1 to 64, so that small inputs
// make files past the 64 KB blocks the index is read in and past the 65,535 lines it takes),
// byte 1 the memory the index may take (below 32: only a few hundred lines), bytes 2 and 3 two
// keys pressed in the viewer (each byte one of twelve keys). The index is compared with one
// built here the plain way, byte by byte; after the opening and after each key the window's
// text area must show the lines of the file from the viewing place on.
#include "toolbox/files/text_viewer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/keyboard_layout.h"
#include "toolbox/console/boxes.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/startup.h"

namespace {

using fuzz::Check;
namespace scan = pc::scan;

// The frame, and the text area inside it.
constexpr int X1 = 3, Y1 = 2, X2 = 77, Y2 = 23;
constexpr int kLeft = X1 + 1, kTop = Y1 + 1, kRows = Y2 - Y1 - 1, kCols = X2 - X1 - 1;

// The offsets of the line starts, then the end of the last line: a line ends at a LF, at a CR
// that no LF follows, at a CR LF; the text ends at its first Ctrl-Z. At most `limit` lines.
std::vector<uint32_t> PlainIndex(std::string_view text, size_t limit) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<uint32_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    const bool ends =
        text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    if (ends) starts.push_back(uint32_t(i + 1));
  }
  if (starts.back() < text.size()) starts.push_back(uint32_t(text.size()));  // no line end
  if (starts.size() > limit + 1) starts.resize(limit + 1);
  return starts;
}

// What a text row shows of line `line` (1-based) from character `offset` on: the line's
// characters up to its end, at most 255, then blanks.
std::string PlainRow(std::string_view file, const std::vector<uint32_t>& index, size_t line,
                     int offset) {
  std::string shown(256, ' ');
  if (line < index.size()) {
    std::string_view text =
        file.substr(index[line - 1], std::min<size_t>(index[line] - index[line - 1], 255));
    text = text.substr(0, text.find_first_of("\r\n"));
    shown.replace(0, text.size(), text);
  }
  return shown.substr(size_t(offset - 1), kCols);
}

struct Viewing {
  std::string file;
  std::vector<uint32_t> index;
  fuzz::TestMachine* t = nullptr;
  int probes = 0;

  // F1 in the viewer: its place and its text area as it stands.
  void Probe() {
    ++probes;
    const kx::ViewerState& v = kx::Viewer();
    Check(v.lineCount + 1 == index.size(), "a line count other than the plain index's");
    Check(v.topLine >= 1 && (v.topLine <= v.lineCount || v.topLine == 1),
          "a viewing place off the text");
    for (int row = 1; row <= kRows; ++row) {
      const std::string expected = PlainRow(file, index, size_t(v.topLine + row - 1), v.hOffset);
      Check(t->Row(kTop + row - 1, kLeft, kLeft + kCols - 1) == expected,
            "row " + std::to_string(row) + " shows other than its line");
    }
  }
};

void PressKey(pc::HeadlessHost& host, uint8_t choice) {
  static constexpr uint8_t kKeys[] = {scan::Down,      scan::Up,      scan::PgDn, scan::PgUp,
                                      scan::Home,      scan::End,     scan::Left, scan::Right,
                                      scan::CtrlRight, scan::CtrlLeft};
  constexpr size_t kKeyCount = sizeof kKeys;
  const size_t k = choice % (kKeyCount + 2);
  if (k < kKeyCount) {
    host.Extended(kKeys[k]);
  } else {
    host.Wheel(k == kKeyCount);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t repeats = data[0] % 64 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
  Viewing viewing;
  for (size_t i = 0; i < repeats; ++i) viewing.file += text;
  fuzz::Scratch scratch;
  scratch.Write("view.txt", viewing.file);

  fuzz::TestMachine t;
  t.host.caps.mouse = true;
  t.host.stallLimitTicks = 200;
  pc::Machine& machine = t.Start();
  kx::StartToolbox();
  viewing.t = &t;
  // The index's first entry, then what the budget leaves room for.
  if (data[1] < 32)
    machine.heapBudget = machine.heapUsed + kx::kViewerEntryBytes * (1 + 13 * uint32_t(data[1]));
  const uint32_t limit = std::min<uint32_t>(
      (machine.MaxAvail() - kx::kViewerEntryBytes) / kx::kViewerEntryBytes, 65535);
  viewing.index = PlainIndex(viewing.file, limit);
  kx::HelpHook = [&](const std::string&, const std::string&) { viewing.Probe(); };

  t.host.Extended(scan::F1);
  for (int k = 2; k < 4; ++k) {
    PressKey(t.host, data[k]);
    t.host.Extended(scan::F1);
  }
  t.host.Key(27, scan::Esc);
  // Opened again, the same file shows where it was left.
  t.host.Extended(scan::F1);
  t.host.Key(27, scan::Esc);
  uint16_t error = 0;
  try {
    error =
        kx::ViewFile("VIEW.TXT", X1, Y1, X2, Y2, 15, 1, kx::kSingleFrame, 1, false, "", "probe");
    const uint16_t leftTop = kx::Viewer().topLine;
    const uint8_t leftOffset = kx::Viewer().hOffset;
    Check(error == 0, "the viewer could not open its file");
    error =
        kx::ViewFile("VIEW.TXT", X1, Y1, X2, Y2, 15, 1, kx::kSingleFrame, 1, false, "", "probe");
    Check(kx::Viewer().topLine == leftTop && kx::Viewer().hOffset == leftOffset,
          "the same file opened again elsewhere than it was left");
  } catch (const pc::ScriptExhausted&) {
    fuzz::Fail("the viewer waited for more keys than the round gave");
  }
  kx::HelpHook = nullptr;
  Check(error == 0 && viewing.probes == 4, "the viewer missed keys of the round");
  const bool cut = viewing.index.size() - 1 < PlainIndex(viewing.file, 65535 + 1).size() - 1;
  Check(cut == (std::count(t.host.tones.begin(), t.host.tones.end(), 100u) > 0),
        "the low beep does not tell whether the index took every line");
  return 0;
}
