/*
 * Compares the kx string helpers with fixed results, mostly at their edges: zero or negative
 * widths, empty text, bytes above 0x7F and numbers out of range.
 */
#include "toolbox/console/strings.h"

#include <gtest/gtest.h>


// The sign of the width picks the side: positive adds blanks after the text, negative before it.
// Width 0 gives an empty string.
TEST(Strings, PadStringPadsOnEitherSideAndNeverCuts) {
  const struct {
    const char* text;
    int n;
    const char* padded;
  } cases[] = {{"ab", 5, "ab   "}, {"ab", -5, "   ab"}, {"abcdef", 3, "abcdef"},
               {"abcdef", -3, "abcdef"}, {"ab", 0, ""}, {"", 2, "  "}};
  for (const auto& c : cases) EXPECT_EQ(kx::PadString(c.text, c.n), c.padded) << c.text << c.n;
}

TEST(Strings, StringOfCharStaysWithinAShortString) {
  EXPECT_EQ(kx::StringOfChar('-', 3), "---");
  EXPECT_EQ(kx::StringOfChar('-', 0), "");
  EXPECT_EQ(kx::StringOfChar('-', -4), "");
  EXPECT_EQ(kx::StringOfChar('-', 300).size(), 255u);
}

TEST(Strings, CaseChangesTouchOnlyPlainLetters) {
  EXPECT_EQ(kx::UpperCase("abz AZ 1\x84"), "ABZ AZ 1\x84");
  EXPECT_EQ(kx::LowerCase("ABZ az 1\x8E"), "abz az 1\x8E");
  EXPECT_EQ(kx::TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(kx::TrimSpaces("   "), "");
}

// Text must be a whole 32-bit number; trailing characters, inner blanks or overflow give 0, which
// a caller cannot tell from a real "0".
TEST(Strings, NumbersToAndFromText) {
  EXPECT_EQ(kx::LongToText(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(kx::LongToText(42), "42");
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"123", 123},          {"-45", -45},       {"+7", 7},
               {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
               {"2147483648", 0},     {"99999999999999999999", 0},
               {"", 0},               {"-", 0},           {"12a", 0},
               {"1 2", 0},            {"0x10", 0}};
  for (const auto& c : cases) EXPECT_EQ(kx::StrToIntOrZero(c.text), c.value) << c.text;
}
