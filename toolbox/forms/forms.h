// Data-entry forms: one framed window at a time with up to 30 labelled one-line fields, each
// controlled by a picture, filled in with keyboard and mouse, saved with F10 or abandoned with
// Esc. A caller opens the form, adds its fields, runs it, then reads the fields one by one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kx {

constexpr int kMaxFormItems = 30;
constexpr size_t kFormTextMax = 80;    // label, initial text, help line, picture, title, bottom line
constexpr size_t kFieldTextMax = 255;  // typed text, help topic, help file

// One field. Positions are relative to the form window: screen column = left + column,
// screen row = top + row.
struct FormItem {
  std::string label;        // drawn as given, in the frame colours (any character may mark it)
  std::string initialText;  // the caller's starting value, copied into `text` at every run
  uint8_t labelColumn = 0, labelRow = 0;
  uint8_t fieldColumn = 0, fieldRow = 0;
  uint8_t width = 0;        // screen cells of the field
  char fillChar = 0;        // shown in empty input positions
  std::string helpLine;     // bottom screen row while the field is current, padded to 80
  std::string picture;      // one character per cell; input letters A P L 1 F f X, else literals
  std::string text;         // the characters typed so far, input positions only, in order
  bool required = false;    // may not be empty when saving
  std::string helpTopic;    // shown by F1
};

// The one form of the module.
struct FormState {
  bool isOpen = false;
  uint8_t itemCount = 0;
  uint8_t exitKey = 0;  // scan code of the function key that ended the last run, else 0
  uint8_t left = 0, top = 0, right = 0, bottom = 0;  // the window, frame included
  std::string title;
  std::string bottomLine;  // the caller's prefix, then "Press F10 to Save, ESC To Abort"
  uint8_t frameStyle = 0;  // 0 single, 1 double, 2 blank
  uint8_t frameForeground = 0, frameBackground = 0;  // frame, title, bottom line, labels
  uint8_t fieldForeground = 0, fieldBackground = 0;
  std::string helpFile;  // for F1; empty means no help
  std::array<FormItem, kMaxFormItems> items{};  // fields 1..itemCount at items[0..]
};

// The forms of a run: none is open at the start.
struct FormsState {
  FormState Form;
  // Shown for every typed character of a "P" (password) field.
  char PasswordChar = '#';
};
FormsState& Forms();

// Clears the whole form and opens it; the bottom line becomes the prefix followed by
// "Press F10 to Save, ESC To Abort", cut to 80 characters.
void OpenForm(int left, int top, int right, int bottom, const std::string& title,
              const std::string& bottomLinePrefix, int frameType, int frameForeground,
              int frameBackground, int fieldForeground, int fieldBackground,
              const std::string& helpFile);

// Appends a field (numbered from 1 in the order added). A picture of one input letter other
// than "X", or an empty one ("A"), is widened to `width` cells. A 31st field ends the program.
// Without an open form it only sounds five bells.
void AddFormField(const std::string& label, const std::string& initialText, int labelColumn,
                  int labelRow, int fieldColumn, int fieldRow, int width, char fillChar,
                  const std::string& helpLine, const std::string& picture, bool required,
                  const std::string& helpTopic);

// Runs the form from the fields' initial texts. True when saved (F10 or its spot on the
// bottom line, with every required field filled); false when abandoned (Esc, the right
// button, "ESC To Abort") or, with exitOnFunctionKeys, ended by F2-F9 or the keys of scan
// codes 69 and 70 (their scan code is left in Forms().Form.exitKey). Without an open form:
// five bells and false.
bool RunForm(bool exitOnFunctionKeys);

// Field n's picture with its input positions filled from its text in order, ending before the
// first input position without a character. Empty for a field number that was not added.
std::string GetFieldText(int n);

// True when field n's text after the last run differs from its initial text.
bool FieldChanged(int n);

}  // namespace kx
