#include "toolbox/input/keys.h"

#include <gtest/gtest.h>

#include "platform/keyboard_layout.h"
#include "tests/support/test_machine.h"

TEST(Keys, LetterScanCodesAreThoseOfTheLetterKeys) {
  // The letter keys of the keyboard, in either case.
  EXPECT_EQ(kx::LetterScanCode('a'), pc::ScanCodeOfCharacter('a'));
  EXPECT_EQ(kx::LetterScanCode('O'), pc::ScanCodeOfCharacter('o'));
  EXPECT_EQ(kx::LetterScanCode('z'), pc::ScanCodeOfCharacter('Z'));
  EXPECT_EQ(kx::LetterScanCode('1'), 0);
  EXPECT_EQ(kx::LetterScanCode('['), 0);
  EXPECT_EQ(kx::LetterScanCode(' '), 0);
}

TEST(Keys, FlushKeyboardEmptiesTheTypeAhead) {
  testing_support::TestMachine t;
  auto& m = t.Start();
  m.PushKey('a', pc::ScanCodeOfCharacter('a'));
  m.PushKey(0, pc::scan::F1);
  kx::FlushKeyboard();
  EXPECT_FALSE(m.KeyWaiting());
}
