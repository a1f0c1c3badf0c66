// The screen saver that the event wait loops run at the idle time-out: the palette fades to
// black on a VGA, then a one-line message crawls over a black screen until a key, a click or a
// pointer movement; Tab cycles the message through three texts. Afterwards the palette, the
// screen and the cursor are exactly as they were, and the key that woke the screen is dropped.
#pragma once

#include <array>
#include <cstdint>

namespace kx {

// An image of the first 64 DAC registers: red, green, blue of 6 bits each.
using PaletteImage = std::array<uint8_t, 64 * 3>;

// The saver's own texts for the Tab cycle, and the message used when SaverMessage is empty.
inline constexpr const char* kSaverMaker = "Quorvane Software!";
inline constexpr const char* kSaverProduct = "Ostrelin!";
inline constexpr const char* kSaverFallback = "Press any key...";

// DAC registers 0-63 into `image`, zero-filled first (left zero without a VGA).
void ReadPalette(PaletteImage& image);
// Sets DAC registers 0-63 from `image` once the display's retrace has ended; no effect
// without a VGA.
void WritePalette(const PaletteImage& image);

// Fades the palette from `saved` (read afresh here) to black in 50 steps of 50 ms, then blanks
// the screen and sets `saved` back. A key, a button, or the pointer leaving the pixel position
// (pointerX, pointerY) stops it with `saved` set back at once; true when it was stopped so. The
// key is left waiting.
bool FadePalette(PaletteImage& saved, int16_t pointerX, int16_t pointerY);

// The saver itself, the event waits' SaverHook from StartToolbox on, called with the mouse
// pointer hidden. When the screen cannot be saved for
// lack of memory it shows nothing and returns at once, so that nothing is lost.
void ScreenSaver();

}  // namespace kx
