#include <gtest/gtest.h>

#include <string>

#include "veldrake/definition_file.h"

using veldrake::EscapeToText;
using veldrake::TextFormFits;
using veldrake::TextToEscape;

namespace {

const std::string E(1, char(27));

struct Case {
  std::string input;
  std::string expected;
};

}  // namespace

TEST(EscapeToText, WritesEveryEscapeAsThreeLettersAndCutsToTwentyCharacters) {
  const Case cases[] = {
      {"", ""},
      {E + "E", "escE"},
      {E + "(s3B", "esc(s3B"},
      {"plain", "plain"},
      {E + E, "escesc"},
      {"ESC" + E, "ESCesc"},
      // 20 bytes with two ESC bytes: 24 characters of text, of which the first 20 remain.
      {E + "(s0p10h12v0s0b" + E + "&l0O", "esc(s0p10h12v0s0besc"},
      // The cut can fall inside the letters of an escape.
      {std::string(18, 'x') + E, std::string(18, 'x') + "es"},
  };
  for (const auto& c : cases) {
    std::string code = c.input;
    EscapeToText(code);
    EXPECT_EQ(code, c.expected) << "input of " << c.input.size() << " bytes";
  }
}

TEST(TextToEscape, ReplacesLowerCaseEscLeftToRightWithoutOverlaps) {
  const Case cases[] = {
      {"", ""},
      {"escE", E + "E"},
      {"esc(s3B", E + "(s3B"},
      {"ESC", "ESC"},
      {"Esc", "Esc"},
      {"eSc", "eSc"},
      {"escsc", E + "sc"},        // e s c s c: one escape, then the letters s and c
      {"eesc", "e" + E},
      {"esesc", "es" + E},
      {"escesc", E + E},
      {"es", "es"},
      // A full field ending in "esc": the 17 characters before it, then 27.
      {"abcdefghijklmnopqesc", "abcdefghijklmnopq" + E},
  };
  for (const auto& c : cases) {
    std::string text = c.input;
    TextToEscape(text);
    EXPECT_EQ(text, c.expected) << "text \"" << c.input << "\"";
  }
}

TEST(EscapeCodes, RoundTripHoldsForCodesThatFitAndHaveNoLiteralLetters) {
  const std::string codes[] = {E + "E", E + "&l1O", E + "(s10H", "\x12", E + "p1", E + "-0", ""};
  for (const auto& original : codes) {
    std::string code = original;
    EXPECT_TRUE(TextFormFits(code));
    EscapeToText(code);
    TextToEscape(code);
    EXPECT_EQ(code, original);
  }
  EXPECT_FALSE(TextFormFits(E + "(s0p10h12v0s0b" + E + "&l0O"));
  EXPECT_TRUE(TextFormFits(std::string(17, 'x') + E));
  EXPECT_FALSE(TextFormFits(std::string(18, 'x') + E));
}
