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

extern ColourPair MainText;
extern ColourPair SelectBar;
extern uint8_t HotLetter;         // foreground
extern uint8_t HotLetterBack;     // background of a hot letter on a normal line
extern uint8_t HotLetterBarBack;  // background of a hot letter on the highlighted line
extern ColourPair HelpBox;
extern ColourPair SearchBox;
extern ColourPair ErrorBox;
extern uint8_t DriveEntry;        // foregrounds on the MainText background
extern uint8_t DirectoryEntry;
extern uint8_t FileEntry;
extern ColourPair ListText;
extern ColourPair ListBar;

void SetMonochromeColours();
void SetColourColours();

}  // namespace kx
