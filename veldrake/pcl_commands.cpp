// PCL 5 codes. An escape sequence is either ESC and one character from '0' to '~' ("escE"), or
// ESC, a parameterised character from '!' to '/', an optional group character from '`' to '~',
// then one or more value-and-parameter pairs: a value ("3", "-1", "16.67" or none, which reads
// as 0) and a parameter character, lower case when another pair of the same group follows,
// upper case on the last. "esc(s0p12h10V" is "esc(s0P", "esc(s12H" and "esc(s10V" in one.
#include <cstring>

#include "veldrake/printer_commands.h"

namespace veldrake {
namespace {

constexpr char kEsc = 27;

using enum CommandKind;

// A number without an entry is not an error for the style command: it is shown bare, while 1
// becomes "style 1 (italic)".
constexpr NamedValue kStyles[] = {
    {0, "upright"},   {1, "italic"},  {4, "condensed"}, {5, "condensed italic"},
    {8, "compressed"}, {24, "expanded"}, {32, "outline"}, {64, "inline"},
    {128, "shadowed"}, {160, "outline shadowed"}};
// The sign is part of the number looked up, so "-3" is light and "3" or "+3" is bold.
constexpr NamedValue kStrokeWeights[] = {
    {-7, "ultra thin"}, {-6, "extra thin"}, {-5, "thin"},      {-4, "extra light"},
    {-3, "light"},      {-2, "demi light"}, {-1, "semi light"}, {0, "medium"},
    {1, "semi bold"},   {2, "demi bold"},   {3, "bold"},        {4, "extra bold"},
    {5, "black"},       {6, "extra black"}, {7, "ultra black"}};
constexpr NamedValue kSpacings[] = {{0, "fixed spacing"}, {1, "proportional spacing"}};
// Two numbers may share a name. The number is shown beside it, so "typeface 3 (Courier)" and
// "typeface 4099 (Courier)" stay distinct.
constexpr NamedValue kTypefaces[] = {{0, "Line Printer"}, {3, "Courier"},      {4099, "Courier"},
                                     {4101, "CG Times"},  {4148, "Univers"},   {16602, "Arial"},
                                     {16901, "Times New Roman"}};
constexpr NamedValue kOrientations[] = {
    {0, "portrait"}, {1, "landscape"}, {2, "reverse portrait"}, {3, "reverse landscape"}};
constexpr NamedValue kPageSizes[] = {
    {1, "Executive"}, {2, "Letter"}, {3, "Legal"},  {6, "Ledger"},
    {25, "A5"},       {26, "A4"},    {27, "A3"},    {80, "Monarch envelope"},
    {81, "Commercial 10 envelope"}, {90, "DL envelope"}, {91, "C5 envelope"},
    {100, "B5 envelope"}};
constexpr NamedValue kOnOff[] = {{0, "off"}, {1, "on"}};
constexpr NamedValue kPaperSources[] = {
    {0, "eject the page"},         {1, "paper from the main tray"},
    {2, "manual paper feed"},      {3, "manual envelope feed"},
    {4, "paper from the lower tray"}, {5, "paper from the optional source"},
    {6, "envelope feeder"}};
constexpr NamedValue kDuplex[] = {
    {0, "print on one side"}, {1, "print on both sides, long-edge binding"},
    {2, "print on both sides, short-edge binding"}};
constexpr NamedValue kDirections[] = {
    {0, "0 degrees"}, {90, "90 degrees"}, {180, "180 degrees"}, {270, "270 degrees"}};
// Switching underlining off is not a value of this command but a command of its own, with the
// parameter '@'.
constexpr NamedValue kUnderlines[] = {{0, "underline on (fixed)"}, {3, "underline on (floating)"}};
constexpr NamedValue kPitchModes[] = {
    {0, "pitch 10 cpi"}, {2, "pitch 16.7 cpi (compressed)"}, {4, "pitch 12 cpi (elite)"}};
constexpr NamedValue kLineEnds[] = {{0, "CR, LF and FF act alone"},
                                    {1, "CR adds LF"},
                                    {2, "LF and FF add CR"},
                                    {3, "CR adds LF, LF and FF add CR"}};
// The reverse of kOnOff: here 0 switches the function on, so the two tables cannot be merged.
constexpr NamedValue kWrap[] = {{0, "on"}, {1, "off"}};
constexpr NamedValue kCursorStack[] = {{0, "save the cursor position"},
                                       {1, "restore the cursor position"}};
constexpr NamedValue kMacroControl[] = {
    {0, "start macro definition"}, {1, "stop macro definition"}, {2, "execute macro"},
    {3, "call macro"},             {4, "enable macro overlay"},  {5, "disable macro overlay"},
    {6, "delete all macros"},      {7, "delete temporary macros"}, {8, "delete macro"},
    {9, "make macro temporary"},   {10, "make macro permanent"}};
constexpr NamedValue kRasterStart[] = {{0, "start raster graphics at the left edge"},
                                       {1, "start raster graphics at the cursor"}};
constexpr NamedValue kCompression[] = {{0, "unencoded"}, {1, "run-length"}, {2, "TIFF"},
                                       {3, "delta row"}, {5, "adaptive"}};
constexpr NamedValue kFills[] = {{0, "black"},         {1, "white (erase)"},
                                 {2, "shaded"},        {3, "cross-hatched"},
                                 {4, "user pattern"},  {5, "current pattern"}};
constexpr NamedValue kPatterns[] = {{0, "solid black"}, {1, "solid white"}, {2, "shading"},
                                    {3, "cross-hatch"}, {4, "user-defined"}};
constexpr NamedValue kTransparency[] = {{0, "transparent"}, {1, "opaque"}};
// The minus in "esc%-12345X" is read as the sign of the value, which is why the entry is negative.
// With any other number the command is refused.
constexpr NamedValue kUniversalExit[] = {{-12345, "universal exit language (UEL)"}};
// Both values are accepted and described alike; a third would be refused, because the command
// takes named values only.
constexpr NamedValue kEnterHpgl[] = {{0, "enter HP-GL/2 mode"}, {1, "enter HP-GL/2 mode"}};
constexpr NamedValue kEnterPcl[] = {{0, "return to PCL mode"}, {1, "return to PCL mode"}};

// One parameterised command.
struct PclCommand {
  // This character, the group and the parameter together are the key of a command. The search
  // stops at the first row that matches all three, so a second row with the same key would never
  // be used.
  char parameterised;
  char group;       // 0: the command has none
  // A lower-case parameter is raised to upper case before the search, so a row written in lower
  // case would never match.
  char parameter;   // in upper case
  CommandKind kind;
  // "{}" stands for the value. With `namedOnly` the value must be one of `names` and its name
  // stands for "{}"; otherwise a value that has a name adds it in brackets. A text without
  // "{}" takes no value but 0.
  const char* text;
  // A view of one of the constant tables above, which last as long as the program. Left empty, it
  // gives no value a name, so it must not be combined with `namedOnly`.
  std::span<const NamedValue> names = {};
  bool namedOnly = false;
};

// The same parameter letter means different things in different groups: 'X' is copies after "&l",
// a macro action after "&f" and a font ID after "(". Symbol sets have no rows, because there the
// parameter letter is part of the identifier; SymbolSetCommand reads them.
constexpr PclCommand kCommands[] = {
    // Font selection, primary ('(') and secondary (')': the same, said of the secondary font).
    {'(', 's', 'S', Italic, "style {}", kStyles},
    {'(', 's', 'B', Bold, "stroke weight {}", kStrokeWeights},
    {'(', 's', 'P', Spacing, "{}", kSpacings, true},
    {'(', 's', 'H', Pitch, "pitch {} cpi"},
    {'(', 's', 'V', Other, "height {} points"},
    {'(', 's', 'T', Other, "typeface {}", kTypefaces},
    {'(', 0, 'X', Other, "font ID {}"},
    // Page.
    {'&', 'l', 'O', Orientation, "orientation {}", kOrientations, true},
    {'&', 'l', 'A', Other, "page size {}", kPageSizes},
    {'&', 'l', 'D', Other, "{} lines per inch"},
    {'&', 'l', 'C', Other, "line spacing {}/48 inch"},
    {'&', 'l', 'E', Other, "top margin {} lines"},
    {'&', 'l', 'F', Other, "text length {} lines"},
    {'&', 'l', 'P', Other, "page length {} lines"},
    {'&', 'l', 'L', Other, "perforation skip {}", kOnOff, true},
    {'&', 'l', 'H', Other, "{}", kPaperSources, true},
    {'&', 'l', 'X', Other, "{} copies"},
    {'&', 'l', 'S', Other, "{}", kDuplex, true},
    {'&', 'l', 'U', Other, "left offset {} decipoints"},
    {'&', 'l', 'Z', Other, "top offset {} decipoints"},
    // Margins and the cursor.
    {'&', 'a', 'L', Other, "left margin at column {}"},
    {'&', 'a', 'M', Other, "right margin at column {}"},
    {'&', 'a', 'C', Other, "horizontal cursor position {} columns"},
    {'&', 'a', 'H', Other, "horizontal cursor position {} decipoints"},
    {'&', 'a', 'R', Other, "vertical cursor position {} rows"},
    {'&', 'a', 'V', Other, "vertical cursor position {} decipoints"},
    {'&', 'a', 'P', Other, "print direction {}", kDirections, true},
    {'*', 'p', 'X', Other, "horizontal cursor position {} dots"},
    {'*', 'p', 'Y', Other, "vertical cursor position {} dots"},
    {'&', 'f', 'S', Other, "{}", kCursorStack, true},
    // Text.
    {'&', 'd', 'D', Underline, "{}", kUnderlines, true},
    {'&', 'd', '@', Underline, "underline off"},
    {'&', 'k', 'H', Pitch, "character spacing {}/120 inch"},
    {'&', 'k', 'S', Pitch, "{}", kPitchModes, true},
    {'&', 'k', 'G', Other, "line termination: {}", kLineEnds, true},
    {'&', 's', 'C', Other, "end-of-line wrap {}", kWrap, true},
    // Macros.
    {'&', 'f', 'Y', Other, "macro ID {}"},
    {'&', 'f', 'X', Other, "{}", kMacroControl, true},
    // Raster graphics and rectangles.
    {'*', 't', 'R', Other, "raster resolution {} dpi"},
    {'*', 'r', 'A', Other, "{}", kRasterStart, true},
    {'*', 'r', 'B', Other, "end raster graphics"},
    {'*', 'r', 'C', Other, "end raster graphics"},
    {'*', 'r', 'S', Other, "raster width {} pixels"},
    {'*', 'r', 'T', Other, "raster height {} rows"},
    {'*', 'b', 'M', Other, "raster compression: {}", kCompression, true},
    {'*', 'c', 'A', Other, "rectangle width {} dots"},
    {'*', 'c', 'B', Other, "rectangle height {} dots"},
    {'*', 'c', 'H', Other, "rectangle width {} decipoints"},
    {'*', 'c', 'V', Other, "rectangle height {} decipoints"},
    {'*', 'c', 'P', Other, "fill the rectangle: {}", kFills, true},
    {'*', 'c', 'G', Other, "pattern ID {}"},
    {'*', 'v', 'T', Other, "current pattern: {}", kPatterns, true},
    {'*', 'v', 'N', Other, "source {}", kTransparency, true},
    {'*', 'v', 'O', Other, "pattern {}", kTransparency, true},
    // Units and languages.
    {'&', 'u', 'D', Other, "{} units per inch"},
    {'%', 0, 'X', Other, "{}", kUniversalExit, true},
    {'%', 0, 'B', Other, "{}", kEnterHpgl, true},
    {'%', 0, 'A', Other, "{}", kEnterPcl, true},
};

// ESC and one character.
struct PclTwoCharacter {
  // Must lie between '0' and '~': ReadSequence searches this table only for that range and treats
  // the characters from '!' to '/' as the start of a parameterised sequence.
  char character;
  CommandKind kind;
  const char* meaning;
};
constexpr PclTwoCharacter kTwoCharacter[] = {
    {'E', Reset, "printer reset"},
    {'9', Other, "clear the left and right margins"},
    {'=', Other, "half line feed"},
    {'Y', Other, "display functions on"},
    {'Z', Other, "display functions off"},
};

// The symbol sets that have a common name, by their identifier.
struct SymbolSet {
  // Compared with an identifier built from the number and the letter, so it is written without
  // leading zeros and with an upper-case letter: "8U", not "08U".
  const char* id;
  const char* name;
};
// A set that is not listed is still accepted and shown by its identifier alone, for example
// "symbol set 7J".
constexpr SymbolSet kSymbolSets[] = {
    {"0U", "ASCII"},           {"8U", "Roman-8"},        {"10U", "PC-8, code page 437"},
    {"11U", "PC-8 Danish/Norwegian"}, {"12U", "PC-850"}, {"17U", "PC-852"},
    {"0N", "ISO 8859-1 Latin 1"}, {"2N", "ISO 8859-2 Latin 2"}, {"9N", "ISO 8859-15 Latin 9"},
    {"9U", "Windows 3.0 Latin 1"}, {"19U", "Windows Latin 1"}, {"8M", "Math-8"},
    {"19M", "Symbol"},          {"579L", "Wingdings"}};

// A value as it was written, and whether it is a whole number (for the names).
struct Value {
  // The text is what the user is shown, the number what the tables are searched for. "16.67" has
  // the number 16 and is not whole, so `number` may be used only after `whole` has been checked.
  std::string written;  // "0" for a value left out
  bool whole = true;
  long number = 0;
};

// Unlike std::isdigit this has no undefined behaviour for a negative char, which bytes from 128 up
// are where char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value at `at`, moving past it; nullopt for a sign or a point without digits.
std::optional<Value> ReadValue(std::string_view code, size_t& at) {
  // Kept to tell a value left out from one that was begun, and to cut out the text as written.
  size_t start = at;
  bool negative = false;
  if (at < code.size() && (code[at] == '+' || code[at] == '-')) negative = code[at++] == '-';
  Value value;
  size_t digits = 0;
  // `digits` counts on both sides of the point, so ".5" and "5." are both values. At most nine
  // digits enter the number, which keeps it within 999999999 and so within a 32-bit long.
  for (; at < code.size() && IsDigit(code[at]); ++at, ++digits) {
    // Past nine digits the number has no name in any table; it is shown as written.
    if (digits < 9) value.number = value.number * 10 + (code[at] - '0');
    else value.whole = false;
  }
  if (at < code.size() && code[at] == '.') {
    for (++at; at < code.size() && IsDigit(code[at]); ++at, ++digits) {
      // Zeros after the point do not change the value: "3.0" still finds the name of 3, while
      // "3.5" finds none.
      if (code[at] != '0') value.whole = false;
    }
  }
  // Nothing was consumed, so the value was left out: in "esc&d@" the character here is already the
  // '@', and the default number 0 stands. A lone sign or point has moved `at` and falls to the
  // next test.
  if (at == start) {
    value.written = "0";
    return value;
  }
  if (digits == 0) return std::nullopt;
  if (negative) value.number = -value.number;
  value.written = std::string(code.substr(start, at - start));
  return value;
}

// A command that takes named values only turns "esc&l1O" into "orientation landscape" and refuses
// "esc&l9O". A text with no place for a value accepts "esc*rB" and refuses "esc*r1B". The others
// take whatever was written: "esc(s16.67H" is "pitch 16.67 cpi", and "esc&l26A" gains a name,
// "page size 26 (A4)".
std::optional<std::string> Meaning(const PclCommand& command, const Value& value) {
  // A value that is not whole must not be looked up: its number holds only part of what was
  // written, and 16.67 would take the name of 16.
  const char* name = value.whole ? NameOf(command.names, value.number) : nullptr;
  if (command.namedOnly) {
    if (name == nullptr) return std::nullopt;
    return FillIn(command.text, name);
  }
  if (std::strstr(command.text, "{}") == nullptr) {
    if (!value.whole || value.number != 0) return std::nullopt;
    return std::string(command.text);
  }
  std::string meaning = FillIn(command.text, value.written);
  if (name != nullptr) meaning += std::string(" (") + name + ")";
  return meaning;
}

// A value left out counts as 0 here too, so "esc(U" reads as the set 0U, ASCII.
std::optional<PrinterCommand> SymbolSetCommand(const Value& value, char terminator) {
  // An identifier is a number of up to 1023 and a letter; X there selects a font by its ID.
  if (!value.whole || value.number < 0 || value.number > 1023 || terminator < 'A' ||
      terminator > 'Z' || terminator == 'X') {
    return std::nullopt;
  }
  // Built from the number rather than the written text, so "esc(08U" and "esc(8U" both become "8U"
  // and find Roman-8.
  std::string id = std::to_string(value.number) + terminator;
  std::string meaning = "symbol set " + id;
  for (const SymbolSet& set : kSymbolSets) {
    if (id == set.id) meaning += std::string(" (") + set.name + ")";
  }
  return PrinterCommand{meaning, Other};
}

// One value-and-parameter pair of the sequence `parameterised`, `group`.
std::optional<PrinterCommand> ParameterisedCommand(char parameterised, char group,
                                                   char parameter, const Value& value) {
  // The secondary font's commands are the primary font's.
  const bool secondary = parameterised == ')';
  const char looked = secondary ? '(' : parameterised;
  // Stays empty when no row matches or when the value is refused; the caller treats both as an
  // unreadable code.
  std::optional<PrinterCommand> found;
  // Without a group, the parameter decides: "esc(10U" is a symbol set, while "esc(10X" goes to the
  // table and is "font ID 10".
  if (looked == '(' && group == 0 && parameter != 'X') {
    found = SymbolSetCommand(value, parameter);
  } else {
    for (const PclCommand& command : kCommands) {
      if (command.parameterised != looked || command.group != group ||
          command.parameter != parameter) {
        continue;
      }
      if (std::optional<std::string> meaning = Meaning(command, value)) {
        found = PrinterCommand{*meaning, command.kind};
      }
      // The key has matched, so the search ends even if the value was refused; no later row gets a
      // chance to accept it.
      break;
    }
  }
  // Only the words change, the kind stays: "esc)s3B" gives "secondary font stroke weight 3 (bold)"
  // and still counts as Bold.
  if (found && secondary) found->meaning = "secondary font " + found->meaning;
  return found;
}

// The escape sequence after the ESC at `at` - 1, moving past it.
bool ReadSequence(std::string_view code, size_t& at, std::vector<PrinterCommand>& commands) {
  // An ESC as the last byte starts nothing. On this and the other failures `commands` may already
  // hold pairs from the same sequence, so the caller must drop the list.
  if (at >= code.size()) return false;
  const char first = code[at++];
  if (first >= '0' && first <= '~') {
    for (const PclTwoCharacter& command : kTwoCharacter) {
      if (command.character == first) {
        commands.push_back({command.meaning, command.kind});
        return true;
      }
    }
    return false;
  }
  // Control characters, the space and bytes from 128 up are refused here, whether char is signed
  // or not: they come out either below '!' or above '/'.
  if (first < '!' || first > '/') return false;
  // 0 is also what the table rows without a group hold, so a missing group needs no case of its
  // own in the search.
  char group = 0;
  if (at < code.size() && code[at] >= '`' && code[at] <= '~') group = code[at++];
  // Group and first character hold for all pairs. "(s0p12h10V" passes three times: 0 with 'p', 12
  // with 'h', then 10 with 'V', whose upper case ends the sequence.
  for (;;) {
    std::optional<Value> value = ReadValue(code, at);
    // A value has to be followed by its parameter, so a sequence cut short, such as "esc(s0p12",
    // is refused as a whole although its first pair was readable.
    if (!value || at >= code.size()) return false;
    const char parameter = code[at++];
    // The range includes '@', which ends the underline-off command, and runs to '^'. The
    // continuing characters '`' to '~' lie exactly 32 higher, so subtracting 32 maps 'p' (112) to
    // 'P' (80) and '`' to '@'. The underscore between the two ranges belongs to neither.
    const bool last = parameter >= '@' && parameter <= '^';
    if (!last && (parameter < '`' || parameter > '~')) return false;
    std::optional<PrinterCommand> command =
        ParameterisedCommand(first, group, char(last ? parameter : parameter - 32), *value);
    // One unknown pair spoils the whole sequence, so the user is never shown a description with a
    // gap in it.
    if (!command) return false;
    commands.push_back(*command);
    if (last) return true;
  }
}

}  // namespace

// All or nothing: the commands come back in the order of the code, or nullopt if some part of it
// could not be read. At least one byte is consumed per pass, so the loop ends for every input.
std::optional<std::vector<PrinterCommand>> ReadPclCode(std::string_view code) {
  std::vector<PrinterCommand> commands;
  for (size_t at = 0; at < code.size();) {
    // Unsigned, so that bytes from 128 up do not turn negative in the comparisons. `at` is now
    // past the byte, where ReadSequence expects to start after an ESC.
    const auto byte = uint8_t(code[at++]);
    if (byte == uint8_t(kEsc)) {
      if (!ReadSequence(code, at, commands)) return std::nullopt;
    } else if (const char* shared = SharedControlMeaning(byte)) {
      commands.push_back({shared, Other});
    } else if (byte == 14) {
      // Bytes 14 and 15 are handled here and not among the shared controls because ESC/P gives
      // them other meanings: double width for one line, and condensed.
      commands.push_back({"select the secondary font", Other});
    } else if (byte == 15) {
      commands.push_back({"select the primary font", Other});
    } else {
      // A byte that none of the cases above knows makes the whole code unreadable, even after
      // commands that were recognised.
      return std::nullopt;
    }
  }
  // Only an empty code gets here without a command, and it has nothing to describe; a caller given
  // a list can count on at least one entry.
  if (commands.empty()) return std::nullopt;
  return commands;
}

}  // namespace veldrake
