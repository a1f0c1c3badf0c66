// Where the help pages meet the toolbox's colour markup: a five-character group "{" x y z "}"
// takes no cell. The screen and the message boxes read the same groups.
#pragma once

#include <cstddef>
#include <string>

namespace kx {

// True when a whole five-character colour group begins at byte p of text.
inline bool ColourGroupAt(const std::string& text, size_t p) {
  return p + 4 < text.size() && text[p] == '{' && text[p + 4] == '}';
}

}  // namespace kx
