// The event wait when a host sleeps through many ticks in one pass: the idle count and the
// saver's time-out still follow the ticks that have passed, and the wait asks to be woken
// when the time-out is due. Each case runs by day and across midnight, where the BIOS
// counter returns to 0 during the wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/keyboard_layout.h"
#include "platform/machine.h"
#include "tests/support/test_machine.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/startup.h"

using testing_support::TestMachine;
using testing_support::TicksBetween;

namespace {

constexpr uint32_t kTicksPerCount = 19;  // an idle count needs more than 18 ticks

struct Clock {
  const char* name;
  int hour, minute, second;
  bool crossesMidnight;  // the saver's first time-out comes after midnight
};
const Clock kClocks[] = {{"by day", 9, 30, 0, false}, {"across midnight", 23, 59, 58, true}};

TEST(IdleWait, PassesSpanningManyTicksCountEveryTickTowardsTheSaver) {
  // Each pass sleeps 50 ticks (a host that wakes rarely): the saver comes at the first pass
  // after five counts' worth of ticks, not after five passes.
  for (const Clock& clock : kClocks) {
    SCOPED_TRACE(clock.name);
    TestMachine t;
    t.host.SetClock(2026, 6, 1, clock.hour, clock.minute, clock.second);
    t.host.Key('a', pc::ScanCodeOfCharacter('a'), 400);
    auto& m = t.Start();
    kx::StartToolbox();
    kx::SaverTimeout = 5;
    std::vector<uint32_t> saverTicks;
    kx::SaverHook = [&] { saverTicks.push_back(m.Ticks()); };
    kx::IdleHook = [&] { t.host.AdvanceTicks(49); };  // the wait itself adds one more
    kx::EnableIdleHook();
    uint32_t start = m.Ticks();
    EXPECT_EQ(kx::WaitEvent(true, true, true, false), 'a');
    // Each time-out comes at the first pass after five counts' worth of ticks from the start
    // or from the reset the saver made before (passing one count a pass would take 250 ticks).
    ASSERT_GE(saverTicks.size(), 2u);
    uint32_t from = start;
    for (uint32_t tick : saverTicks) {
      EXPECT_GE(TicksBetween(from, tick), 5 * kTicksPerCount);
      EXPECT_LT(TicksBetween(from, tick), 5 * kTicksPerCount + 50);
      from = tick;
    }
    if (clock.crossesMidnight) {
      EXPECT_LT(saverTicks.front(), start);
    }
  }
}

TEST(IdleWait, TheWaitNeverSleepsPastTheSaversTimeOut) {
  // The tick each pass asked the host to sleep to, counted from the start of the wait: none
  // lies beyond the tick at which the idle count reaches the time-out, so a host that sleeps
  // as asked starts the saver on time.
  for (const Clock& clock : kClocks) {
    SCOPED_TRACE(clock.name);
    TestMachine t;
    t.host.SetClock(2026, 6, 1, clock.hour, clock.minute, clock.second);
    auto& m = t.Start();
    kx::StartToolbox();
    kx::SaverTimeout = 3;  // 57 ticks, about three seconds: past several whole seconds
    const uint32_t start = m.Ticks();
    uint32_t fired = 0, passTick = 0;
    bool first = true;
    std::vector<uint32_t> targets;
    kx::IdleHook = [&] {
      // The previous pass asked for its wait at the tick its hook saw (before the time-out).
      if (!first && (fired == 0 || passTick < fired)) {
        targets.push_back(passTick + t.host.lastWaitTicks);
      }
      first = false;
      passTick = TicksBetween(start, m.Ticks());
    };
    kx::SaverHook = [&] {
      fired = TicksBetween(start, m.Ticks());
      t.host.Key(27, pc::scan::Esc);
    };
    kx::EnableIdleHook();
    EXPECT_EQ(kx::WaitEvent(true, true, true, false), 27);
    EXPECT_EQ(fired, 3 * kTicksPerCount);
    ASSERT_FALSE(targets.empty());
    uint32_t latest = 0, landedOnTimeOut = 0;
    for (uint32_t target : targets) {
      latest = std::max(latest, target);
      landedOnTimeOut += target == fired;
    }
    EXPECT_LE(latest, fired);
    EXPECT_GT(landedOnTimeOut, 0u);
    if (clock.crossesMidnight) {
      EXPECT_LT(m.Ticks(), start);
    }
  }
}

}  // namespace
