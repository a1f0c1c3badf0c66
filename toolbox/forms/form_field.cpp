/*
 * Matches a field's typed text to its picture, for display and for editing. The text has no
 * literals in it, so each walk over the visible picture counts input letters to pair the two.
 * Nothing is stored here: the caller owns the item and its 1-based position, passes both to
 * EditField or TypeIntoField, then shows the result through FieldCells and CursorCell.
 */
#include "toolbox/forms/form_field.h"

#include <algorithm>

namespace kx {

namespace {

// The dot, colon and backslash are refused here and added only for 'f', so 'F' takes a bare name
// and 'f' a path.
bool IsFileNameChar(uint8_t ch) {
  return ch == 33 || (ch >= 35 && ch <= 41) || ch == 45 || (ch >= 48 && ch <= 57) ||
         (ch >= 64 && ch <= 90) || (ch >= 95 && ch <= 123) || ch == 125 || ch == 126;
}

int TextLength(const FormItem& item) { return int(item.text.size()); }

}  // namespace

bool IsInputLetter(char ch) {
  switch (ch) {
    case 'A': case 'P': case 'L': case '1': case 'F': case 'f': case kCheckBoxLetter:
      return true;
    default:
      return false;
  }
}

bool PictureAccepts(char letter, uint8_t ch) {
  switch (letter) {
    case 'A':
    case 'P':
      // Every character the keyboard types: printable ASCII and the code page's characters
      // above it (accented letters, currency signs), never a control code or DEL.
      return ch >= 32 && ch != 127;
    case 'L':
      return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    case '1':
      return (ch >= '0' && ch <= '9') || ch == ' ' || ch == '+' || ch == '-' || ch == '.';
    case 'F':
      return IsFileNameChar(ch);
    case 'f':
      return IsFileNameChar(ch) || ch == '.' || ch == ':' || ch == '\\';
    case kCheckBoxLetter:
      return true;
    default:
      return false;
  }
}

std::string WidenPicture(const std::string& picture, int width) {
  if (picture.empty()) return WidenPicture("A", width);
  if (picture.size() == 1 && picture[0] != kCheckBoxLetter && IsInputLetter(picture[0])) {
    // The clamp keeps a negative width from turning into a huge size_t. Width 5 makes "1" into
    // "11111".
    return std::string(size_t(std::clamp(width, 0, int(kFormTextMax))), picture[0]);
  }
  return picture;
}

std::string VisiblePicture(const FormItem& item) {
  return item.picture.substr(0, std::min<size_t>(item.width, item.picture.size()));
}

std::string InputLetters(const FormItem& item) {
  std::string letters;
  for (char ch : VisiblePicture(item)) {
    if (IsInputLetter(ch)) letters += ch;
  }
  return letters;
}

// With picture "(111) 111", the text "12" gives "(12" and "123" gives "(123) ": literals are
// copied until an input position finds no character.
std::string FilledPicture(const FormItem& item) {
  std::string result;
  size_t next = 0;  // the next character of text
  for (char ch : VisiblePicture(item)) {
    if (!IsInputLetter(ch)) {
      result += ch;
    } else if (next < item.text.size()) {
      result += item.text[next++];
    } else {
      break;
    }
  }
  return result;
}

// Unlike FilledPicture, the walk goes on when the text runs out, so later literals still show.
// Picture "11/11", text "12", width 6 and fill '_' give "12/___".
std::string FieldCells(const FormItem& item, char passwordChar) {
  std::string cells(item.width, item.fillChar);
  const std::string picture = VisiblePicture(item);
  size_t next = 0;
  for (size_t cell = 0; cell < picture.size(); ++cell) {
    const char ch = picture[cell];
    if (!IsInputLetter(ch)) {
      cells[cell] = ch;
    } else if (next < item.text.size()) {
      cells[cell] = ch == 'P' ? passwordChar : item.text[next];
      ++next;
    }
  }
  return cells;
}

int CursorCell(const FormItem& item, int position) {
  const std::string picture = VisiblePicture(item);
  int count = 0;
  for (size_t cell = 0; cell < picture.size(); ++cell) {
    if (IsInputLetter(picture[cell]) && ++count == position) return int(cell);
  }
  return picture.empty() ? 0 : int(picture.size()) - 1;
}

// In "11/11" a click on the slash, cell 2, finds two input positions before it and gives 3. With
// text "1" the clamp lowers that to 2, so typing there leaves no gap.
int PositionOfCell(const FormItem& item, int cell) {
  const std::string picture = VisiblePicture(item);
  int before = 0;  // input positions left of the cell
  for (int c = 0; c < cell && c < int(picture.size()); ++c) {
    if (IsInputLetter(picture[size_t(c)])) ++before;
  }
  return std::clamp(before + 1, 1, TextLength(item) + 1);
}

int FirstInputCell(const FormItem& item) {
  const std::string picture = VisiblePicture(item);
  for (size_t cell = 0; cell < picture.size(); ++cell) {
    if (IsInputLetter(picture[cell])) return int(cell);
  }
  return 0;
}

void EditField(FormItem& item, int& position, FieldKey key) {
  std::string& text = item.text;
  const int length = TextLength(item);
  const int count = int(InputLetters(item).size());
  switch (key) {
    case FieldKey::Left:
      position = std::max(position - 1, 1);
      break;
    case FieldKey::Right:
      if (position < count) ++position;
      position = std::min(position, length + 1);
      break;
    case FieldKey::Home:
      position = 1;
      break;
    case FieldKey::End:
      // With 5 input positions, 2 characters put the cursor at 3, but 5 characters put it at 5,
      // not 6.
      position = std::max(std::min(length + 1, count), 1);
      break;
    case FieldKey::Backspace:
      if (length > 0 && position > 1 && position - 1 <= length) {
        text.erase(size_t(position - 2), 1);
        --position;
      }
      break;
    case FieldKey::Delete:
      if (length >= position) {
        text.erase(size_t(position - 1), 1);
      } else if (length > 0 && length == count && position > 1) {
        // A full field with the cursor after its last character: remove that character.
        text.erase(size_t(length - 1), 1);
        // length is still the count from before the erase: with 3 characters and the cursor at 4,
        // two remain and the cursor goes to 3.
        position = length;
      }
      break;
  }
}

void TypeIntoField(FormItem& item, int& position, uint8_t ch, bool insert) {
  const std::string letters = InputLetters(item);
  // This also refuses a cursor one beyond the last input position, where insert typing leaves it
  // after filling the field.
  if (position < 1 || position > int(letters.size())) return;
  const char letter = letters[size_t(position - 1)];
  if (!PictureAccepts(letter, ch)) return;
  std::string& text = item.text;
  const auto index = size_t(position - 1);
  if (index > text.size()) return;  // the cursor never stands beyond the end of the text
  if (letter == kCheckBoxLetter) {
    // Empty counts as "Y" before the toggle, so the first key gives "N" and the second "Y".
    if (text.empty()) text.assign(1, 'Y');
    // A further box in the same picture starts as 'Y'. The cursor does not advance, so repeated
    // keys toggle the same box.
    if (index == text.size()) {
      text += 'Y';
    } else {
      text[index] = text[index] == 'Y' ? 'N' : 'Y';
    }
    return;
  }
  if (insert) {
    // Inserting pushes the rest of the text right, so a field with every input position filled
    // takes nothing more.
    if (text.size() < letters.size()) {
      text.insert(index, 1, char(ch));
      ++position;
    }
    return;
  }
  if (index == text.size()) {
    if (text.size() >= kFieldTextMax) return;
    text += char(ch);
  } else {
    text[index] = char(ch);
  }
  // Overwriting holds the cursor on the last position, so further keys replace that character:
  // "abc" at 3 becomes "abx", then "aby".
  if (position < int(letters.size())) ++position;
}

}  // namespace kx
