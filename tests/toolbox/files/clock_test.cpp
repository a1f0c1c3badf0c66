/*
 * Drives the on-screen clock with a settable host time and reads the cells it writes. Before each
 * test the top 25 rows are blanked, since ShowClock writes only where it finds blanks or a time.
 * The tests cover the default place, a place set by the program, what may be overwritten, running
 * as the idle hook of WaitEvent, and the mouse pointer lying over the clock.
 */
#include "toolbox/files/clock.h"

#include "files_fixture.h"
#include "platform/keyboard_layout.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/mouse.h"

namespace {

using files_test::FilesTest;

class Clock : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    kx::FillArea(1, 1, 80, 25, 15, 1, ' ');
  }
  std::string Place(int from = 70, int to = 79) { return t.Row(1, from, to); }
};

// With seconds the text is ten characters, columns 70-79; without them it is seven, columns 73-79,
// so column 80 stays free either way. A one-digit hour gets a leading blank, which keeps the width
// fixed. Hour 0 shows as 12am and hour 13 as 1pm.
TEST_F(Clock, TwelveHourTimeInTheTopRightCorner) {
  const struct {
    int hour, minute, second;
    const char* withSeconds;
    const char* withoutSeconds;
  } cases[] = {
      {9, 5, 7, " 9:05:07am", " 9:05am"},  {0, 0, 0, "12:00:00am", "12:00am"},
      {12, 30, 59, "12:30:59pm", "12:30pm"}, {13, 1, 2, " 1:01:02pm", " 1:01pm"},
      {23, 59, 58, "11:59:58pm", "11:59pm"}, {11, 59, 59, "11:59:59am", "11:59am"},
  };
  for (const auto& c : cases) {
    t.host.SetClock(2026, 12, 24, c.hour, c.minute, c.second);
    kx::Clock() = kx::ClockState{};  // not placed yet
    kx::ShowClock();
    EXPECT_EQ(kx::Clock().ClockRow, 1);
    EXPECT_EQ(kx::Clock().ClockColumn, 70);
    EXPECT_EQ(Place(), c.withSeconds);
    EXPECT_EQ(t.Row(1, 80, 80), " ");

    // Clears the longer text, as columns 70-72 must read blank once the shorter one is drawn.
    kx::FillArea(1, 1, 80, 1, 15, 1, ' ');
    kx::Clock() = kx::ClockState{};  // not placed yet
    kx::Clock().ClockSeconds = false;
    kx::ShowClock();
    EXPECT_EQ(kx::Clock().ClockColumn, 73);
    EXPECT_EQ(Place(73, 79), c.withoutSeconds);
    EXPECT_EQ(Place(70, 72), "   ");
    kx::FillArea(1, 1, 80, 1, 15, 1, ' ');
  }
}

TEST_F(Clock, WritesCharactersOnlyAndKeepsItsPlace) {
  // Gives neighbouring cells different colours, so that a write touching attributes would show up
  // in the comparison at the end.
  for (int c = 1; c <= 80; ++c) kx::WriteAt(c, 1, " ", c % 16, 7 - c % 8);
  std::string before;
  for (int c = 1; c <= 80; ++c) before += char(t.Attr(c, 1));
  kx::Clock().ClockColumn = 20;
  kx::Clock().ClockRow = 5;
  t.host.SetClock(2026, 12, 24, 15, 4, 3);
  kx::ShowClock();
  EXPECT_EQ(t.Row(5, 20, 29), " 3:04:03pm");
  EXPECT_EQ(Place(), std::string(10, ' '));
  kx::ShowClock();  // later calls stay where the program put it
  EXPECT_EQ(kx::Clock().ClockColumn, 20);
  // Moves the clock onto the coloured row; the earlier calls drew on row 5, so only this one puts
  // the attributes to the test.
  kx::Clock().ClockColumn = 70;
  kx::Clock().ClockRow = 1;
  kx::ShowClock();
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(t.Attr(c, 1), uint8_t(before[size_t(c - 1)])) << c;
}

TEST_F(Clock, NeverDrawsOverAWindowAndComesBackWhenThePlaceIsFree) {
  t.host.SetClock(2026, 12, 24, 10, 0, 0);
  kx::ShowClock();
  ASSERT_EQ(Place(), "10:00:00am");
  // A window whose frame and title cover the clock's place.
  kx::DrawTitledFrame(60, 1, 80, 6, 0, 7, " Window ", "", 0, 0);
  const std::string covered = Place();
  // 40 ticks at about 18.2 a second are some 2.2 seconds, hence 10:00:02 further down.
  t.host.AdvanceTicks(40);
  kx::ShowClock();
  EXPECT_EQ(Place(), covered);
  // Text that is not a time, nor blank, is never written over either.
  const std::string notTimes[] = {"Printers  ", "12:3x     ", "24:00:00am", "10:60:00am",
                                  "10:00 00am", "10|00:00am"};
  // Each text fills all ten cells and several miss being a time by one detail, such as hour 24,
  // minute 60 or a wrong separator.
  for (const std::string& text : notTimes) {
    kx::WriteAt(70, 1, text, 15, 1);
    kx::ShowClock();
    EXPECT_EQ(Place(), text);
  }
  // The window closes: a blank place gets the clock again, and so does a stale time.
  kx::FillArea(60, 1, 80, 6, 15, 1, ' ');
  kx::ShowClock();
  EXPECT_EQ(Place(), "10:00:02am");
  // A time is known by its form, not by being the last one drawn, so this one is replaced.
  kx::WriteAt(70, 1, " 9:59:59pm", 15, 1);
  kx::ShowClock();
  EXPECT_EQ(Place(), "10:00:02am");
}

TEST_F(Clock, RunsAsTheIdleHookOfEveryWait) {
  t.host.SetClock(2026, 12, 24, 8, 15, 0);
  kx::EventWait().IdleHook = kx::ShowClock;
  kx::EventWait().IdleHookEnabled = true;
  // The key arrives after about three seconds; every pass of the wait updates the clock.
  std::string seen;
  // 55 ticks are about 3.02 seconds, so the last pass before the key shows 8:15:03.
  t.host.Key('x', pc::ScanCodeOfCharacter('x'), 55);
  kx::EventWait().IdleHook = [&] {
    kx::ShowClock();
    seen = Place();
  };
  EXPECT_EQ(kx::WaitEvent(true, false, false), 'x');
  EXPECT_EQ(seen, " 8:15:03am");
}

TEST_F(Clock, PointerOverTheClockIsShownAgainAfterTheUpdate) {
  kx::ShowMouse();
  // Column 75 lies inside the clock's columns 70-79.
  t.host.MoveTo(75, 1);
  t.host.Key('x', pc::ScanCodeOfCharacter('x'));
  kx::WaitEvent(true, false, false);  // takes the pointer movement in
  int16_t shown = kx::Mouse().MouseShowCount;
  kx::ShowClock();
  // Any hiding during the update must be undone exactly once, in the program's own count and in
  // the driver's counter alike.
  EXPECT_EQ(kx::Mouse().MouseShowCount, shown);
  EXPECT_EQ(t.machine().mouse.showCounter, shown);
  EXPECT_EQ(Place(), "10:00:00am");
}

}  // namespace
