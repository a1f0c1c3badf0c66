// The text file viewer: a text file of any length shown read-only in a framed window, scrolled
// by line, page and column. Only the visible lines are read: an index of where the lines
// start is built once and kept, with the viewing place, so the same unchanged file opens again
// where the user left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/dos_file.h"
#include "toolbox/files/line_index.h"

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

// What the viewer keeps between calls, for the program run.
struct ViewerState {
  // The status row drawn on the screen's last row while a file is shown.
  std::string ViewerStatusText = " Cursor Up/Dn/Lt/Rt, Page Up/Dn, Home/End";  // at most 80
  uint8_t ViewerStatusColour = 0x30;  // attribute: background * 16 + foreground
  // Offsets of the first byte of each line, then the end of the last line.
  kx::LineIndex LineIndex;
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
