// The machine's queue of the host's events: taken in order, a press ending a pass, each event
// keeping the mark of the read it came in.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "tests/support/test_machine.h"

using testing_support::TestMachine;

namespace {

pc::InputEvent Key(uint8_t character, uint32_t read) {
  pc::InputEvent e;
  e.kind = pc::InputEvent::Kind::Key;
  e.key = {character, pc::ScanCodeOfCharacter(character)};
  e.read = read;
  return e;
}

pc::InputEvent Mouse(int column, int row, uint8_t buttons, uint32_t read) {
  pc::InputEvent e;
  e.kind = pc::InputEvent::Kind::Mouse;
  e.column = column;
  e.row = row;
  e.buttons = buttons;
  e.read = read;
  return e;
}

int16_t Pixel(int cell) { return int16_t((cell - 1) * 8); }

}  // namespace

TEST(InputQueue, APassTakesEventsInOrderUpToAPressAndTheKeysKeepTheirReads) {
  TestMachine t;
  t.host.caps.mouse = true;
  pc::Machine& m = t.Start();
  // One read: a key, a drag pressed at (10, 5) and let go at (14, 7), a key; a second read:
  // a key.
  for (const pc::InputEvent& e : {Key('a', 1), Mouse(10, 5, 1, 1), Mouse(12, 6, 1, 1),
                                  Mouse(14, 7, 0, 1), Key('b', 1), Key('c', 2)}) {
    m.QueueInput(e);
  }
  // The pass that received them has taken the key and the press, the pointer where it was
  // pressed; the rest waits for the next pass.
  EXPECT_EQ(m.PeekKey().character, 'a');
  EXPECT_EQ(m.PeekKeyRead(), 1u);
  EXPECT_EQ(m.mouse.buttons, 1);
  EXPECT_EQ(m.mouse.x, Pixel(10));
  EXPECT_EQ(m.mouse.y, Pixel(5));
  EXPECT_EQ(m.mouse.releases[0].count, 0);
  EXPECT_TRUE(m.InputQueued());

  m.ReleaseTimeSlice("the next pass");
  EXPECT_FALSE(m.InputQueued());
  EXPECT_EQ(m.mouse.buttons, 0);
  EXPECT_EQ(m.mouse.releases[0].count, 1);
  EXPECT_EQ(m.mouse.releases[0].x, Pixel(14));
  EXPECT_EQ(m.mouse.releases[0].y, Pixel(7));
  const struct {
    uint8_t character;
    uint32_t read;
  } expected[] = {{'a', 1}, {'b', 1}, {'c', 2}};
  for (const auto& e : expected) {
    ASSERT_TRUE(m.KeyWaiting());
    EXPECT_EQ(m.PeekKeyRead(), e.read) << e.character;
    EXPECT_EQ(m.ReadKey().character, e.character);
  }
  EXPECT_FALSE(m.KeyWaiting());
  EXPECT_EQ(m.PeekKeyRead(), 0u);
}

TEST(InputQueue, EachPressOfOneReadEndsAPassOfItsOwn) {
  TestMachine t;
  t.host.caps.mouse = true;
  pc::Machine& m = t.Start();
  // Two clicks and a right press, all in one read.
  for (const pc::InputEvent& e : {Mouse(3, 4, 1, 7), Mouse(3, 4, 0, 7), Mouse(20, 9, 1, 7),
                                  Mouse(20, 9, 0, 7), Mouse(40, 2, 2, 7)}) {
    m.QueueInput(e);
  }
  const struct {
    int column, row;
    uint8_t buttons;
    uint16_t leftReleases;
  } passes[] = {{3, 4, 1, 0}, {20, 9, 1, 1}, {40, 2, 2, 2}};
  for (const auto& p : passes) {
    SCOPED_TRACE(p.column);
    EXPECT_EQ(m.mouse.x, Pixel(p.column));
    EXPECT_EQ(m.mouse.y, Pixel(p.row));
    EXPECT_EQ(m.mouse.buttons, p.buttons);
    EXPECT_EQ(m.mouse.releases[0].count, p.leftReleases);
    m.ReleaseTimeSlice("the next pass");
  }
  EXPECT_FALSE(m.InputQueued());
}

TEST(InputQueue, ShiftEventsSetTheLowFlagsAndKeepTheInsertState) {
  TestMachine t;
  pc::Machine& m = t.Start();
  m.PushKey(0, pc::scan::Insert);
  pc::InputEvent shift;
  shift.kind = pc::InputEvent::Kind::Shift;
  shift.shiftFlags = pc::kAltFlag | pc::kLeftShiftFlag;
  m.QueueInput(shift);
  EXPECT_EQ(m.keyboardFlags, pc::kInsertFlag | pc::kAltFlag | pc::kLeftShiftFlag);
  shift.shiftFlags = 0;
  m.QueueInput(shift);
  EXPECT_EQ(m.keyboardFlags, pc::kInsertFlag);
}

TEST(InputQueue, AKeyEndsAHeldButtonOnlyOnAHostThatLosesReleases) {
  for (bool losesReleases : {false, true}) {
    SCOPED_TRACE(losesReleases);
    TestMachine t;
    t.host.caps.mouse = true;
    t.host.caps.keyEndsMouseHold = losesReleases;
    pc::Machine& m = t.Start();
    m.QueueInput(Mouse(5, 6, 1, 1));
    m.ReleaseTimeSlice("the next pass");
    m.QueueInput(Key('x', 2));
    if (!losesReleases) {
      // A PC's mouse button may stay down while a key is typed.
      EXPECT_EQ(m.mouse.buttons, 1);
      EXPECT_TRUE(m.KeyWaiting());
      continue;
    }
    // The hold ends where the pointer is, and the key comes in the next pass, after it.
    EXPECT_EQ(m.mouse.buttons, 0);
    EXPECT_EQ(m.mouse.releases[0].count, 1);
    EXPECT_EQ(m.mouse.releases[0].x, Pixel(5));
    EXPECT_FALSE(m.KeyWaiting());
    m.ReleaseTimeSlice("the next pass");
    ASSERT_TRUE(m.KeyWaiting());
    EXPECT_EQ(m.PeekKeyRead(), 2u);
    EXPECT_EQ(m.ReadKey().character, 'x');
  }
}
