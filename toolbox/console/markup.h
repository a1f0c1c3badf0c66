// Colour markup in toolbox texts: "{F" two digits "}" sets the foreground, "{B" two digits "}"
// the background, "{N" two characters "}" goes back to the base colours. A code takes no
// screen cell; any five characters from "{" to "}" count as one, whatever their letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

struct ColourCode {
  char kind = 0;    // the letter, in upper case: 'F', 'B', 'N' or another
  int number = -1;  // the two digits, or -1 when they are not digits
};

// True when a colour code starts at byte `at`; `code` then holds it.
bool ColourCodeAt(std::string_view text, size_t at, ColourCode& code);

// Walks the text in order: `shown(at, ch)` for every character that takes a cell (with its
// byte offset), `coded(code)` for every colour code.
template <class Shown, class Coded>
void ScanMarkup(std::string_view text, Shown&& shown, Coded&& coded) {
  ColourCode code;
  for (size_t at = 0; at < text.size();) {
    if (ColourCodeAt(text, at, code)) {
      coded(code);
      at += 5;
    } else {
      shown(at, text[at]);
      ++at;
    }
  }
}

// The colours after `code`: F and B with two digits set their colour, N goes back to the base.
void ApplyColourCode(const ColourCode& code, int baseFg, int baseBg, int& fg, int& bg);

// The number of cells the text takes: every colour code removed.
int VisibleLength(std::string_view text);

// The text without its colour codes.
std::string StripColourCodes(std::string_view text);

}  // namespace kx
