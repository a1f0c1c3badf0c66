/*
 * Small helpers for describing printer commands: value names, placeholder filling and the shared
 * control bytes.
 */
#include "veldrake/printer_commands.h"

namespace veldrake {

const char* NameOf(std::span<const NamedValue> names, long value) {
  for (const NamedValue& named : names) {
    if (named.value == value) return named.name;
  }
  return nullptr;
}

std::string FillIn(std::string_view text, std::string_view value) {
  std::string filled(text);
  size_t at = filled.find("{}");
  // Only the first "{}" is replaced; text without one comes back unchanged and the value is
  // dropped.
  if (at != std::string::npos) filled.replace(at, 2, value);
  return filled;
}

const char* SharedControlMeaning(uint8_t byte) {
  switch (byte) {
    case 8: return "backspace";
    case 9: return "horizontal tab";
    case 10: return "line feed";
    case 12: return "form feed";
    case 13: return "carriage return";
    default: return nullptr;
  }
}

}  // namespace veldrake
