/*
 * Builds and runs a modal data-entry form on the text screen. OpenForm resets the single shared
 * form state, AddFormField appends to it, and RunForm draws it and loops: wait for an event, let
 * Dispatch act on it, stop once the outcome is no longer GoOn. Dispatch moves between fields,
 * checks required ones and leaves text changes to the form_field functions, redrawing the field
 * afterwards. The form stays open with its texts after a run, so results can be read, or the form
 * run again, until the next OpenForm.
 */
#include "toolbox/forms/forms.h"

#include <algorithm>

#include "platform/console_window.h"
#include "platform/machine.h"
#include "toolbox/console/beep_delay.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/forms/form_field.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/mouse.h"

namespace kx {

FormsState& Forms() { return pc::TheMachine().State<FormsState>(); }

namespace {

namespace scan = pc::scan;

constexpr char kSaveAbortText[] = "Press F10 to Save, ESC To Abort";

constexpr char kBracketedCheckBox[] = "[X]";

std::string Cut(const std::string& text, size_t max) { return text.substr(0, max); }

// Out-of-range values stop at the limit instead of wrapping: 300 becomes 255, not 44.
uint8_t ToByte(int value) { return uint8_t(std::clamp(value, 0, 255)); }

// Misuse of the form by a program is signalled by the console bell, five times.
void SoundFiveBells() {
  for (int i = 0; i < 5; ++i) Beep();
}

// One run of the form: which field is current and where its cursor stands.
struct Run {
  int current = 0;   // index into Form.items
  int position = 1;  // cursor position in the current field, counted in input positions
};

FormItem& Item(int index) { return Forms().Form.items[size_t(index)]; }

int FieldScreenColumn(const FormItem& item) { return Forms().Form.left + item.fieldColumn; }
int FieldScreenRow(const FormItem& item) { return Forms().Form.top + item.fieldRow; }

// FieldCells returns exactly the field's width, so each redraw also covers characters that were
// just deleted.
void DrawField(const FormItem& item) {
  const FormsState& forms = Forms();
  WriteAt(FieldScreenColumn(item), FieldScreenRow(item), FieldCells(item, forms.PasswordChar),
          forms.Form.fieldForeground, forms.Form.fieldBackground);
}

void PlaceCursorAtCell(const FormItem& item, int cell) {
  pc::GotoXY(FieldScreenColumn(item) + cell, FieldScreenRow(item));
}

void PlaceCursor(const Run& run) {
  const FormState& form = Forms().Form;
  if (form.itemCount == 0) return;
  const FormItem& item = Item(run.current);
  PlaceCursorAtCell(item, CursorCell(item, run.position));
}

void RedrawCurrentField(const Run& run) {
  DrawField(Item(run.current));
  PlaceCursor(run);
}

// Makes field `index` current: its help line on the bottom row, the cursor on its first
// input position.
void EnterField(Run& run, int index) {
  run.current = index;
  run.position = 1;
  const FormItem& item = Item(index);
  const ColourPair& main = Colours().MainText;
  // The help line was padded to 80 characters when the field was added, so it wipes a longer one
  // left by the previous field.
  WriteAt(1, ScreenRows(), item.helpLine, main.fg, main.bg);
  // For a picture without input letters this gives the first cell, where CursorCell would give the
  // last.
  PlaceCursorAtCell(item, FirstInputCell(item));
}

void MoveToField(Run& run, int step) {
  const FormState& form = Forms().Form;
  if (form.itemCount == 0) return;
  // Adding itemCount keeps the left side from going negative. With 4 fields, a step of -1 from
  // field 0 gives 3 % 4 = 3, and +1 from field 3 gives 8 % 4 = 0.
  EnterField(run, (run.current + step + form.itemCount) % form.itemCount);
}

// True when the form may end saved; otherwise the user is told which field is missing and
// that field becomes current.
bool TrySave(Run& run) {
  const FormState& form = Forms().Form;
  for (int i = 0; i < form.itemCount; ++i) {
    // The test looks at the typed text, not the filled picture, so literals alone do not satisfy a
    // required field, while a typed space does.
    if (!Item(i).required || !Item(i).text.empty()) continue;
    const std::string text = std::string(1, kLineBreak) + " You have not supplied a value " +
                             kLineBreak + " where one is required. " + kLineBreak;
    const ColourPair& box = Colours().ErrorBox;
    ShowPopup(5, 5, box.fg, box.bg, " Missing field ", text, " Press any key ", kSingleFrame, 1,
              true);
    EnterField(run, i);
    return false;
  }
  return true;
}

enum class Outcome { GoOn, Saved, Abandoned };

Outcome Click(Run& run, int x, int y) {
  const FormState& form = Forms().Form;
  for (int i = 0; i < form.itemCount; ++i) {
    const FormItem& item = Item(i);
    const int first = FieldScreenColumn(item);
    if (y != FieldScreenRow(item) || x < first || x >= first + item.width) continue;
    // EnterField sets the position to 1, so the clicked position has to be set after it.
    EnterField(run, i);
    // A bracketed check box keeps its cursor on the box whichever of its cells was clicked.
    if (item.picture != kBracketedCheckBox) run.position = PositionOfCell(item, x - first);
    RedrawCurrentField(run);
    break;
  }
  // The two column ranges match "F10 to Save" (11 cells) and "ESC To Abort" (12 cells) in a bottom
  // line whose last character stands at right - 2. With right = 70 they are 44 to 54 and 57 to 68.
  // Changing the wording of kSaveAbortText means changing these offsets.
  if (y == form.bottom && x >= form.right - 26 && x <= form.right - 16) {
    return TrySave(run) ? Outcome::Saved : Outcome::GoOn;
  }
  if (y == form.bottom && x >= form.right - 13 && x <= form.right - 2) return Outcome::Abandoned;
  return Outcome::GoOn;
}

// F1 and F10 are left out, so help and saving keep working when the caller asks for exit keys.
bool IsExitFunctionKey(uint8_t scanCode) {
  return (scanCode >= scan::F2 && scanCode <= scan::F9) || scanCode == scan::NumLock ||
         scanCode == scan::ScrollLock;
}

void EditCurrentField(Run& run, FieldKey key) {
  const FormState& form = Forms().Form;
  if (form.itemCount == 0) return;
  EditField(Item(run.current), run.position, key);
  RedrawCurrentField(run);
}

// One event of the form's loop.
Outcome Dispatch(Run& run, EventCode code, bool exitOnFunctionKeys) {
  FormState& form = Forms().Form;
  bool extended = false;
  const uint8_t key = EventByte(code, extended);
  // This comes before the other keys so that ScrollLock can end the form; without
  // exitOnFunctionKeys it only redraws the field below. The result is Abandoned, and a nonzero
  // exitKey is what tells the caller it was not Esc.
  if (extended && exitOnFunctionKeys && IsExitFunctionKey(key)) {
    form.exitKey = key;
    return Outcome::Abandoned;
  }
  if (key == pc::ch::Tab || key == pc::ch::Enter || (extended && key == scan::Down)) {
    MoveToField(run, 1);
  } else if (key == scan::ShiftTab || (extended && key == scan::Up)) {
    MoveToField(run, -1);
  } else if (key == pc::ch::Esc || (extended && key == kRightButtonCode)) {
    return Outcome::Abandoned;
  } else if (!extended && key == pc::ch::Backspace) {
    EditCurrentField(run, FieldKey::Backspace);
  } else if (extended) {
    switch (key) {
      case scan::F1:
        if (!form.helpFile.empty()) {
          ShowHelpThroughHook(form.helpFile,
                              form.itemCount > 0 ? Item(run.current).helpTopic : std::string());
          // The help display may have moved the cursor, so it is put back in the field.
          PlaceCursor(run);
        }
        break;
      case scan::F10:
        return TrySave(run) ? Outcome::Saved : Outcome::GoOn;
      case kLeftButtonCode:
        return Click(run, LastEvent().column, LastEvent().row);
      case scan::Home: EditCurrentField(run, FieldKey::Home); break;
      case scan::End: EditCurrentField(run, FieldKey::End); break;
      case scan::Left: EditCurrentField(run, FieldKey::Left); break;
      case scan::Right: EditCurrentField(run, FieldKey::Right); break;
      case scan::Delete: EditCurrentField(run, FieldKey::Delete); break;
      case scan::Insert:          // the keyboard keeps the Insert state; the cursor shape shows it
      case scan::ScrollLock:
        if (form.itemCount > 0) RedrawCurrentField(run);
        break;
      default:
        break;
    }
  } else if (form.itemCount > 0) {
    TypeIntoField(Item(run.current), run.position, key, InsertOn());
    RedrawCurrentField(run);
  }
  return Outcome::GoOn;
}

}  // namespace

void OpenForm(int left, int top, int right, int bottom, const std::string& title,
              const std::string& bottomLinePrefix, int frameType, int frameForeground,
              int frameBackground, int fieldForeground, int fieldBackground,
              const std::string& helpFile) {
  FormState& form = Forms().Form;
  // Assigning a fresh state drops the fields and texts of the previous form, so the caller must
  // read its results before opening another.
  form = FormState{};
  form.isOpen = true;
  form.left = ToByte(left);
  form.top = ToByte(top);
  form.right = ToByte(right);
  form.bottom = ToByte(bottom);
  form.title = Cut(title, kFormTextMax);
  // The hint has 31 characters, so a prefix of up to 49 leaves it whole; a longer prefix cuts the
  // hint from its end.
  form.bottomLine = Cut(bottomLinePrefix + kSaveAbortText, kFormTextMax);
  form.frameStyle = ToByte(frameType);
  form.frameForeground = ToByte(frameForeground);
  form.frameBackground = ToByte(frameBackground);
  form.fieldForeground = ToByte(fieldForeground);
  form.fieldBackground = ToByte(fieldBackground);
  form.helpFile = Cut(helpFile, kFieldTextMax);
}

void AddFormField(const std::string& label, const std::string& initialText, int labelColumn,
                  int labelRow, int fieldColumn, int fieldRow, int width, char fillChar,
                  const std::string& helpLine, const std::string& picture, bool required,
                  const std::string& helpTopic) {
  FormState& form = Forms().Form;
  if (!form.isOpen) {
    SoundFiveBells();
    return;
  }
  if (form.itemCount >= kMaxFormItems) {
    // The call must not return: with itemCount at 30, the next statement would index past the end
    // of items.
    pc::TheMachine().FatalToolboxError("There are too many form items!");
  }
  FormItem& item = form.items[form.itemCount++];
  item = FormItem{};
  item.label = Cut(label, kFormTextMax);
  item.initialText = Cut(initialText, kFormTextMax);
  item.labelColumn = ToByte(labelColumn);
  item.labelRow = ToByte(labelRow);
  item.fieldColumn = ToByte(fieldColumn);
  item.fieldRow = ToByte(fieldRow);
  item.width = ToByte(width);
  item.fillChar = fillChar;
  item.helpLine = PadString(Cut(helpLine, kFormTextMax), int(kFormTextMax));
  // The width has to be stored first, because the picture is widened to the clamped value. A width
  // of 100 still gives only 80 input letters, and the remaining cells show fillChar.
  item.picture = WidenPicture(Cut(picture, kFormTextMax), item.width);
  item.required = required;
  item.helpTopic = Cut(helpTopic, kFieldTextMax);
}

bool RunForm(bool exitOnFunctionKeys) {
  FormState& form = Forms().Form;
  if (!form.isOpen) {
    SoundFiveBells();
    return false;
  }
  // Cleared so that a key from an earlier run is not taken for the way this one ended.
  form.exitKey = 0;

  const int windowLeft = pc::WindowLeft(), windowTop = pc::WindowTop();
  const int windowRight = pc::WindowRight(), windowBottom = pc::WindowBottom();
  const int cursorX = pc::WhereX(), cursorY = pc::WhereY();
  // Field positions are computed as screen coordinates, so the window is opened to the whole
  // screen before anything is drawn or the cursor is placed.
  pc::Window(1, 1, pc::kColumns, ScreenRows());
  SavedScreen saved;
  SaveScreen(saved);
  const uint16_t shape = GetCursorShape();

  DrawTitledFrame(form.left, form.top, form.right, form.bottom, form.frameForeground,
                  form.frameBackground, form.title, form.bottomLine, form.frameStyle, 1);
  for (int i = 0; i < form.itemCount; ++i) {
    FormItem& item = Item(i);
    WriteAt(form.left + item.labelColumn, form.top + item.labelRow, item.label,
            form.frameForeground, form.frameBackground);
    // Every run starts over from the initial text; what was typed in an earlier run is lost here.
    item.text = item.initialText;
    DrawField(item);
  }
  ShowCursor();

  Run run;
  // A form without fields still runs: it can be saved or abandoned, and the field functions return
  // early.
  if (form.itemCount > 0) EnterField(run, 0);
  Outcome outcome = Outcome::GoOn;
  while (outcome == Outcome::GoOn) {
    // The shape is chosen again on each pass, so pressing Insert shows before the next wait.
    if (InsertOn()) {
      SetLineCursor();
    } else {
      SetBlockCursor();
    }
    // The pointer is visible only during the wait, so Dispatch never draws while it is on the
    // screen.
    if (Mouse().MousePresent) ShowMouse();
    const EventCode code = WaitEvent(true, true, false);
    if (Mouse().MousePresent) HideMouse();
    outcome = Dispatch(run, code, exitOnFunctionKeys);
  }

  // The saved edges count from 0 while Window counts from 1, hence the + 1. The window comes back
  // before the cursor, whose saved position was read inside that window.
  pc::Window(windowLeft + 1, windowTop + 1, windowRight + 1, windowBottom + 1);
  pc::GotoXY(cursorX, cursorY);
  SetCursorShape(shape);
  RestoreScreen(saved);
  // An abandoned run does not undo the edits: GetFieldText and FieldChanged still see what was
  // typed.
  return outcome == Outcome::Saved;
}

std::string GetFieldText(int n) {
  const FormState& form = Forms().Form;
  if (n < 1 || n > form.itemCount) return std::string();
  // n counts from 1 and the array from 0. The result includes the picture's literals, and a
  // password field gives its real characters, since passwordChar is used only for display.
  return FilledPicture(form.items[size_t(n - 1)]);
}

bool FieldChanged(int n) {
  const FormState& form = Forms().Form;
  if (n < 1 || n > form.itemCount) return false;
  const FormItem& item = form.items[size_t(n - 1)];
  // Compares the texts without literals. A check box that started empty and was toggled twice
  // holds "Y" and so counts as changed. Before the first run the text is empty, so a field with an
  // initial text also counts as changed.
  return item.text != item.initialText;
}

}  // namespace kx
