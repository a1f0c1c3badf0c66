/*
 * Checks the toolbox's mouse module against the simulated driver record: its show counter, pixel
 * position, buttons, release records and speeds. Most tests start a machine, put a state into the
 * driver with MouseInput or the host script, poll or query through kx, and compare the module's
 * variables with the record. Current and previous positions form a pair that each poll moves on,
 * so the number of polls before a check matters. The last tests run the exit routines to see what
 * is handed back to the driver.
 */
#include "toolbox/input/mouse.h"

#include <gtest/gtest.h>

#include "tests/support/test_machine.h"
#include "toolbox/startup.h"

using testing_support::TestMachine;

namespace {

// A fresh machine, with or without a mouse, and the mouse module started on it.
pc::Machine& StartWithMouse(TestMachine& t, bool mouse) {
  t.host.caps.mouse = mouse;
  auto& m = t.Start();
  kx::StartToolbox();
  return m;
}

// Lets the scripted input arrive until `ready` holds.
template <typename Ready>
void PumpUntil(pc::Machine& m, Ready ready) {
  while (!ready()) m.ReleaseTimeSlice("test set-up");
}

}  // namespace

// Two shows and one hide leave the count at 1, so the pointer is still visible; a further hide
// brings it to 0. Shows and hides therefore have to be balanced.
TEST(Mouse, ShowCountMirrorsTheDriverCounter) {
  TestMachine t;
  auto& m = StartWithMouse(t, true);
  EXPECT_TRUE(kx::Mouse().MousePresent);
  EXPECT_FALSE(kx::MouseVisible());
  kx::ShowMouse();
  kx::ShowMouse();
  kx::HideMouse();
  EXPECT_EQ(kx::Mouse().MouseShowCount, 1);
  EXPECT_EQ(m.mouse.showCounter, 1);
  EXPECT_TRUE(kx::MouseVisible());
  kx::HideMouse();
  EXPECT_FALSE(kx::MouseVisible());
  EXPECT_EQ(m.mouse.showCounter, 0);
}

TEST(Mouse, StartUpResetsTheDriverAndTakesThePointerAsNotMoved) {
  TestMachine t;
  t.host.caps.mouse = true;
  auto& m = t.Start();
  m.mouse.showCounter = 3;  // left shown by an earlier program
  // Set before InitMouse, which copies the position into both the current and the previous
  // variables. Pixel 83 gives 83 / 8 + 1 = 11 and pixel 41 gives 6.
  m.MouseInput(83, 41, 0);
  kx::InitMouse();
  EXPECT_EQ(m.mouse.showCounter, 0);
  EXPECT_EQ(kx::Mouse().MouseShowCount, 0);
  EXPECT_EQ(kx::Mouse().MouseX, 83);
  EXPECT_EQ(kx::Mouse().MousePrevX, 83);
  EXPECT_EQ(kx::Mouse().MouseY, 41);
  EXPECT_EQ(kx::Mouse().MousePrevY, 41);
  EXPECT_EQ(kx::Mouse().MouseCol, 11);
  EXPECT_EQ(kx::Mouse().MousePrevCol, 11);
  EXPECT_EQ(kx::Mouse().MouseRow, 6);
  EXPECT_EQ(kx::Mouse().MousePrevRow, 6);
}

TEST(Mouse, PollTurnsPixelsIntoOneBasedCells) {
  struct Case {
    int16_t x, y;
    int col, row;
  };
  // A cell is 8 pixels each way, so 632 and 639 both give column 80. Row 392 / 8 + 1 = 50 shows
  // that the poll does not stop at 25 rows.
  const Case cases[] = {
      {0, 0, 1, 1}, {7, 7, 1, 1}, {8, 8, 2, 2}, {632, 192, 80, 25}, {639, 199, 80, 25},
      {632, 392, 80, 50},
  };
  TestMachine t;
  auto& m = StartWithMouse(t, true);
  for (const Case& c : cases) {
    m.MouseInput(c.x, c.y, 0);
    kx::PollMouse();
    EXPECT_EQ(kx::Mouse().MouseX, c.x);
    EXPECT_EQ(kx::Mouse().MouseY, c.y);
    EXPECT_EQ(kx::Mouse().MouseCol, c.col) << c.x << "," << c.y;
    EXPECT_EQ(kx::Mouse().MouseRow, c.row) << c.x << "," << c.y;
  }
}

TEST(Mouse, PollKeepsThePreviousPositionAndTwoPollsWithoutMovementAgree) {
  TestMachine t;
  auto& m = StartWithMouse(t, true);
  m.MouseInput(40, 16, 0);
  kx::PollMouse();
  m.MouseInput(200, 96, 0);
  kx::PollMouse();
  EXPECT_EQ(kx::Mouse().MousePrevX, 40);
  EXPECT_EQ(kx::Mouse().MousePrevY, 16);
  EXPECT_EQ(kx::Mouse().MousePrevCol, 6);
  EXPECT_EQ(kx::Mouse().MousePrevRow, 3);
  EXPECT_EQ(kx::Mouse().MouseCol, 26);
  EXPECT_EQ(kx::Mouse().MouseRow, 13);
  // With no movement in between, this poll copies the current position over the previous one,
  // which makes the pair equal.
  kx::PollMouse();
  EXPECT_EQ(kx::Mouse().MousePrevX, kx::Mouse().MouseX);
  EXPECT_EQ(kx::Mouse().MousePrevY, kx::Mouse().MouseY);
  EXPECT_EQ(kx::Mouse().MousePrevCol, kx::Mouse().MouseCol);
  EXPECT_EQ(kx::Mouse().MousePrevRow, kx::Mouse().MouseRow);
}

TEST(Mouse, ButtonsAreReadFromTheDriver) {
  TestMachine t;
  auto& m = StartWithMouse(t, true);
  const struct {
    uint8_t buttons;
    bool left, right;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (const auto& c : cases) {
    m.MouseInput(0, 0, c.buttons);
    EXPECT_EQ(kx::LeftButtonDown(), c.left) << int(c.buttons);
    EXPECT_EQ(kx::RightButtonDown(), c.right) << int(c.buttons);
  }
}

TEST(Mouse, WaitButtonReleaseWaitsForBothButtonsAndTakesTheCellOfTheAskedRelease) {
  // Both buttons held; they are let go at different places, in either order.
  for (int firstReleased : {0, 1}) {
    for (int asked : {0, 1}) {
      TestMachine t;
      auto& m = StartWithMouse(t, true);
      t.host.MoveTo(3, 3);
      t.host.Press(0);
      t.host.Press(1);
      // Scripted input arrives only as the machine gives up time slices, so both presses have to
      // be pumped in before the wait is tested.
      PumpUntil(m, [] { return kx::LeftButtonDown() && kx::RightButtonDown(); });
      // The first poll reads cell (3, 3) as current, the second makes it the previous cell too,
      // which the check after the wait relies on.
      kx::PollMouse();
      kx::PollMouse();
      // The first release happens at (10, 5) and the second at (20, 7). The wait lasts until both
      // buttons are up, but reports the cell where the asked button went up, even if the pointer
      // has moved on since.
      t.host.MoveTo(10, 5, 40);
      t.host.Release(firstReleased);
      t.host.MoveTo(20, 7, 80);
      t.host.Release(1 - firstReleased);
      kx::WaitButtonRelease(asked);
      SCOPED_TRACE(testing::Message() << "first released " << firstReleased << ", asked "
                                      << asked);
      EXPECT_TRUE(t.host.ScriptDone());
      EXPECT_FALSE(kx::LeftButtonDown() || kx::RightButtonDown());
      bool askedWentFirst = asked == firstReleased;
      EXPECT_EQ(kx::Mouse().MouseCol, askedWentFirst ? 10 : 20);
      EXPECT_EQ(kx::Mouse().MouseRow, askedWentFirst ? 5 : 7);
      // The previous cell is not touched.
      EXPECT_EQ(kx::Mouse().MousePrevCol, 3);
      EXPECT_EQ(kx::Mouse().MousePrevRow, 3);
      // The query took the release records, as the driver hands them out.
      EXPECT_EQ(m.mouse.releases[asked].count, 0);
    }
  }
}

TEST(Mouse, WithoutADriverTheMouseIsAbsentAndNothingWaits) {
  TestMachine t;
  // Keeps a wait that wrongly blocks from hanging the test.
  t.host.stallLimitTicks = 10;
  auto& m = StartWithMouse(t, false);
  EXPECT_FALSE(kx::Mouse().MousePresent);
  m.mouse.buttons = 3;  // nothing answers, whatever the record holds
  m.mouse.x = 100;
  EXPECT_FALSE(kx::LeftButtonDown());
  EXPECT_FALSE(kx::RightButtonDown());
  EXPECT_EQ(kx::MousePixelX(), 0);
  kx::PollMouse();
  kx::PollMouse();
  EXPECT_EQ(kx::Mouse().MouseCol, kx::Mouse().MousePrevCol);
  kx::WaitButtonRelease(0);  // returns at once: no time passes
  EXPECT_EQ(t.host.presents, 0);
  kx::ShowMouse();
  // The count goes up even without a driver, but visibility also needs the driver to be present.
  EXPECT_EQ(kx::Mouse().MouseShowCount, 1);
  EXPECT_FALSE(kx::MouseVisible());
}

TEST(Mouse, ExitGivesTheDriverBackItsStartUpSpeeds) {
  TestMachine t;
  t.host.caps.mouse = true;
  auto& m = t.Start();
  // InitMouse notes the two speeds it finds here, and the exit routine writes them back over the
  // later 1 and 2. The threshold is different: it ends as 0, not as the 64 set here.
  m.mouse.horizontalSpeed = 5;
  m.mouse.verticalSpeed = 9;
  m.mouse.doubleSpeedThreshold = 64;
  kx::InitMouse();
  m.mouse.horizontalSpeed = 1;
  m.mouse.verticalSpeed = 2;
  m.RunExitRoutines();
  EXPECT_EQ(m.mouse.horizontalSpeed, 5);
  EXPECT_EQ(m.mouse.verticalSpeed, 9);
  EXPECT_EQ(m.mouse.doubleSpeedThreshold, 0);
}

// Exit routines run last in, first out. The one added before InitMouse therefore runs after the
// mouse module's own and sees the restored speed 12; in the other order it would see 1.
TEST(Mouse, ExitRunsAheadOfEarlierExitRoutinesAlsoAfterARunTimeError) {
  pc::HeadlessHost host;
  host.caps.mouse = true;
  // Static, so the lambda can reach it without a capture; it is set to 0 separately because a
  // static's initialiser runs only once in a process.
  static uint16_t speedSeenByEarlierRoutine;
  speedSeenByEarlierRoutine = 0;
  int code = pc::RunProgram(host, {"C:\\PROG"}, []() -> int {
    auto& m = pc::TheMachine();
    m.AddExitRoutine([] { speedSeenByEarlierRoutine = pc::TheMachine().mouse.horizontalSpeed; });
    m.mouse.horizontalSpeed = 12;
    kx::InitMouse();
    m.mouse.horizontalSpeed = 1;
    // Does not return: it runs the exit routines and ends the program with 204 as its exit code.
    m.RunError(204);
  });
  EXPECT_EQ(code, 204);
  EXPECT_EQ(speedSeenByEarlierRoutine, 12);
}
