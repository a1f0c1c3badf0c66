/*
 * Drives the toolbox's event wait on a simulated machine whose keys, clicks, pointer moves and
 * clock come from a host script. A test scripts input with tick numbers, starts the machine and
 * the toolbox, calls the wait, and then checks the returned code together with what is left in the
 * key buffer, the mouse variables and the script. Saver and idle hooks record the tick or count
 * their calls, which makes the timing of single passes visible. The kx settings are globals that
 * starting the input module resets, so tests assign them after the start.
 */
#include "toolbox/input/event_wait.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_machine.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/mouse.h"
#include "toolbox/startup.h"

using testing_support::TestMachine;
using testing_support::TicksBetween;

namespace {

// A fresh machine, with or without a mouse, with the input and mouse modules started.
class EventWait : public testing::Test {
 protected:
  // The mouse capability has to be set before the machine starts, and the toolbox comes last
  // because it looks for the driver on the running machine. Input scripted before this call is
  // kept.
  pc::Machine& Start(bool mouse) {
    t.host.caps.mouse = mouse;
    auto& m = t.Start();
    kx::StartToolbox();
    return m;
  }
  // The defaults suit most cases: take the event, let buttons end the wait, ignore pointer
  // movement.
  kx::EventCode Wait(bool consume = true, bool buttons = true, bool moves = false) {
    return kx::WaitEvent(consume, true, buttons, moves);
  }
  TestMachine t;
};

// A key with a character gives that character as its code; with character 0 the code is the scan
// code times 256, so F1 with scan code 0x3B gives 0x3B00.
struct KeyCase {
  const char* name;
  uint8_t character, scan;
  kx::EventCode code;
};
const KeyCase kKeys[] = {
    {"a", 'a', pc::ScanCodeOfCharacter('a'), 0x0061},
    {"Enter", 13, pc::scan::Enter, 0x000D},
    {"Esc", 27, pc::scan::Esc, 0x001B},
    {"F1", 0, pc::scan::F1, 0x3B00},
    {"Up", 0, pc::scan::Up, 0x4800},
    {"PgDn", 0, pc::scan::PgDn, 0x5100},
    {"Alt+O", 0, pc::LetterKeyScanCode('O'), 0x1800},
};

}  // namespace

TEST_F(EventWait, KeysGiveTheirCharacterOrScanCodeTimes256) {
  for (const KeyCase& k : kKeys) {
    SCOPED_TRACE(k.name);
    TestMachine fresh;
    // The key arrives only at tick 5, so the peek below still finds an empty buffer and gives 0
    // instead of waiting.
    fresh.host.Key(k.character, k.scan, 5);
    auto& m = fresh.Start();
    kx::StartToolbox();
    EXPECT_EQ(kx::PeekKeyCode(), 0);
    EXPECT_EQ(Wait(true), k.code);
    EXPECT_FALSE(m.KeyWaiting()) << "a consumed key leaves the buffer";
  }
}

TEST_F(EventWait, WithoutConsumingTheKeyStaysInTheBuffer) {
  for (const KeyCase& k : kKeys) {
    SCOPED_TRACE(k.name);
    TestMachine fresh;
    fresh.host.Key(k.character, k.scan, 5);
    auto& m = fresh.Start();
    kx::StartToolbox();
    EXPECT_EQ(Wait(false), k.code);
    ASSERT_TRUE(m.KeyWaiting());
    EXPECT_EQ(kx::PeekKeyCode(), k.code);
    EXPECT_EQ(m.PeekKey().scan, k.scan);
    // The same key answers the next wait, until the caller empties the buffer.
    EXPECT_EQ(Wait(false), k.code);
  }
}

TEST_F(EventWait, WaitEventCharSplitsCharactersFromExtendedKeys) {
  t.host.Type("a");
  t.host.Extended(pc::scan::Up);
  t.host.Key(0xE0, pc::scan::Up);  // a character in the high half is still a character
  Start(false);
  // Starts as true so that the first check proves the call writes the flag for a plain character
  // too.
  bool extended = true;
  EXPECT_EQ(kx::WaitEventChar(true, true, true, false, extended), 'a');
  EXPECT_FALSE(extended);
  EXPECT_EQ(kx::WaitEventChar(true, true, true, false, extended), pc::scan::Up);
  EXPECT_TRUE(extended);
  EXPECT_EQ(kx::WaitEventChar(true, true, true, false, extended), 0xE0);
  EXPECT_FALSE(extended);
}

// Press and release lie in different cells, (30, 12) and (31, 13), and 60 ticks apart. A wait that
// returned at the press would leave the script unfinished and report the wrong cell.
TEST_F(EventWait, ARightClickEndsTheWaitOnlyOnceTheButtonIsReleased) {
  t.host.MoveTo(30, 12);
  t.host.Press(1);
  t.host.MoveTo(31, 13, 60);
  t.host.Release(1, 60);
  auto& m = Start(true);
  bool extended = false;
  EXPECT_EQ(kx::WaitEventChar(true, true, true, false, extended), kx::kRightButtonCode);
  EXPECT_TRUE(extended);
  EXPECT_TRUE(t.host.ScriptDone());
  EXPECT_FALSE(kx::RightButtonDown());
  EXPECT_EQ(kx::MouseCol, 31);  // where it was let go
  EXPECT_EQ(kx::MouseRow, 13);
  EXPECT_FALSE(m.KeyWaiting());
}

TEST_F(EventWait, WithoutConsumingAClickReturnsWhileTheButtonIsStillDown) {
  t.host.MoveTo(30, 12);
  t.host.Press(0);
  t.host.Release(0, 60);
  Start(true);
  // The release at tick 60 is still to come, which is why the script is not done after the wait.
  EXPECT_EQ(Wait(false), kx::kLeftButtonEvent);
  EXPECT_TRUE(kx::LeftButtonDown());
  EXPECT_FALSE(t.host.ScriptDone());
}

TEST_F(EventWait, WithBothButtonsHeldTheRightOneWins) {
  auto& m = Start(true);
  // Bit 0 is the left button and bit 1 the right, so 3 holds both. Nothing releases them, so the
  // wait must not consume: a consuming wait ends only after the release.
  m.MouseInput(0, 0, 3);
  EXPECT_EQ(Wait(false), kx::kRightButtonEvent);
}

// The two rounds are a mouse with buttons not asked for, and buttons asked for without a mouse.
// Both clicks are scripted ahead of the q, so either would end the wait first if it counted.
TEST_F(EventWait, ButtonsAreIgnoredWhenNotAskedForAndWithoutADriver) {
  for (bool mouse : {true, false}) {
    SCOPED_TRACE(mouse ? "buttons not asked for" : "no driver");
    TestMachine fresh;
    fresh.host.Click(5, 5, 0);
    fresh.host.Click(6, 6, 1);
    fresh.host.Type("q");
    fresh.host.caps.mouse = mouse;
    fresh.Start();
    kx::StartToolbox();
    EXPECT_EQ(kx::MousePresent, mouse);
    EXPECT_EQ(kx::WaitEvent(true, true, /*mouseButtons=*/!mouse, false), 'q');
  }
}

TEST_F(EventWait, WithoutADriverOnlyTheKeyboardEndsTheWait) {
  t.host.Click(5, 5, 1);
  // Once the script has run out, the host gives up after this many ticks by throwing, so a wait
  // that rightly never ends still finishes the test.
  t.host.stallLimitTicks = 50;
  Start(false);
  try {
    Wait();
    FAIL() << "a click ended a wait without a mouse driver";
  } catch (const pc::ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("WaitEvent"), std::string::npos) << e.what();
  }
}

// The size of the movement does not matter: from (10, 10) to (9, 12) is one column left and two
// rows down, and still gives the left code.
TEST_F(EventWait, PointerMovementGivesCursorCodesWithHorizontalWinning) {
  const struct {
    int col, row;
    kx::EventCode code;
  } cases[] = {
      {12, 10, kx::kRightEvent}, {8, 10, kx::kLeftEvent},  {10, 8, kx::kUpEvent},
      {10, 12, kx::kDownEvent},  {12, 12, kx::kRightEvent}, {8, 8, kx::kLeftEvent},
      {9, 12, kx::kLeftEvent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.col << "," << c.row);
    TestMachine fresh;
    fresh.host.caps.mouse = true;
    fresh.host.MoveTo(c.col, c.row, 5);
    auto& m = fresh.Start();
    // Pixel 72 divided by 8 is 9, plus 1 is cell 10. The pointer is placed before the toolbox
    // starts because start-up takes the position it finds as not moved.
    m.MouseInput(9 * 8, 9 * 8, 0);  // the pointer rests on cell (10, 10)
    kx::StartToolbox();
    EXPECT_EQ(kx::WaitEvent(true, true, true, true), c.code);
    // The next movement is measured from where this one ended.
    EXPECT_EQ(kx::MousePrevCol, c.col);
    EXPECT_EQ(kx::MousePrevRow, c.row);
  }
}

TEST_F(EventWait, MovementWithinACellOrWhenNotAskedForDoesNotEndTheWait) {
  auto& m = Start(true);
  t.host.MoveTo(20, 20, 5);
  t.host.Type("k");
  EXPECT_EQ(Wait(true, true, /*moves=*/false), 'k');
  t.host.Type("j");
  // Pixels 157 and 155 both divide down to 19, which is cell 20, where the script had moved the
  // pointer.
  m.MouseInput(int16_t(19 * 8 + 5), int16_t(19 * 8 + 3), 0);  // same cell, other pixel
  EXPECT_EQ(Wait(true, true, /*moves=*/true), 'j');
}

TEST_F(EventWait, AMovementCodeReplacesAButtonFoundInTheSamePass) {
  auto& m = Start(true);
  // Pixel 100 is cell 13, and 2 is the right button. The expected code is the cursor-right one,
  // not the right button's.
  m.MouseInput(100, 100, 2);
  EXPECT_EQ(kx::WaitEvent(false, true, true, true), kx::kRightEvent);
}

// The expected runs follow from 19 ticks a count: with time-out 1 and a key at tick 100 the saver
// comes at 19, 38, 57, 76 and 95. Time-out 180 takes 3420 ticks, so one run fits before 3500.
// Time-out 0 turns the saver off.
TEST_F(EventWait, TheSaverRunsAtTheIdleTimeOutAlsoAcrossMidnight) {
  // An idle count needs 19 ticks; the saver runs when SaverTimeout counts are reached, also
  // when the counter returns to 0 at midnight on the way.
  const struct {
    int hour, minute, second;  // when the idle time begins
    int32_t timeout;
    uint32_t keyTick;
    size_t runs;
  } cases[] = {
      {10, 0, 0, 1, 100, 5},   {10, 0, 0, 2, 100, 2},    {10, 0, 0, 180, 3500, 1},
      {10, 0, 0, 0, 4000, 0},  {23, 58, 0, 180, 3500, 1}, {23, 59, 59, 1, 100, 5},
      {23, 59, 59, 2, 100, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second
                                    << ", time-out " << c.timeout);
    TestMachine fresh;
    fresh.host.SetClock(2026, 12, 22, c.hour, c.minute, c.second);
    fresh.host.Type("x");
    fresh.host.Key('x', 0x2D, c.keyTick);
    auto& m = fresh.Start();
    kx::StartToolbox();
    EXPECT_EQ(Wait(), 'x');  // the first key is there at once
    kx::SaverTimeout = c.timeout;
    std::vector<uint32_t> runs;
    kx::SaverHook = [&] { runs.push_back(m.Ticks()); };
    uint32_t start = m.Ticks();
    EXPECT_EQ(Wait(), 'x');
    ASSERT_EQ(runs.size(), c.runs);
    for (size_t i = 0; i < runs.size(); ++i) {
      // The idle count begins again after each run, so every gap is measured from the run before,
      // and the first from the start of the wait.
      EXPECT_EQ(TicksBetween(i ? runs[i - 1] : start, runs[i]), uint32_t(19 * c.timeout)) << i;
    }
    if (c.hour == 23) {
      EXPECT_LT(m.Ticks(), start) << "the counter should have returned to 0 on the way";
    }
    EXPECT_EQ(kx::SaverEnabled, c.timeout != 0);
  }
}

TEST_F(EventWait, AClockSetBackNeitherStartsTheSaverNorStopsTheIdleCount) {
  // Summer time ends: the clock goes back an hour during the wait. The count goes on from the
  // new time as the next pass reads it, a tick on: the saver comes one count after that (the
  // other count was made before), and then every two counts.
  auto& m = Start(false);
  kx::SaverTimeout = 2;
  std::vector<uint32_t> runs;
  kx::SaverHook = [&] { runs.push_back(m.Ticks()); };
  const uint32_t start = m.Ticks();
  uint32_t setBackAt = 0;
  kx::IdleHook = [&] {
    // Acts once. Tick 25 lies after the first idle count at 19 and before the second at 38, so
    // exactly one count has been made when the clock changes.
    if (setBackAt != 0 || TicksBetween(start, m.Ticks()) < 25) return;
    t.host.SetClock(2026, 12, 22, 9, 0, 0);  // the script's ticks count from here
    // Tick 60 leaves room for the runs at 20 and 58 ticks after the change, and for no third one.
    t.host.Key('x', 0x2D, 60);
    setBackAt = m.Ticks();
  };
  kx::EnableIdleHook();
  EXPECT_EQ(Wait(), 'x');
  ASSERT_NE(setBackAt, 0u);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0] - setBackAt, 1u + 19u);
  EXPECT_EQ(runs[1] - runs[0], 38u);
}

TEST_F(EventWait, ThePointerIsHiddenWhileTheSaverRuns) {
  auto& m = Start(true);
  t.host.Type("x");
  kx::SaverTimeout = 1;
  kx::ShowMouse();
  // A value the counter does not take here, so the check for 0 also proves that the saver ran.
  int countInSaver = 99;
  kx::SaverHook = [&] { countInSaver = m.mouse.showCounter; };
  t.host.Key('x', 0x2D, 30);
  // The first wait takes the typed x at once; the second lasts until tick 30 and so spans the
  // saver's run after 19 idle ticks.
  Wait();
  Wait();
  EXPECT_EQ(countInSaver, 0);
  EXPECT_EQ(kx::MouseShowCount, 1);
  EXPECT_TRUE(kx::MouseVisible());
}

// The moves come 30 ticks apart and the key 20 after the last, so no gap reaches 38. Without the
// resets, 200 ticks would bring five runs. The wait does not ask for movement, yet movement still
// counts as activity.
TEST_F(EventWait, PointerMovementResetsTheIdleCount) {
  Start(true);
  kx::SaverTimeout = 2;  // 38 ticks
  int runs = 0;
  kx::SaverHook = [&] { ++runs; };
  for (int i = 1; i <= 6; ++i) t.host.MoveTo(10 + i, 10, uint32_t(30 * i));
  t.host.Key('x', 0x2D, 200);
  EXPECT_EQ(Wait(), 'x');
  EXPECT_EQ(runs, 0);
}

TEST_F(EventWait, TheIdleHookIsCalledOncePerPassWhileEnabled) {
  Start(false);
  int calls = 0;
  kx::IdleHook = [&] { ++calls; };
  t.host.Key('x', 0x2D, 40);
  EXPECT_EQ(Wait(), 'x');
  EXPECT_EQ(calls, 0) << "not enabled yet";

  kx::EnableIdleHook();
  EXPECT_TRUE(kx::IdleHookEnabled);
  t.host.Key('y', 0x15, 80);
  // The host presents once for each pass that waits, so the difference counts those passes.
  int presentsBefore = t.host.presents;
  EXPECT_EQ(Wait(), 'y');
  int passesThatWaited = t.host.presents - presentsBefore;
  EXPECT_GT(passesThatWaited, 30);
  EXPECT_EQ(calls, passesThatWaited + 1);  // the last pass returns without waiting

  kx::IdleHookEnabled = false;
  // With the automatic setting off, EnableIdleHook leaves the hook disabled.
  kx::IdleHookAuto = false;
  kx::EnableIdleHook();
  EXPECT_FALSE(kx::IdleHookEnabled);
}

// Each setting is first given a value other than its default, so a default that InitInput failed
// to restore would show.
TEST_F(EventWait, StartUpSetsTheDefaults) {
  Start(false);
  kx::SaverTimeout = 7;
  kx::SaverMessage = "x";
  kx::SaverFade = false;
  kx::IdleHookEnabled = true;
  kx::IdleHookAuto = false;
  kx::IdleHook = [] {};
  kx::InitInput();
  EXPECT_EQ(kx::SaverTimeout, 180);
  EXPECT_EQ(kx::SaverMessage, "Press Any Key...");
  EXPECT_TRUE(kx::SaverFade);
  EXPECT_FALSE(kx::IdleHookEnabled);
  EXPECT_TRUE(kx::IdleHookAuto);
  EXPECT_FALSE(kx::IdleHook);
}

// The four low bits are right Shift, left Shift, Ctrl and Alt, and 0x80 is Insert. The lock bits
// 0x70 set none of the five answers, though ShiftFlags still returns them.
TEST_F(EventWait, ShiftStateComesFromTheKeyboardFlagsByte) {
  auto& m = Start(false);
  const struct {
    uint8_t flags;
    bool right, left, ctrl, alt, insert;
  } cases[] = {
      {0x00, false, false, false, false, false}, {0x01, true, false, false, false, false},
      {0x02, false, true, false, false, false},  {0x04, false, false, true, false, false},
      {0x08, false, false, false, true, false},  {0x80, false, false, false, false, true},
      {0x8F, true, true, true, true, true},       {0x70, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int(c.flags));
    m.keyboardFlags = c.flags;
    EXPECT_EQ(kx::ShiftFlags(), c.flags);
    EXPECT_EQ(kx::RightShiftDown(), c.right);
    EXPECT_EQ(kx::LeftShiftDown(), c.left);
    EXPECT_EQ(kx::CtrlDown(), c.ctrl);
    EXPECT_EQ(kx::AltDown(), c.alt);
    EXPECT_EQ(kx::InsertOn(), c.insert);
  }
}

TEST_F(EventWait, AltHeldAloneIsSeenWhileTheProgramWaits) {
  t.host.ShiftState(pc::kAltFlag, 10);
  // Scripted behind the Alt change at tick 10, so the flag has arrived by the time this key ends
  // the wait.
  t.host.Type("x");
  Start(false);
  EXPECT_FALSE(kx::AltDown());
  Wait();
  EXPECT_TRUE(kx::AltDown());
}

TEST(HelpHook, ShowsHelpOnlyOnceTheViewerHasFilledItIn) {
  kx::HelpHook = nullptr;
  kx::ShowHelpThroughHook("A.HLP", "Topic");  // nothing to call: nothing happens
  std::string seen;
  kx::HelpHook = [&](const std::string& file, const std::string& topic) {
    seen = file + "|" + topic;
  };
  kx::ShowHelpThroughHook("VELDRAKE.HLP", "Menus");
  EXPECT_EQ(seen, "VELDRAKE.HLP|Menus");
  // The hook is a global holding a reference to the local string, so it must be cleared before the
  // test returns.
  kx::HelpHook = nullptr;
}
