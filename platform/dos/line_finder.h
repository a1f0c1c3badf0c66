// Where the lines of a text start, found 64 bytes at a time with the processor's vector
// instructions: how the text viewer indexes a file of any length without reading it line by
// line. CR LF, a lone LF and a lone CR each end a line; Ctrl-Z ends the text.
#pragma once

#include <cstdint>

namespace dos {

// The scan of one text, fed to FindLines block by block in the text's order. A line starts
// after a LF, and after a CR that no LF follows (the LF after a CR ends that same line).
struct LineFinder {
  uint32_t* out = nullptr;  // the starts from the second line on: out[0] is where line 2 starts
  uint32_t limit = 0;       // starts `out` may take
  uint32_t count = 0;       // starts found
  uint64_t lastLf = 0;      // the last byte looked at was a LF (1) ...
  uint64_t lastCr = 0;      // ... or a CR (1)
  bool stopped = false;     // the text has more starts than the limit
  bool ended = false;       // a Ctrl-Z was met
  uint64_t end = 0;         // where the text ends (set by a Ctrl-Z, or by FinishLines)

  // More text may still give starts.
  bool Busy() const { return !stopped && !ended; }
};

// Scans `n` bytes of text that stand at `base` in the whole text, carrying on from the
// block before; does nothing once the finder is no longer busy.
void FindLines(LineFinder& finder, const char* text, uint32_t n, uint64_t base);

// The text has ended at `at` (or at its Ctrl-Z): a line end on its last byte starts a line
// there, which is where the last line ends.
void FinishLines(LineFinder& finder, uint64_t at);

// The ways of scanning there are. Each finds the same starts; FindLines takes the fastest
// the processor offers, and tests compare each that is available with the others.
enum class LineScan { Portable, Sse2, Avx2, Avx512 };
bool LineScanAvailable(LineScan scan);
// FindLines by the given way; one that is not available scans the portable way.
void FindLinesBy(LineScan scan, LineFinder& finder, const char* text, uint32_t n, uint64_t base);

}  // namespace dos
