// Framed, optionally shadowed boxes, and whole-screen images saved under windows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"

namespace kx {

constexpr int kSingleFrame = 0;
constexpr int kDoubleFrame = 1;
constexpr int kBlankFrame = 2;
constexpr uint8_t kShadowAttribute = 0x08;
constexpr uint32_t kSavedScreenBytes = pc::kVideoBytes;

// The eight frame characters of a frame type: top-left, top, top-right, left, right,
// bottom-left, bottom, bottom-right. Types other than 0-2 draw as single lines.
const std::string& FrameSet(int frameType);

// Corners (x1, y1) and (x2, y2) inclusive; the inside is cleared to spaces in fg/bg.
// A shadow (shadow == 1) darkens the cells one column right and one row below, cut at the
// screen's right and bottom edges.
void DrawFrame(int x1, int y1, int x2, int y2, int fg, int bg, int frameType, int shadow);
// DrawFrame, then the title from (x1 + 2, y1) and the footer ending at column x2 - 2 of row y2.
void DrawTitledFrame(int x1, int y1, int x2, int y2, int fg, int bg, const std::string& title,
                     const std::string& footer, int frameType, int shadow);

// A copy of the whole 80 x 50 text buffer, owned by the handle from SaveScreen until
// RestoreScreen. An empty handle (SaveScreen lacked memory) restores and frees nothing.
struct SavedScreen {
  std::unique_ptr<std::array<uint8_t, kSavedScreenBytes>> image;
};

// Below 8000 free bytes sounds the two-tone warning and leaves the handle as it was.
void SaveScreen(SavedScreen& handle);
// Puts the image back and frees it.
void RestoreScreen(SavedScreen& handle);
// Puts the image back and keeps it.
void RedrawSavedScreen(const SavedScreen& handle);

}  // namespace kx
