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
// A missing file or topic, or a read of the file that fails, is reported in a box and nothing
// else is shown; a read that fails while the window is open closes it after its box.
void ShowHelp(const std::string& fileName, const std::string& topic);
// The same for the topic whose header line starts at byte `headerAt` of the file, named
// `topic` (as the search found it: of two topics with one name, each opens its own). When the
// file no longer has that header there, the first topic of that name opens.
void ShowHelpTopicAt(const std::string& fileName, const std::string& topic, uint64_t headerAt);

// Start-up: F1 everywhere reaches ShowHelp; no search is running.
void InitHelp();

}  // namespace kx
