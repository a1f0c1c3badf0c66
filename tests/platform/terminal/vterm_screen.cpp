/*
 * Runs bytes through libvterm and reads back the screen they produce. Feed hands bytes to the
 * emulator, which calls the static handlers with the object as user pointer; modes, bells and
 * replies collect in its public fields. Cells, colours and the cursor are fetched from the
 * emulator at each question, so they reflect what has been fed so far.
 */
#include "tests/platform/terminal/vterm_screen.h"

#include <vterm.h>

#include "platform/cp437.h"

namespace pc::testing {

namespace {

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: self->cursorVisible = value->boolean; break;
    case VTERM_PROP_CURSORSHAPE: self->cursorShape = value->number; break;
    case VTERM_PROP_CURSORBLINK: self->cursorBlink = value->boolean; break;
    case VTERM_PROP_MOUSE: self->mouseMode = value->number; break;
    case VTERM_PROP_ALTSCREEN: self->altScreen = value->boolean; break;
    // Other properties are dropped, yet the handler still returns 1 to report them as handled.
    default: break;
  }
  return 1;
}

int OnBell(void* user) {
  static_cast<VtermScreen*>(user)->bells++;
  return 1;
}

void OnOutput(const char* bytes, size_t length, void* user) {
  static_cast<VtermScreen*>(user)->answers.append(bytes, length);
}

// Entries are positional: the property handler is fourth, the bell fifth. Libvterm keeps the
// pointer, so the table must outlive every emulator.
const VTermScreenCallbacks kCallbacks = {nullptr, nullptr, nullptr, OnTermProp,
                                         OnBell,  nullptr, nullptr, nullptr};

VTermScreenCell CellOf(VTermScreen* screen, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
  return cell;
}

ShownColour Shown(VTermScreen* screen, VTermColor colour) {
  ShownColour shown;
  // The flags and the index must be read first: the conversion below overwrites the colour in
  // place, hence the parameter by value.
  shown.isDefault = VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour);
  shown.indexed = VTERM_COLOR_IS_INDEXED(&colour);
  if (shown.indexed) shown.index = colour.indexed.idx;
  vterm_screen_convert_color_to_rgb(screen, &colour);
  shown.r = colour.rgb.red;
  shown.g = colour.rgb.green;
  shown.b = colour.rgb.blue;
  return shown;
}

}  // namespace

VtermScreen::VtermScreen(int rowCount, int columnCount)
    : rows(rowCount), columns(columnCount), vt_(vterm_new(rowCount, columnCount)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Callbacks go in before the reset, so that the modes it sets reach the fields.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_output_set_callback(vt_, OnOutput, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void VtermScreen::Resize(int rowCount, int columnCount) {
  // Text clips at `columns`, so the fields must change along with the emulator's size.
  rows = rowCount;
  columns = columnCount;
  vterm_set_size(vt_, rowCount, columnCount);
}

char32_t VtermScreen::Char(int row, int column) const {
  VTermScreenCell cell = CellOf(screen_, row, column);
  // An erased cell holds 0 and reads as a space.
  return cell.chars[0] == 0 ? U' ' : char32_t(cell.chars[0]);
}

std::string VtermScreen::Text(int row, int column, int count) const {
  std::string text;
  // Stops at the right edge: with 80 columns, five cells from column 78 give only 78 and 79.
  for (int c = column; c < column + count && c < columns; ++c) AppendUtf8(text, Char(row, c));
  return text;
}

ShownColour VtermScreen::Fg(int row, int column) const {
  return Shown(screen_, CellOf(screen_, row, column).fg);
}

ShownColour VtermScreen::Bg(int row, int column) const {
  return Shown(screen_, CellOf(screen_, row, column).bg);
}

bool VtermScreen::Bold(int row, int column) const {
  return CellOf(screen_, row, column).attrs.bold;
}

bool VtermScreen::Underline(int row, int column) const {
  // Underline is a style number, not a flag, so any style counts.
  return CellOf(screen_, row, column).attrs.underline != 0;
}

bool VtermScreen::Reverse(int row, int column) const {
  return CellOf(screen_, row, column).attrs.reverse;
}

int VtermScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int VtermScreen::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

}  // namespace pc::testing
