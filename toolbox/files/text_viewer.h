// The text file viewer: a text file of any length shown read-only in a framed window, scrolled
// by line, page and column. Only the visible lines are read: an index of where every line
// starts is built once and kept, with the viewing place, so the same unchanged file opens again
// where the user left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_file.h"

namespace kx {

constexpr size_t kViewerStatusMax = 80;
// Widest part of a line that is shown; the rest of a longer line is never seen.
constexpr int kViewerLineMax = 255;
// Right alone stops here; Ctrl+Right goes on to the end of the widest line.
constexpr int kViewerRightLimit = 175;
// Heap cost of one index entry.
constexpr uint32_t kViewerEntryBytes = 8;
// Lines a wheel notch scrolls.
constexpr int kViewerWheelLines = 3;

// Byte offsets in a file, in rising order, held compactly as they are appended: of each entry
// the distance from the one before, in as many bytes as it needs at 7 bits each (one for a
// line shorter than 128 bytes), in blocks that are filled in turn; every 64th entry is kept
// whole, so that any entry is found in a few steps and the memory is about a byte a line.
class LineOffsets {
 public:
  uint32_t operator[](size_t k) const;
  size_t size() const { return size_; }
  void clear();
  // Appends `offset`, at least the last entry.
  void Append(uint32_t offset) { Append(&offset, 1); }
  // Appends `count` offsets in rising order, the first at least the last entry.
  void Append(const uint32_t* offsets, size_t count);
  // The heap this takes.
  size_t Bytes() const;

 private:
  static constexpr size_t kStride = 64, kBlockBytes = 4096;
  struct Anchor {
    uint32_t offset;  // of entry k * kStride
    uint32_t at;      // where the distances after it start (at most 5 bytes an entry)
  };
  uint8_t At(size_t at) const { return blocks_[at / kBlockBytes][at % kBlockBytes]; }

  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  std::vector<Anchor> anchors_;
  size_t used_ = 0, size_ = 0;
  uint32_t last_ = 0;
};

// What the viewer keeps between calls, for the program run.
struct ViewerState {
  // The status row drawn on the screen's last row while a file is shown.
  std::string ViewerStatusText = " Cursor Up/Dn/Lt/Rt, Page Up/Dn, Home/End";  // at most 80
  uint8_t ViewerStatusColour = 0x30;  // attribute: background * 16 + foreground
  // Offsets of the first byte of each line, then the end of the last line.
  LineOffsets LineIndex;
  bool indexBuilt = false;
  uint16_t lineCount = 0;
  uint16_t topLine = 1;  // line on the first text row
  uint8_t hOffset = 1;   // character of each line in the first text column
  dos::FileIdentity cachedEntry;  // the file last indexed
  uint8_t cachedRows = 0;         // screen rows when it was indexed (0: never)
};
ViewerState& Viewer();

// Start-up: the index is given back when the program ends.
void InitViewer();

// Shows `fileName` in the window with frame corners (x1, y1) and (x2, y2). frameType 0, 1, 2 as
// DrawFrame's; frameOption is the frame's shadow flag. With anyKeyCloses, a key the viewer does
// not use closes it and is left for the caller; without, only Esc and the right button close.
// F1 shows helpFile/helpTopic when either is given. Returns 0, or the DOS error of opening the
// file (nothing is drawn then), or that of a read that failed while the file was indexed or
// shown: the viewer then says so in an error pop-up and closes, its window left for the caller
// to restore.
uint16_t ViewFile(const std::string& fileName, int x1, int y1, int x2, int y2, int fg, int bg,
                  int frameType, int frameOption, bool anyKeyCloses, const std::string& helpFile,
                  const std::string& helpTopic);

}  // namespace kx
