// The help viewer: one framed, shadowed window in the middle of the screen showing a topic of
// a help file, with hot spots to follow, a history to go back through, the contents page on
// F2, the search on F3 and "Help on Help" on F1. Every F1 of the toolbox ends up here.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

constexpr char kHelpFooter[] = " Press ESC When Done ";
// The attribute of the hot spot under the cursor: light green on red.
constexpr uint8_t kHotSpotHighlight = 0x4A;
constexpr int kHotSpotForeground = 14;
constexpr uint32_t kHistoryEntryBytes = 88;
// Free memory a history entry needs above it.
constexpr uint32_t kHistoryReserve = 17000;

// Shows `topic` of the help file `fileName` (used as passed: a bare name is looked up in the
// current directory) until the user closes the window; a blank topic shows the contents.
// A missing file or topic is reported in a box and nothing else is shown.
void ShowHelp(const std::string& fileName, const std::string& topic);

}  // namespace kx
