/*
 * Recognises colour codes and works out what a text looks like without them. ColourCodeAt is the
 * one place that decides what a code is; the header's scanner calls it at each position, so
 * lengths, stripped texts and drawing agree.
 */
#include "toolbox/console/markup.h"

#include <cctype>

namespace kx {

bool ColourCodeAt(std::string_view text, size_t at, ColourCode& code) {
  if (at + 4 >= text.size() || text[at] != '{' || text[at + 4] != '}') return false;
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  code.kind = char(std::toupper(static_cast<unsigned char>(text[at + 1])));
  // "{F14}" gives 14; "{Fxy}" gives -1, which still takes up five characters but leaves the
  // colours alone.
  code.number = digit(text[at + 2]) && digit(text[at + 3])
                    ? (text[at + 2] - '0') * 10 + (text[at + 3] - '0')
                    : -1;
  return true;
}

void ApplyColourCode(const ColourCode& code, int baseFg, int baseBg, int& fg, int& bg) {
  switch (code.kind) {
    case 'F':
      if (code.number >= 0) fg = code.number;
      break;
    case 'B':
      if (code.number >= 0) bg = code.number;
      break;
    case 'N':
      fg = baseFg;
      bg = baseBg;
      break;
    default:
      break;
  }
}

int VisibleLength(std::string_view text) {
  int cells = 0;
  ScanMarkup(text, [&](size_t, char) { ++cells; }, [](const ColourCode&) {});
  return cells;
}

std::string StripColourCodes(std::string_view text) {
  std::string shown;
  ScanMarkup(text, [&](size_t, char c) { shown += c; }, [](const ColourCode&) {});
  return shown;
}

}  // namespace kx
