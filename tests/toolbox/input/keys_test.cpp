#include "toolbox/input/keys.h"

#include <gtest/gtest.h>

#include "platform/input_event.h"
#include "platform/keyboard_layout.h"
#include "tests/support/test_machine.h"
#include "toolbox/input/event_wait.h"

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

namespace {

pc::InputEvent KeyOfRead(uint8_t scan, uint32_t read) {
  pc::InputEvent event;
  event.key = {0, scan};
  event.read = read;
  return event;
}

}  // namespace

TEST(Keys, AfterAnActionTheKeysOfTheEventsReadStayAndLaterOnesGo) {
  testing_support::TestMachine t;
  auto& m = t.Start();
  // Down Down Down in one read (a paste, a script, a slow link), then End while the program
  // was busy acting on the first Down.
  for (int i = 0; i < 3; ++i) m.QueueInput(KeyOfRead(pc::scan::Down, 7));
  EXPECT_EQ(kx::WaitEvent(true, false, false), kx::kDownEvent);
  EXPECT_EQ(kx::LastEvent().read, 7u);
  m.QueueInput(KeyOfRead(pc::scan::End, 8));
  kx::FlushKeysTypedDuringAction();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(m.KeyWaiting());
    EXPECT_EQ(m.PeekKeyRead(), 7u);
    EXPECT_EQ(kx::WaitEvent(true, false, false), kx::kDownEvent);
    kx::FlushKeysTypedDuringAction();
  }
  EXPECT_FALSE(m.KeyWaiting());
}

TEST(Keys, AKeyTheWaitOnlyLookedAtGoesAfterItsActionAndTheRestOfItsReadStays) {
  testing_support::TestMachine t;
  auto& m = t.Start();
  m.QueueInput(KeyOfRead(pc::scan::PgDn, 2));
  m.QueueInput(KeyOfRead(pc::scan::End, 2));
  EXPECT_EQ(kx::WaitEvent(false, false, false), kx::KeyEvent(pc::scan::PgDn));
  EXPECT_EQ(kx::PeekKeyCode(), kx::KeyEvent(pc::scan::PgDn));
  kx::FlushKeysTypedDuringAction();
  EXPECT_EQ(kx::PeekKeyCode(), kx::KeyEvent(pc::scan::End));
  // A second emptying for the same event takes nothing more of its read.
  kx::FlushKeysTypedDuringAction();
  EXPECT_EQ(kx::PeekKeyCode(), kx::KeyEvent(pc::scan::End));
}

TEST(Keys, KeyRepeatThatPilesUpWhileTheProgramIsBusyIsDropped) {
  testing_support::TestMachine t;
  auto& m = t.Start();
  m.QueueInput(KeyOfRead(pc::scan::Down, 1));
  EXPECT_EQ(kx::WaitEvent(true, false, false), kx::kDownEvent);
  // The held key repeats, a read for each repeat, while the action runs.
  for (uint32_t read = 2; read <= 6; ++read) m.QueueInput(KeyOfRead(pc::scan::Down, read));
  kx::FlushKeysTypedDuringAction();
  EXPECT_FALSE(m.KeyWaiting());
}

TEST(Keys, AfterAnEventWithoutAReadEveryKeyGoes) {
  // A click, or a key the program put in the buffer itself, has no read to keep keys of.
  testing_support::TestMachine t;
  auto& m = t.Start();
  m.PushKey(0, pc::scan::F1);
  EXPECT_EQ(kx::WaitEvent(true, false, false), kx::KeyEvent(pc::scan::F1));
  EXPECT_EQ(kx::LastEvent().read, 0u);
  m.PushKey('a', pc::ScanCodeOfCharacter('a'));
  m.QueueInput(KeyOfRead(pc::scan::Down, 3));
  kx::FlushKeysTypedDuringAction();
  EXPECT_FALSE(m.KeyWaiting());
}

TEST(Keys, FlushKeyboardTakesTheKeysOfTheSameReadToo) {
  // A message box or the screen saver: nothing queued before it may close or reach it.
  testing_support::TestMachine t;
  auto& m = t.Start();
  for (int i = 0; i < 3; ++i) m.QueueInput(KeyOfRead(pc::scan::Down, 4));
  EXPECT_EQ(kx::WaitEvent(true, false, false), kx::kDownEvent);
  kx::FlushKeyboard();
  EXPECT_FALSE(m.KeyWaiting());
}
