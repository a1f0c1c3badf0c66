/*
 * Checks the kx text helpers by comparing plain values: padding, repeated characters, letter case,
 * trimming, numbers and scan codes. Just the last case starts a test machine, because it looks at
 * the type-ahead buffer; the others call the helpers directly.
 */
#include "toolbox/input/text_helpers.h"

#include <gtest/gtest.h>

#include "tests/support/test_machine.h"

TEST(TextHelpers, PadStringPadsOnEitherSideAndNeverCuts) {
  // A positive n pads on the right and a negative one on the left. Zero is a case of its own: it
  // gives an empty string even for "ab".
  const struct {
    const char* text;
    int n;
    const char* padded;
  } cases[] = {{"ab", 5, "ab   "}, {"ab", -5, "   ab"}, {"abcdef", 3, "abcdef"},
               {"abcdef", -3, "abcdef"}, {"ab", 0, ""}, {"", 2, "  "}};
  for (const auto& c : cases) EXPECT_EQ(kx::PadString(c.text, c.n), c.padded) << c.text << c.n;
}

TEST(TextHelpers, StringOfCharStaysWithinAShortString) {
  EXPECT_EQ(kx::StringOfChar('-', 3), "---");
  EXPECT_EQ(kx::StringOfChar('-', 0), "");
  EXPECT_EQ(kx::StringOfChar('-', -4), "");
  // The length is held at 255, not wrapped: 300 kept in one byte would have come out as 44.
  EXPECT_EQ(kx::StringOfChar('-', 300).size(), 255u);
}

TEST(TextHelpers, CaseChangesTouchOnlyPlainLetters) {
  EXPECT_EQ(kx::UpperCase("abz AZ 1\x84"), "ABZ AZ 1\x84");
  EXPECT_EQ(kx::LowerCase("ABZ az 1\x8E"), "abz az 1\x8E");
  EXPECT_EQ(kx::TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(kx::TrimSpaces("   "), "");
}

TEST(TextHelpers, NumbersToAndFromText) {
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
  // A result of 0 does not tell a failed parse from a real zero: 2147483648, one past the int32_t
  // maximum, gives 0 too.
  for (const auto& c : cases) EXPECT_EQ(kx::StrToIntOrZero(c.text), c.value) << c.text;
}

TEST(TextHelpers, LetterScanCodesAreThoseOfTheLetterKeys) {
  // The letter keys of the keyboard, in either case.
  EXPECT_EQ(kx::LetterScanCode('a'), pc::ScanCodeOfCharacter('a'));
  EXPECT_EQ(kx::LetterScanCode('O'), pc::ScanCodeOfCharacter('o'));
  EXPECT_EQ(kx::LetterScanCode('z'), pc::ScanCodeOfCharacter('Z'));
  EXPECT_EQ(kx::LetterScanCode('1'), 0);
  EXPECT_EQ(kx::LetterScanCode('['), 0);
  EXPECT_EQ(kx::LetterScanCode(' '), 0);
}

TEST(TextHelpers, FlushKeyboardEmptiesTheTypeAhead) {
  testing_support::TestMachine t;
  auto& m = t.Start();
  // One key with a character and one with character 0, so both kinds have to be drained.
  m.PushKey('a', pc::ScanCodeOfCharacter('a'));
  m.PushKey(0, pc::scan::F1);
  kx::FlushKeyboard();
  EXPECT_FALSE(m.KeyWaiting());
}
