// The text file viewer: a text file of any length shown read-only in a framed window, scrolled
// by line, page and column. Only the visible lines are read: an index of where every line
// starts is built once and kept, with the viewing place, so the same unchanged file opens again
// where the user left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

// The status row drawn on the screen's last row while a file is shown.
extern std::string ViewerStatusText;   // at most kViewerStatusMax characters
extern uint8_t ViewerStatusColour;     // attribute: background * 16 + foreground

// Byte offsets in a file, held in one block that is filled as a file is read: only the part
// that is written ever takes memory.
class LineOffsets {
 public:
  uint32_t operator[](size_t k) const { return data_[k]; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  void clear() {
    data_.reset();
    size_ = capacity_ = 0;
  }
  // Room for `n` offsets; the offsets held before are dropped.
  uint32_t* Reserve(size_t n) {
    data_.reset(new uint32_t[n]);
    capacity_ = n;
    size_ = 0;
    return data_.get();
  }
  // The first `n` offsets are the index; a block much larger than that is given back.
  void Keep(size_t n);

 private:
  std::unique_ptr<uint32_t[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// What the viewer keeps between calls, for the program run.
struct ViewerState {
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

// Start-up: the status row's defaults, no index; the index is given back when the program ends.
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
