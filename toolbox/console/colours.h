// The colour scheme: one shared set of colour roles that every toolbox component draws with.
// Pairs are foreground/background; the hot-letter and file-list roles are single colours.
// InitScreen loads the monochrome or the colour set by the adapter; the application may change
// any role afterwards and the change shows at the next redraw.
#pragma once

#include <cstdint>

namespace kx {

struct ColourPair {
  uint8_t fg = 0;
  uint8_t bg = 0;
};

// The roles of one program run. A run starts with the colour set, until InitScreen chooses.
struct ColourState {
  ColourPair MainText{0, 3};
  ColourPair SelectBar{0, 2};
  uint8_t HotLetter = 14;         // foreground
  uint8_t HotLetterBack = 3;      // background of a hot letter on a normal line
  uint8_t HotLetterBarBack = 2;   // background of a hot letter on the highlighted line
  ColourPair HelpBox{0, 3};
  ColourPair SearchBox{14, 3};
  ColourPair ErrorBox{15, 4};
  uint8_t DriveEntry = 0;         // foregrounds on the MainText background
  uint8_t DirectoryEntry = 0;
  uint8_t FileEntry = 15;
  ColourPair ListText{0, 3};
  ColourPair ListBar{0, 2};
};
ColourState& Colours();

void SetMonochromeColours();
void SetColourColours();

}  // namespace kx
