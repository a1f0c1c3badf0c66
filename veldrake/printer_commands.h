// The commands of the two printer families definitions are written for, read from a code's
// bytes: PCL 5 (laser printers: escape sequences with values, several of which may share one
// sequence) and ESC/P (dot-matrix printers: ESC and one character, some with argument bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldrake {

// What a command is about, as far as a field of the codes form can tell it.
enum class CommandKind { Other, Reset, Orientation, Italic, Bold, Underline, Spacing, Pitch };

struct PrinterCommand {
  std::string meaning;  // short and plain, printable ASCII only: "stroke weight 3 (bold)"
  CommandKind kind = CommandKind::Other;
};

// The commands `code` is made of, in order. Nothing (nullopt) for an empty code and for one
// that has any byte that is not part of a command the family's table knows: a code is read
// whole or not at all.
std::optional<std::vector<PrinterCommand>> ReadPclCode(std::string_view code);
std::optional<std::vector<PrinterCommand>> ReadEscPCode(std::string_view code);

// A value a command gives its own name to, in the families' tables.
struct NamedValue {
  int value;
  const char* name;
};
// The name `value` has in `names`; nullptr when it has none.
const char* NameOf(std::span<const NamedValue> names, long value);
// `text` with its "{}" replaced by `value`.
std::string FillIn(std::string_view text, std::string_view value);

// The meaning of a control byte that both families read alike (carriage return, line feed,
// form feed, backspace, tab); nullptr for any other byte.
const char* SharedControlMeaning(uint8_t byte);

}  // namespace veldrake
