/*
 * Stateless helpers for text and keys: decimal conversion both ways, padding, trimming, ASCII-only
 * case changes and the scan code of a letter, plus a keyboard flush passed on to the machine.
 */
#include "toolbox/input/text_helpers.h"

#include "platform/machine.h"

namespace kx {

std::string LongToText(int32_t value) { return std::to_string(value); }

std::string StringOfChar(char ch, int n) {
  if (n <= 0) return {};
  return std::string(size_t(n > 255 ? 255 : n), ch);
}

// The sign of n picks the side: "ab" with 4 gets two trailing blanks, with -4 two leading ones.
// Longer text comes back uncut, so a caller that needs an exact width must cut it.
std::string PadString(const std::string& text, int n) {
  if (n == 0) return {};
  size_t width = size_t(n > 0 ? n : -n);
  if (text.size() >= width) return text;
  std::string pad(width - text.size(), ' ');
  return n > 0 ? text + pad : pad + text;
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

std::string TrimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

int32_t StrToIntOrZero(const std::string& text) {
  // A sign, then at least one digit, and nothing else; out of range is not a valid number.
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // Checked after each digit so that a long text cannot overflow value. The limit is one above
    // the positive maximum because -2147483648 is valid; 2147483648 without a minus is refused
    // below.
    if (value > 2147483648LL) return 0;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return 0;
  return int32_t(value);
}

uint8_t LetterScanCode(char ch) {
  static const uint8_t scans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (ch >= 'a' && ch <= 'z') return scans[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return scans[ch - 'A'];
  // 0 stands for no letter, so callers must rule it out before comparing it with a key code.
  return 0;
}

void FlushKeyboard() { pc::TheMachine().FlushKeys(); }

}  // namespace kx
