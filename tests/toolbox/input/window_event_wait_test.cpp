/*
 * Tests the wait for keys and mouse clicks in a framed window, using input scripted on a test
 * host. Each case queues its events before the machine and the toolbox start, then waits on the
 * same fixed window and checks the event code that comes back. A table ties click positions to
 * codes; the later cases follow button release, the repeat rate of a held button, the midnight
 * wrap of the tick counter, key reading and the pointer's show counter.
 */
#include "toolbox/input/window_event_wait.h"

#include <gtest/gtest.h>

#include "platform/console_window.h"
#include "tests/support/test_machine.h"
#include "toolbox/input/mouse.h"
#include "toolbox/startup.h"

using testing_support::TestMachine;

namespace {

// The window of every case: frame corners (10, 5) and (50, 15).
constexpr int X1 = 10, Y1 = 5, X2 = 50, Y2 = 15;
// Typed after each click: a click that means nothing lets the wait go on to this key.
constexpr kx::EventCode kNothing = 'z';

struct Waited {
  kx::EventCode code = 0;
  // -1 is no screen cell, so it is still there afterwards if the wait reported no position.
  int16_t clickCol = -1, clickRow = -1;
};

// The second argument, fixed to true, asks for mouse buttons; the case that turns it off calls
// kx::WaitWindowEvent itself.
Waited WaitInWindow(bool consume, bool frameButtons, bool outsideCloses) {
  Waited w;
  w.code = kx::WaitWindowEvent(consume, true, X1, Y1, X2, Y2, w.clickCol, w.clickRow,
                               frameButtons, outsideCloses);
  return w;
}

// The mouse capability is set before Start so that the machine comes up with it, and the toolbox
// is started last, on the running machine.
void StartWithMouse(TestMachine& t, bool mouse = true) {
  t.host.caps.mouse = mouse;
  t.Start();
  kx::StartToolbox();
}

// Button 0 is the left one and 1 the right. A code of kNothing means that the click was passed
// over and the key typed after it ended the wait.
struct ClickCase {
  int col, row, button;
  bool frameButtons, outsideCloses;
  kx::EventCode code;
};

// The arrow and page codes hold the scan code in the high byte and character 0 in the low byte, so
// Up, scan code 0x48, is 0x4800.
constexpr kx::EventCode kBack = kx::kFrameBackEvent, kF2 = kx::kFrameF2Event,
                        kF3 = kx::kFrameF3Event, kRight = kx::kRightButtonEvent,
                        kInside = kx::kLeftButtonEvent, kUp = 0x4800, kDown = 0x5000,
                        kPgUp = 0x4900, kPgDn = 0x5100;

// With the frame at columns 10 to 50, the back button covers columns 43 to 48 of the top line, F2
// covers 14 to 24 and F3 29 to 37 of the bottom line. Entries sit on these edges and just beyond
// them, so a shift by one column fails. Cell (51, 5) appears twice: it is a page spot, unless
// outsideCloses is set, which is tested first and gives kRight.
const ClickCase kClicks[] = {
    // The right button, anywhere.
    {30, 10, 1, false, false, kRight},
    {1, 1, 1, false, false, kRight},
    {30, 10, 1, true, true, kRight},
    // Outside the window: closes only when asked to, and before any other region is looked at.
    {X1 - 1, 10, 0, false, true, kRight},
    {X1 - 1, 10, 0, false, false, kNothing},
    {30, Y2 + 1, 0, true, true, kRight},
    {X2 + 1, Y1, 0, false, true, kRight},
    // The left and right sides of the frame are not inside.
    {X1, 10, 0, false, true, kNothing},
    {X2, 10, 0, false, false, kNothing},
    // Line spots at the left end of the top and bottom lines; corners and the gap mean nothing.
    {X1 + 1, Y2, 0, false, false, kDown},
    {X1 + 1, Y1, 0, false, false, kUp},
    {X1 + 1, Y1, 0, true, true, kUp},
    {X1, Y1, 0, false, false, kNothing},
    {X1, Y2, 0, false, false, kNothing},
    {X1 + 2, Y1, 0, false, false, kNothing},
    {X1 + 3, Y1, 0, false, false, kNothing},
    {X1 + 3, Y2, 0, false, false, kNothing},
    // Page spots from x1 + 4 to one column past the frame.
    {X1 + 4, Y1, 0, false, false, kPgUp},
    {X2, Y1, 0, false, false, kPgUp},
    {X2 + 1, Y1, 0, false, false, kPgUp},
    {X2 + 2, Y1, 0, false, false, kNothing},
    {X1 + 4, Y2, 0, false, false, kPgDn},
    {X2 + 1, Y2, 0, false, false, kPgDn},
    // The frame buttons take their places from the page spots when asked for.
    {X2 - 4, Y1, 0, true, false, kBack},
    {X2 - 4, Y1, 0, false, false, kPgUp},
    {X2 - 7, Y1, 0, true, false, kBack},
    {X2 - 2, Y1, 0, true, false, kBack},
    {X2 - 8, Y1, 0, true, false, kPgUp},
    {X2 - 1, Y1, 0, true, false, kPgUp},
    {X1 + 5, Y2, 0, true, false, kF2},
    {X1 + 5, Y2, 0, false, false, kPgDn},
    {X1 + 4, Y2, 0, true, false, kF2},
    {X1 + 14, Y2, 0, true, false, kF2},
    {X1 + 15, Y2, 0, true, false, kPgDn},
    {X1 + 18, Y2, 0, true, false, kPgDn},
    {X1 + 19, Y2, 0, true, false, kF3},
    {X1 + 27, Y2, 0, true, false, kF3},
    {X1 + 28, Y2, 0, true, false, kPgDn},
    {X1 + 20, Y2, 0, false, false, kPgDn},
    // Inside the frame.
    {12, 7, 0, false, false, kInside},
    {X1 + 1, Y1 + 1, 0, true, true, kInside},
    {X2 - 1, Y2 - 1, 0, false, false, kInside},
};

}  // namespace

TEST(WindowEventWait, EachPlaceOfALeftOrRightClickGivesItsCode) {
  for (const ClickCase& c : kClicks) {
    SCOPED_TRACE(testing::Message() << (c.button ? "right" : "left") << " click at " << c.col
                                    << "," << c.row << (c.frameButtons ? " frameButtons" : "")
                                    << (c.outsideCloses ? " outsideCloses" : ""));
    // A new machine for each row keeps a 'z' left unread by one click from answering the wait of
    // the next.
    TestMachine t;
    t.host.Click(c.col, c.row, c.button);
    t.host.Type("z");
    StartWithMouse(t);
    Waited w = WaitInWindow(true, c.frameButtons, c.outsideCloses);
    EXPECT_EQ(w.code, c.code);
    if (c.code == kInside) {
      EXPECT_EQ(w.clickCol, c.col);
      EXPECT_EQ(w.clickRow, c.row);
    } else {
      EXPECT_EQ(w.clickCol, -1) << "only a click inside reports its cell";
    }
  }
}

TEST(WindowEventWait, AClickInsideMovesTheTextCursorToItsCellWhateverTheConsoleWindow) {
  for (bool narrowWindow : {false, true}) {
    SCOPED_TRACE(narrowWindow ? "console window inside the frame" : "whole screen");
    TestMachine t;
    t.host.Click(12, 7);
    StartWithMouse(t);
    // This console window starts at (11, 6). A cursor placed relative to it would land in another
    // cell, while both passes expect the same absolute one.
    if (narrowWindow) pc::Window(X1 + 1, Y1 + 1, X2 - 1, Y2 - 1);
    Waited w = WaitInWindow(true, false, false);
    EXPECT_EQ(w.code, kInside);
    EXPECT_EQ(t.machine().cursorColumn, 11);  // 0-based screen cell of (12, 7)
    EXPECT_EQ(t.machine().cursorRow, 6);
    EXPECT_EQ(kx::Mouse().MouseShowCount, 0) << "the pointer is shown only while waiting";
  }
}

TEST(WindowEventWait, ReleaseIsAwaitedByConsumeKeyInsideButAlwaysOnButtonsAndOutside) {
  // The field released says whether the button should be up again when the wait returns. Inside
  // the window that follows consume; on the frame buttons and outside it is true even with consume
  // off.
  const struct {
    int col, row;
    bool consume;
    kx::EventCode code;
    bool released;
  } cases[] = {
      {12, 7, true, kInside, true},
      {12, 7, false, kInside, false},
      {X2 - 4, Y1, false, kBack, true},
      {X1 + 5, Y2, false, kF2, true},
      {X1 + 20, Y2, false, kF3, true},
      {X1 - 3, 10, false, kRight, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "click at " << c.col << "," << c.row
                                    << (c.consume ? " consuming" : " peeking"));
    TestMachine t;
    t.host.MoveTo(c.col, c.row);
    // Press and Release are scripted apart, 40 ticks from each other, so a wait that returns at
    // once leaves the button visibly down for the check below.
    t.host.Press(0);
    t.host.Release(0, 40);
    StartWithMouse(t);
    EXPECT_EQ(WaitInWindow(c.consume, true, true).code, c.code);
    EXPECT_EQ(!kx::LeftButtonDown(), c.released);
  }
}

TEST(WindowEventWait, ARightClickWaitsForItsReleaseOnlyWhenConsuming) {
  // The right button gives one code wherever it falls, so consume alone decides here: with false
  // the wait returns while the button is still held.
  for (bool consume : {true, false}) {
    TestMachine t;
    t.host.MoveTo(30, 10);
    t.host.Press(1);
    t.host.Release(1, 40);
    StartWithMouse(t);
    EXPECT_EQ(WaitInWindow(consume, false, false).code, kRight);
    EXPECT_EQ(kx::RightButtonDown(), !consume);
  }
}

// Holding the left button on a scrolling spot for two seconds (36 ticks), then a key ends the
// run of waits. Returns the codes the spot gave.
int CodesWhileHeld(TestMachine& t, int col, int row, kx::EventCode expected) {
  t.host.MoveTo(col, row);
  t.host.Press(0);
  t.host.Release(0, 36);
  t.host.Type("q");
  StartWithMouse(t);
  int repeats = 0;
  // Each pass is a new wait. While the button is down the spot gives its code again after a pause;
  // once it is up, the typed 'q' is what remains.
  for (;;) {
    Waited w = WaitInWindow(true, false, false);
    if (w.code == 'q') break;
    EXPECT_EQ(w.code, expected);
    // The cap of 1000 lies far above the 37 codes expected at most, so a wait that lost its pause
    // fails the test instead of looping on.
    if (w.code != expected || ++repeats > 1000) break;
  }
  return repeats;
}

TEST(WindowEventWait, HoldingAScrollingSpotRepeatsAtItsRate) {
  const struct {
    const char* name;
    int col, row;
    kx::EventCode code;
    // Two seconds of holding should give about 36 line codes or 12 page codes; the bounds allow
    // for the first and last tick of the hold.
    int low, high;  // codes in 36 ticks: 18 a second for lines, 6 for pages
  } cases[] = {
      {"Down", X1 + 1, Y2, kDown, 34, 37},
      {"Up", X1 + 1, Y1, kUp, 34, 37},
      {"PgUp", X1 + 10, Y1, kPgUp, 11, 13},
      {"PgDn", X1 + 10, Y2, kPgDn, 11, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine t;
    int codes = CodesWhileHeld(t, c.col, c.row, c.code);
    EXPECT_GE(codes, c.low);
    EXPECT_LE(codes, c.high);
  }
}

TEST(WindowEventWait, HoldToRepeatGoesOnAcrossMidnight) {
  // The tick counter wraps to 0 during the hold; each repeat still ends.
  for (bool pages : {false, true}) {
    SCOPED_TRACE(pages ? "PgDn" : "Down");
    TestMachine t;
    // One second before midnight, so the wrap falls inside the two-second hold.
    t.host.SetClock(2026, 12, 22, 23, 59, 59);
    int codes = CodesWhileHeld(t, pages ? X1 + 10 : X1 + 1, Y2, pages ? kPgDn : kDown);
    // At 23:59:59 the day's count is above 1.5 million, so a value under 100 can be seen only
    // after the wrap.
    EXPECT_LT(t.machine().Ticks(), 100u) << "the counter should have wrapped";
    EXPECT_GE(codes, pages ? 11 : 34);
    EXPECT_LE(codes, pages ? 13 : 37);
  }
}

TEST(WindowEventWait, KeysAreReadAsWaitEventReadsThem) {
  TestMachine t;
  t.host.Extended(pc::scan::F1);
  t.host.Type("a");
  StartWithMouse(t);
  auto& m = t.machine();
  // Character 0 with F1's scan code 0x3B in the high byte. As consume is false, the key stays
  // queued and the next wait gets the same code.
  EXPECT_EQ(WaitInWindow(false, true, true).code, 0x3B00);
  EXPECT_TRUE(m.KeyWaiting()) << "peeking leaves the key";
  EXPECT_EQ(WaitInWindow(true, true, true).code, 0x3B00);
  // The 'a' is scripted as well, so this also relies on that key not having arrived yet when F1 is
  // taken.
  EXPECT_FALSE(m.KeyWaiting());
  // Starts as true because a plain character has to clear it; the next case starts from false for
  // scan codes.
  bool extended = true;
  int16_t col = 0, row = 0;
  EXPECT_EQ(kx::WaitWindowEventChar(true, true, X1, Y1, X2, Y2, col, row, false, false,
                                    extended),
            'a');
  EXPECT_FALSE(extended);
}

TEST(WindowEventWait, WaitWindowEventCharGivesScanCodesAsExtended) {
  TestMachine t;
  t.host.Click(X1 + 1, Y2);
  // Later, so that the line spot's repeat pause does not pass over it.
  t.host.MoveTo(30, 10, 10);
  t.host.Press(1, 10);
  t.host.Release(1, 12);
  StartWithMouse(t);
  bool extended = false;
  int16_t col = 0, row = 0;
  // The character form splits the code: the low byte of Down's 0x5000 is 0, so the high byte 0x50
  // is returned and extended is set.
  EXPECT_EQ(kx::WaitWindowEventChar(true, true, X1, Y1, X2, Y2, col, row, false, false,
                                    extended),
            pc::scan::Down);
  EXPECT_TRUE(extended);
  extended = false;
  EXPECT_EQ(kx::WaitWindowEventChar(true, true, X1, Y1, X2, Y2, col, row, false, false,
                                    extended),
            0x1C);
  EXPECT_TRUE(extended);
}

TEST(WindowEventWait, ButtonsAreIgnoredWithoutADriverOrWhenNotAskedFor) {
  for (bool mouse : {true, false}) {
    SCOPED_TRACE(mouse ? "buttons not asked for" : "no driver");
    TestMachine t;
    t.host.Click(12, 7);
    t.host.Click(30, 10, 1);
    t.host.Type("q");
    StartWithMouse(t, mouse);
    int16_t col = -1, row = -1;
    // Each pass lacks one of two conditions: with a driver the buttons are not asked for, and
    // without one they are. The first click lies inside the window and would give kInside if both
    // held.
    EXPECT_EQ(kx::WaitWindowEvent(true, /*mouseButtons=*/!mouse, X1, Y1, X2, Y2, col, row,
                                  true, true),
              'q');
    EXPECT_EQ(kx::Mouse().MouseShowCount, 0);
  }
}

TEST(WindowEventWait, ThePointerIsShownWhileWaitingAndTheIdleMachineryRuns) {
  TestMachine t;
  // The key comes after 100 ticks. With an idle time-out of 38 ticks the saver is due at about 38
  // and 76, and the third time, 114, is never reached, hence two runs.
  t.host.Key('x', 0x2D, 100);
  StartWithMouse(t);
  auto& m = t.machine();
  kx::EventWait().SaverTimeout = 2;  // 38 ticks an idle time-out
  int saverRuns = 0, pointerHiddenInSaver = 0;
  // Both hooks capture locals of this case by reference, so no wait may run with them once the
  // case has ended.
  kx::EventWait().SaverHook = [&] {
    ++saverRuns;
    if (m.mouse.showCounter == 0) ++pointerHiddenInSaver;
  };
  int hookCalls = 0, pointerShownInHook = 0;
  kx::EventWait().IdleHook = [&] {
    ++hookCalls;
    if (m.mouse.showCounter > 0) ++pointerShownInHook;
  };
  kx::EnableIdleHook();
  EXPECT_EQ(WaitInWindow(true, false, false).code, 'x');
  EXPECT_EQ(saverRuns, 2);
  EXPECT_EQ(pointerHiddenInSaver, 2);
  // The hook runs on the passes of a wait that lasts 100 ticks; the bound of 90 leaves some slack.
  EXPECT_GT(hookCalls, 90);
  EXPECT_EQ(pointerShownInHook, hookCalls);
  EXPECT_EQ(m.mouse.showCounter, 0);
}
