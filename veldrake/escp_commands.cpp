// ESC/P codes: a control byte alone (SI: condensed), or ESC and one command character, which
// some commands follow with argument bytes. A switch takes 0 or 1 as a byte or as the digit
// ("esc-1" and "esc-<01>" both turn underlining on); a number is one byte (column 10 is <0A>).
#include "veldrake/printer_commands.h"

namespace veldrake {
namespace {

constexpr uint8_t kEsc = 27;

using enum CommandKind;

enum class Argument {
  None,
  Choice,         // one byte, one of `names`
  ChoiceOrDigit,  // the same, or the digit of one of them ('0' for 0)
  Number,         // one byte, any value
  MasterSelect,   // one byte of style bits
  PageLength,     // n lines, or 0 and then n inches
};

constexpr NamedValue kUnderline[] = {{0, "underline off"}, {1, "underline on"}};
constexpr NamedValue kProportional[] = {{0, "proportional off"}, {1, "proportional on"}};
constexpr NamedValue kQuality[] = {{0, "draft quality"}, {1, "near letter quality (NLQ)"}};
constexpr NamedValue kDoubleWidth[] = {{0, "double width off"}, {1, "double width on"}};
constexpr NamedValue kDoubleHeight[] = {{0, "double height off"}, {1, "double height on"}};
constexpr NamedValue kScript[] = {{0, "superscript on"}, {1, "subscript on"}};
constexpr NamedValue kUnidirectional[] = {{0, "unidirectional printing off"},
                                          {1, "unidirectional printing on"}};
constexpr NamedValue kCharacterTables[] = {{0, "italic character table"},
                                           {1, "graphics character table"}};
constexpr NamedValue kCountries[] = {
    {0, "USA"},     {1, "France"},    {2, "Germany"},   {3, "United Kingdom"}, {4, "Denmark I"},
    {5, "Sweden"},  {6, "Italy"},     {7, "Spain I"},   {8, "Japan"},          {9, "Norway"},
    {10, "Denmark II"}, {11, "Spain II"}, {12, "Latin America"}};

struct EscPCommand {
  uint8_t character;  // after ESC
  CommandKind kind;
  Argument argument;
  // "{}" stands for the name of a choice or for a number.
  const char* text;
  std::span<const NamedValue> names = {};
};

constexpr EscPCommand kCommands[] = {
    {'@', Reset, Argument::None, "printer reset"},
    {'4', Italic, Argument::None, "italic on"},
    {'5', Italic, Argument::None, "italic off"},
    {'E', Bold, Argument::None, "bold on"},
    {'F', Bold, Argument::None, "bold off"},
    {'G', Other, Argument::None, "double-strike on"},
    {'H', Other, Argument::None, "double-strike off"},
    {'-', Underline, Argument::ChoiceOrDigit, "{}", kUnderline},
    {'P', Pitch, Argument::None, "10 cpi"},
    {'M', Pitch, Argument::None, "12 cpi"},
    {'g', Pitch, Argument::None, "15 cpi"},
    {15, Pitch, Argument::None, "condensed on"},
    {14, Other, Argument::None, "double width for one line"},
    {'p', Spacing, Argument::ChoiceOrDigit, "{}", kProportional},
    {'!', Other, Argument::MasterSelect, "print mode: {}"},
    {'x', Other, Argument::ChoiceOrDigit, "{}", kQuality},
    {'W', Other, Argument::ChoiceOrDigit, "{}", kDoubleWidth},
    {'w', Other, Argument::ChoiceOrDigit, "{}", kDoubleHeight},
    {'S', Other, Argument::ChoiceOrDigit, "{}", kScript},
    {'T', Other, Argument::None, "superscript and subscript off"},
    {'t', Other, Argument::ChoiceOrDigit, "{}", kCharacterTables},
    {'R', Other, Argument::Choice, "international character set: {}", kCountries},
    {'0', Other, Argument::None, "line spacing 1/8 inch"},
    {'2', Other, Argument::None, "line spacing 1/6 inch"},
    {'C', Other, Argument::PageLength, "page length {}"},
    {'N', Other, Argument::Number, "skip {} lines over the perforation"},
    {'O', Other, Argument::None, "skip over the perforation off"},
    {'l', Other, Argument::Number, "left margin at column {}"},
    {'Q', Other, Argument::Number, "right margin at column {}"},
    {'<', Other, Argument::None, "unidirectional printing for one line"},
    {'U', Other, Argument::ChoiceOrDigit, "{}", kUnidirectional},
    {'8', Other, Argument::None, "paper-out detector off"},
    {'9', Other, Argument::None, "paper-out detector on"},
    {'#', Other, Argument::None, "MSB control off"},
    {'=', Other, Argument::None, "MSB set to 0"},
    {'>', Other, Argument::None, "MSB set to 1"},
};

// The control bytes that act alone, beside the ones both families share.
struct EscPControl {
  uint8_t byte;
  CommandKind kind;
  const char* meaning;
};
constexpr EscPControl kControls[] = {
    {7, Other, "beeper"},
    {11, Other, "vertical tab"},
    {14, Other, "double width for one line"},
    {15, Pitch, "condensed on"},
    {17, Other, "select printer"},
    {18, Pitch, "condensed off"},
    {19, Other, "deselect printer"},
    {20, Other, "double width for one line off"},
    {24, Other, "cancel the line"},
};

// The print mode bits of "esc!", lowest first; bit 0 clear is 10 cpi.
constexpr const char* kModeBits[] = {"12 cpi",        "proportional",  "condensed", "bold",
                                     "double-strike", "double width", "italic",    "underline"};

std::string PrintMode(uint8_t bits) {
  std::string modes = bits & 1 ? "" : "10 cpi";
  for (int bit = 0; bit < 8; ++bit) {
    if (!(bits & (1 << bit))) continue;
    if (!modes.empty()) modes += ", ";
    modes += kModeBits[bit];
  }
  return modes;
}

// The argument bytes of `command` at `at`, moving past them; nullopt when they are missing or
// are not values the command takes.
std::optional<std::string> Meaning(const EscPCommand& command, std::string_view code,
                                   size_t& at) {
  if (command.argument == Argument::None) return std::string(command.text);
  if (at >= code.size()) return std::nullopt;
  const auto n = uint8_t(code[at++]);
  switch (command.argument) {
    case Argument::None:
      break;
    case Argument::Choice:
    case Argument::ChoiceOrDigit: {
      const bool digit = command.argument == Argument::ChoiceOrDigit && n >= '0' && n <= '9';
      const char* name = NameOf(command.names, digit ? n - '0' : n);
      if (name == nullptr) return std::nullopt;
      return FillIn(command.text, name);
    }
    case Argument::Number:
      return FillIn(command.text, std::to_string(n));
    case Argument::MasterSelect:
      return FillIn(command.text, PrintMode(n));
    case Argument::PageLength: {
      if (n >= 1 && n <= 127) return FillIn(command.text, std::to_string(n) + " lines");
      if (n != 0 || at >= code.size()) return std::nullopt;
      const auto inches = uint8_t(code[at++]);
      if (inches < 1 || inches > 22) return std::nullopt;
      return FillIn(command.text, std::to_string(inches) + " inches");
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<PrinterCommand>> ReadEscPCode(std::string_view code) {
  std::vector<PrinterCommand> commands;
  for (size_t at = 0; at < code.size();) {
    const auto byte = uint8_t(code[at++]);
    if (byte == kEsc) {
      if (at >= code.size()) return std::nullopt;
      const auto character = uint8_t(code[at++]);
      const EscPCommand* found = nullptr;
      for (const EscPCommand& command : kCommands) {
        if (command.character == character) found = &command;
      }
      if (found == nullptr) return std::nullopt;
      std::optional<std::string> meaning = Meaning(*found, code, at);
      if (!meaning) return std::nullopt;
      commands.push_back({*meaning, found->kind});
      continue;
    }
    if (const char* shared = SharedControlMeaning(byte)) {
      commands.push_back({shared, Other});
      continue;
    }
    const EscPControl* control = nullptr;
    for (const EscPControl& candidate : kControls) {
      if (candidate.byte == byte) control = &candidate;
    }
    if (control == nullptr) return std::nullopt;
    commands.push_back({control->meaning, control->kind});
  }
  if (commands.empty()) return std::nullopt;
  return commands;
}

}  // namespace veldrake
