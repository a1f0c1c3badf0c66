// A copy of the screen's video memory, read back by cell, 1-based; a cell outside the 80 x 50
// buffer (row 0 above a window at the top) reads as 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace testing_support {

using VideoMemory = std::array<uint8_t, pc::kVideoBytes>;

// One byte of a cell: 0 its character, 1 its attribute.
inline uint8_t CellByte(const VideoMemory& video, int column, int row, int byte) {
  if (column < 1 || column > pc::kColumns || row < 1 || row > pc::kMaxRows) return 0;
  return video[size_t(((row - 1) * pc::kColumns + (column - 1)) * 2 + byte)];
}

// The characters of a row, columns from..to.
inline std::string RowText(const VideoMemory& video, int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s += char(CellByte(video, c, row, 0));
  return s;
}

struct ScreenCopy {
  VideoMemory video{};
  uint8_t Char(int column, int row) const { return CellByte(video, column, row, 0); }
  uint8_t Attr(int column, int row) const { return CellByte(video, column, row, 1); }
  std::string Row(int row, int from = 1, int to = 80) const { return RowText(video, row, from, to); }
};

}  // namespace testing_support
