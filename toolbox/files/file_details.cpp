#include "toolbox/files/file_details.h"

#include "platform/dos/dos_time.h"

namespace kx {

namespace {

constexpr char kDot = char(0xF9);

}  // namespace

std::string FormatThousands(int64_t value) {
  bool negative = value < 0;
  // The magnitude as unsigned, so that the most negative value has one too.
  uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
  std::string text = std::to_string(magnitude);
  for (long at = long(text.size()) - 3; at > 0; at -= 3) text.insert(size_t(at), 1, ',');
  return negative ? "-" + text : text;
}

std::string ZeroPad(uint16_t value, uint16_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string FormatTimeStamp(uint32_t packed) {
  dos::DateTime t = dos::Unpack(uint16_t(packed & 0xFFFF), uint16_t(packed >> 16));
  const char* suffix = t.hour >= 12 ? "pm" : "am";
  int hour = t.hour > 12 ? t.hour - 12 : t.hour == 0 ? 12 : t.hour;
  return ZeroPad(uint16_t(hour), 2) + ":" + ZeroPad(uint16_t(t.minute), 2) + ":" +
         ZeroPad(uint16_t(t.second), 2) + suffix + " " + ZeroPad(uint16_t(t.day), 2) + "/" +
         ZeroPad(uint16_t(t.month), 2) + "/" + ZeroPad(uint16_t(t.year), 2);
}

std::string AttributeText(uint8_t attr) {
  std::string text(4, kDot);
  if (attr & 0x01) text[0] = 'R';
  if (attr & 0x20) text[1] = 'A';
  if (attr & 0x04) text[2] = 'S';
  if (attr & 0x02) text[3] = 'H';
  return text;
}

void ShortenPath(std::string& text, uint8_t maximum) {
  size_t slash = text.find('\\');
  if (text.size() < maximum || slash == std::string::npos) return;
  // Drop characters after the first backslash until the next component starts right after it
  // and the text fits; a text with nothing more to drop stops there.
  while (slash + 1 < text.size() && !(text[slash + 1] == '\\' && text.size() <= maximum)) {
    text.erase(slash + 1, 1);
  }
  text.insert(slash + 1, "...");
}

}  // namespace kx
