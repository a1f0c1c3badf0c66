/*
 * Stateless helpers that work byte by byte and return their result as a new value, leaving the
 * caller's string unchanged.
 */
#include "toolbox/console/strings.h"

namespace kx {

std::string LongToText(int32_t value) { return std::to_string(value); }

std::string StringOfChar(char ch, int n) {
  if (n <= 0) return {};
  return std::string(size_t(n > 255 ? 255 : n), ch);
}

std::string PadString(const std::string& text, int n) {
  if (n == 0) return {};
  size_t width = size_t(n > 0 ? n : -n);
  // Must come before the subtraction below, which is unsigned and would wrap for longer text. A
  // width of -2 turns "9" into " 9".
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
    // Checked at every digit so that a long text cannot overflow the 64-bit value. The limit is
    // one above the largest positive result to let -2147483648 through; the same digits without a
    // minus are refused after the loop.
    if (value > 2147483648LL) return 0;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return 0;
  return int32_t(value);
}

}  // namespace kx
