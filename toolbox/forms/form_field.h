// The editing logic of one form field: what its picture accepts at each input position, how the
// editing keys and typed characters change its text and cursor position, and how the text is
// laid into the picture. Pure string logic; the form draws and waits.
//
// The cursor position counts input positions from 1; it may stand one beyond the last.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/forms/forms.h"

namespace kx {

constexpr char kCheckBoxLetter = 'X';

// A picture character that takes typed input (A P L 1 F f X); every other one is a literal.
bool IsInputLetter(char ch);
// Whether the input letter takes the character (a code page 437 code).
bool PictureAccepts(char letter, uint8_t ch);
// A picture of one input letter other than "X" (or an empty one, taken as "A") becomes that
// letter `width` times, at most 80; any other picture stays as given.
std::string WidenPicture(const std::string& picture, int width);

// The picture characters inside the field's width.
std::string VisiblePicture(const FormItem& item);
// The input letters among them, in order; their number is the input count.
std::string InputLetters(const FormItem& item);

// The visible picture with its input positions filled from `text` in order, ending before the
// first input position that has no character.
std::string FilledPicture(const FormItem& item);
// The field's `width` cells as shown: literals, typed characters (passwordChar for a "P"
// position) and fillChar in input positions not yet typed and in cells past the picture.
std::string FieldCells(const FormItem& item, char passwordChar);

// 0-based cell of the field where the cursor stands for `position`: the cell of that input
// position, the last cell of the picture when the position lies beyond the last, the first
// cell when the picture has none.
int CursorCell(const FormItem& item, int position);
// The cursor position for a click on the 0-based cell: that input position (the next one on
// a literal), at most length(text) + 1.
int PositionOfCell(const FormItem& item, int cell);
// The first input position's cell, else 0.
int FirstInputCell(const FormItem& item);

enum class FieldKey { Home, End, Left, Right, Backspace, Delete };
void EditField(FormItem& item, int& position, FieldKey key);
// A typed character at the cursor, in insert or overwrite mode; refused characters change
// nothing.
void TypeIntoField(FormItem& item, int& position, uint8_t ch, bool insert);

}  // namespace kx
