/*
 * Checks the emulated machine's clock, keyboard, exit handling, heap budget, mouse and tone,
 * together with the headless host that feeds it. Most tests set up the host inside a TestMachine,
 * call Start and then act on the machine it returns. The tests of program endings instead pass a
 * body to RunProgram with a host of their own and look at that host afterwards. Where time or
 * typed keys matter, the test moves the clock itself or runs passes with ReleaseTimeSlice or
 * IdleTimeSlice.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>

#include "platform/console_window.h"
#include "tests/support/test_machine.h"

using testing_support::TestMachine;

TEST(Machine, TickCounterRunsAtTheBiosRateFromMidnight) {
  TestMachine t;
  t.host.SetClock(2026, 12, 22, 1, 0, 0);
  auto& m = t.Start();
  EXPECT_EQ(m.Ticks(), 65543u);  // one hour: 3600 x 1193180 / 65536
  t.host.SetClock(2026, 12, 22, 23, 59, 59);
  uint32_t before = m.Ticks();
  // One second is about 18.2 ticks, so a second before midnight lies within 20 of the day's count.
  // The 25 ticks added next use up those 18 and leave about 7.
  EXPECT_GT(before, pc::kTicksPerDay - 20);
  t.host.AdvanceTicks(25);
  EXPECT_LT(m.Ticks(), 10u);  // wrapped at midnight
  EXPECT_EQ(m.Now().day, 23);
}

TEST(Machine, InsertKeyTogglesTheInsertFlag) {
  TestMachine t;
  auto& m = t.Start();
  m.PushKey(0, pc::scan::Insert);
  EXPECT_TRUE(m.keyboardFlags & pc::kInsertFlag);
  m.PushKey(0, pc::scan::Insert);
  EXPECT_FALSE(m.keyboardFlags & pc::kInsertFlag);
  EXPECT_TRUE(m.KeyWaiting());
}

TEST(Machine, ExitRoutinesRunInReverseOrderAlsoAfterARunTimeError) {
  pc::HeadlessHost host;
  static std::string order;
  // The string is static so that lambdas without captures can append to it; it therefore outlives
  // a run and must be emptied when the test is repeated.
  order.clear();
  int code = pc::RunProgram(host, {"C:\\PROG"}, []() -> int {
    auto& m = pc::TheMachine();
    m.AddExitRoutine([] { order += "a"; });
    m.AddExitRoutine([] { order += "b"; });
    m.RunError(203);
  });
  EXPECT_EQ(code, 203);
  EXPECT_EQ(order, "ba");
  EXPECT_EQ(host.StandardOutput(), "Runtime error 203\r\n");
}

// The host learns how the program ended: a normal end may leave its closing screen behind,
// an error end leaves only what it wrote.
TEST(Machine, TheHostIsToldWhetherTheProgramEndedNormally) {
  struct EndRecorder : pc::HeadlessHost {
    void Shutdown(const pc::Machine&, const pc::ProgramEnd& programEnd) override {
      end = programEnd;
      shutdowns++;
    }
    pc::ProgramEnd end;
    int shutdowns = 0;
  };
  // The way of ending decides, not the code: returning 3 is still normal, while EndProgram(0) is
  // not.
  const struct {
    const char* what;
    int (*body)();
    bool normal;
  } cases[] = {
      {"returned", [] { pc::SetTextAttr(0x1F); return 0; }, true},
      {"returned with a code", [] { pc::SetTextAttr(0x1F); return 3; }, true},
      {"run-time error", []() -> int { pc::SetTextAttr(0x1F); pc::TheMachine().RunError(2); }, false},
      {"toolbox error", []() -> int { pc::SetTextAttr(0x1F); pc::TheMachine().FatalToolboxError("x"); }, false},
      {"halted", []() -> int { pc::SetTextAttr(0x1F); pc::TheMachine().EndProgram(0); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EndRecorder host;
    pc::RunProgram(host, {"C:\\PROG"}, c.body);
    EXPECT_EQ(host.shutdowns, 1);
    EXPECT_EQ(host.end.normal, c.normal);
    EXPECT_EQ(host.end.clearedAttribute, 0x1F);  // the console's text attribute at the end
  }
}

TEST(Machine, HeapBudgetAnswersTheLargestFreeBlock) {
  TestMachine t;
  auto& m = t.Start();
  m.heapBudget = 10000;
  EXPECT_TRUE(m.Allocate(8000));
  EXPECT_EQ(m.MaxAvail(), 2000u);
  // Only 2000 of the 10000 are left. The refused request must take nothing, or the single Free
  // below would not bring back the full budget.
  EXPECT_FALSE(m.Allocate(8000));
  m.Free(8000);
  EXPECT_EQ(m.MemAvail(), 10000u);
}

TEST(Machine, MouseDriverRecordsButtonReleases) {
  TestMachine t;
  t.host.caps.mouse = true;
  auto& m = t.Start();
  m.MouseInput(16, 8, 1);
  m.MouseInput(24, 8, 3);
  // Both buttons go up in one event, so each counts one release, placed at x 32 and not where it
  // was pressed (16 and 24).
  m.MouseInput(32, 16, 0);
  EXPECT_EQ(m.mouse.releases[0].count, 1);
  EXPECT_EQ(m.mouse.releases[1].count, 1);
  EXPECT_EQ(m.mouse.releases[0].x, 32);
}

TEST(HeadlessHost, AWaitThatCanNeverEndNamesWhatItWaitedFor) {
  TestMachine t;
  t.host.stallLimitTicks = 50;
  auto& m = t.Start();
  try {
    m.ReadKey();
    FAIL() << "the wait should have failed";
  } catch (const pc::ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("keyboard read"), std::string::npos) << e.what();
  }
}

TEST(HeadlessHost, KeysArriveOneAtATimeAsTheProgramTakesThem) {
  TestMachine t;
  t.host.Type("ab");
  auto& m = t.Start();
  m.ReleaseTimeSlice("test");
  EXPECT_EQ(m.PeekKey().character, 'a');
  // The untaken 'a' must still be first after another pass.
  m.ReleaseTimeSlice("test");
  EXPECT_EQ(m.ReadKey().character, 'a');
  EXPECT_EQ(m.ReadKey().character, 'b');
  EXPECT_EQ(m.PeekKey().scan, 0);
}

TEST(Machine, ATimedToneStopsByItselfAtTheFirstPassAfterItsTime) {
  TestMachine t;
  auto& m = t.Start();
  m.SoundFor(100, 200);
  EXPECT_EQ(t.host.tones, std::vector<unsigned>{100});
  // Each pass of the headless host is one tick, some 55 ms: 200 ms have passed after four.
  std::vector<unsigned> heard;
  for (int pass = 0; pass < 6; ++pass) {
    // Read before the pass, since the pass itself may end the tone.
    const bool sounding = m.toneHertz != 0;
    m.IdleTimeSlice("test");
    // An idle pass does not sleep past the tone's end.
    if (sounding) {
      EXPECT_LE(t.host.lastWaitTicks, 5u);
    }
    heard.push_back(m.toneHertz);
  }
  EXPECT_EQ(heard, (std::vector<unsigned>{100, 100, 100, 0, 0, 0}));
  EXPECT_EQ(t.host.tones, (std::vector<unsigned>{100, 0}));

  // A tone set before the time is up takes over: it is not stopped by the timed one's end.
  m.SoundFor(100, 200);
  m.Sound(750);
  // Six passes are some 330 ms, well past the 200 ms, so a leftover deadline would show as a 0
  // after 750.
  for (int pass = 0; pass < 6; ++pass) m.IdleTimeSlice("test");
  EXPECT_EQ(m.toneHertz, 750u);
  EXPECT_EQ(t.host.tones, (std::vector<unsigned>{100, 0, 100, 750}));
}
