// The field logic on its own: what each picture letter takes, how pictures widen, and how a
// text is laid into a picture.
#include "toolbox/forms/form_field.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kx::FormItem;

// Codes go through PictureAccepts in rising order from 1, so the result is sorted by code, and
// code 0 is left out. The counter is an int because a uint8_t would wrap at 255 and never end the
// loop.
std::string AllCharactersAccepted(char letter) {
  std::string accepted;
  for (int ch = 1; ch < 256; ++ch) {
    if (kx::PictureAccepts(letter, uint8_t(ch))) accepted += char(ch);
  }
  return accepted;
}

// Both ends are included, and the int bounds allow 255 as the upper one.
std::string Range(int from, int to) {
  std::string s;
  for (int ch = from; ch <= to; ++ch) s += char(ch);
  return s;
}

TEST(PictureLetters, EachLetterTakesExactlyItsCharacters) {
  // Any character: printable ASCII and code page 437 above it (typed é is 130), no controls.
  const std::string printable = Range(32, 126) + Range(128, 255);
  // The gaps between the ranges are the refused characters. 35 to 41 is # to ), so the double
  // quote (34) and the asterisk (42) stay out.
  const std::string fileName = std::string("!") + Range(35, 41) + "-" + Range(48, 57) +
                               Range(64, 90) + Range(95, 123) + "}~";
  struct Case {
    char letter;
    std::string accepted;
  } cases[] = {
      {'A', printable},
      {'P', printable},
      {'L', Range('A', 'Z') + Range('a', 'z')},
      {'1', std::string(" +-.") + Range('0', '9')},
      {'F', fileName},
      {'f', fileName + ".:\\"},
      {'X', Range(1, 255)},
  };
  for (const Case& c : cases) {
    std::string expected = c.accepted;
    // The file name case appends ".:\" after "~", so the expected text must be put into code
    // order. The comparison is unsigned because, where char is signed, codes from 128 up would
    // sort before the letters.
    std::sort(expected.begin(), expected.end(),
              [](char a, char b) { return uint8_t(a) < uint8_t(b); });
    EXPECT_EQ(AllCharactersAccepted(c.letter), expected) << "picture letter " << c.letter;
  }
}

TEST(PictureLetters, FileNameLettersRefuseSeparatorsAndBlanks) {
  for (char ch : std::string(" .:\\\"*+,/;<=>?[]|")) {
    EXPECT_FALSE(kx::PictureAccepts('F', uint8_t(ch))) << "'" << ch << "'";
  }
  for (char ch : std::string(" \"*+,/;<=>?[]|")) {
    EXPECT_FALSE(kx::PictureAccepts('f', uint8_t(ch))) << "'" << ch << "'";
  }
  EXPECT_FALSE(kx::PictureAccepts('A', 127));
  EXPECT_FALSE(kx::PictureAccepts('F', 130));  // an accented letter is no DOS name character
  EXPECT_FALSE(kx::PictureAccepts('/', '/'));  // a literal takes nothing
}

// A single input letter is repeated up to the width, at most 80 times, and an empty picture counts
// as "A". "X", a lone literal and longer pictures stay as they are.
TEST(PictureLetters, WideningOfOneLetterPictures) {
  struct Case {
    std::string picture;
    int width;
    std::string widened;
  } cases[] = {
      {"A", 8, "AAAAAAAA"},  {"", 4, "AAAA"},       {"1", 3, "111"},
      {"f", 2, "ff"},        {"X", 5, "X"},         {"11/11", 5, "11/11"},
      {"-", 4, "-"},         {"A", 0, ""},          {"L", 200, std::string(80, 'L')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kx::WidenPicture(c.picture, c.width), c.widened)
        << "\"" << c.picture << "\" width " << c.width;
  }
}

FormItem Field(const std::string& picture, int width, const std::string& text) {
  FormItem item;
  item.picture = kx::WidenPicture(picture, width);
  item.width = uint8_t(width);
  item.fillChar = '_';
  item.text = text;
  return item;
}

// "1234" in "11/11/11" gives 12, the slash, 34 and the second slash, then stops at the first
// position without a character. The cells go on with fill characters and the remaining literals,
// so an empty "(111)" reads back as "(" but shows "(___)".
TEST(FieldText, TextLaidIntoThePictureStopsAtTheFirstEmptyInputPosition) {
  struct Case {
    std::string picture;
    int width;
    std::string text;
    std::string filled;  // what the caller reads back
    std::string cells;   // what the field shows
  } cases[] = {
      {"11/11/11", 8, "1234", "12/34/", "12/34/__"},
      {"11/11/11", 8, "123456", "12/34/56", "12/34/56"},
      {"(111)", 5, "", "(", "(___)"},
      {"(111)", 5, "123", "(123)", "(123)"},
      {"A", 6, "abc", "abc", "abc___"},
      {"P", 4, "pw", "pw", "##__"},
      {"11/11", 8, "1234", "12/34", "12/34___"},  // picture short of width
      {"AAAAAAAA", 4, "abcdef", "abcd", "abcd"},                        // picture past width
  };
  for (const Case& c : cases) {
    const FormItem item = Field(c.picture, c.width, c.text);
    EXPECT_EQ(kx::FilledPicture(item), c.filled) << c.picture << " with " << c.text;
    EXPECT_EQ(kx::FieldCells(item, '#'), c.cells) << c.picture << " with " << c.text;
  }
}

// CursorCell takes a text position counted from 1 and returns a cell counted from 0. Position 3 is
// cell 3, because the slash holds cell 2.
TEST(FieldText, CursorCellsSkipLiterals) {
  const FormItem item = Field("11/11/11", 8, "1234");
  EXPECT_EQ(kx::FirstInputCell(item), 0);
  EXPECT_EQ(kx::CursorCell(item, 1), 0);
  EXPECT_EQ(kx::CursorCell(item, 3), 3);
  EXPECT_EQ(kx::CursorCell(item, 6), 7);
  EXPECT_EQ(kx::CursorCell(item, 7), 7);  // beyond the last input position: the last cell
  EXPECT_EQ(kx::FirstInputCell(Field("(111)", 5, "")), 1);
}

}  // namespace
