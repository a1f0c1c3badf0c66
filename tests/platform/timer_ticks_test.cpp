#include "platform/timer_ticks.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "tests/support/test_machine.h"

namespace pc {
namespace {

TEST(TimerTicks, EveryTickOfTheDayStartsWhereItsReadingChanges) {
  // The reading and the start of a tick are inverse at every boundary of a whole day, so a
  // host that sleeps until a tick starts wakes to the reading it waited for.
  for (uint64_t tick = 1; tick <= kTicksPerDay + 2; ++tick) {
    uint64_t start = MicrosAtTickStart(tick);
    ASSERT_EQ(TickAtMicros(start), tick);
    ASSERT_EQ(TickAtMicros(start - 1), tick - 1);
    ASSERT_EQ(MicrosToNextTick(start - 1), 1u);
  }
  // The day ends within the tick the BIOS counter wraps at.
  EXPECT_EQ(TickAtMicros(86400 * kMicrosPerSecond - 1), kTicksPerDay);
}

TEST(TimerTicks, TicksBetweenReadingsCountAcrossMidnightAndBackAfterTheClockWasSetBack) {
  const uint32_t last = kTicksPerDay - 1;  // 1573039, the last reading of a day
  const struct {
    uint32_t from, to;
    int32_t ticks;
  } cases[] = {
      {100, 150, 50},
      {150, 150, 0},
      {last, 0, 1},                             // midnight
      {last - 2, 5, 8},
      {last - 3400, 20, 3421},                  // an idle time begun before midnight
      {kTicksPerDay + 10, 20, 10},              // a reading worked out past the day's end
      {0, kTicksPerDay / 2, int32_t(kTicksPerDay / 2)},
      {150, 100, -50},                          // the clock set back
      {0, last, -1},
      {0, kTicksPerDay / 2 + 1, -int32_t(kTicksPerDay / 2) + 1},
      {65543, 0, -65543},                       // one o'clock set back to midnight
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TicksSince(c.from, c.to), c.ticks) << c.from << " to " << c.to;
  }
}

TEST(TimerTicks, HeadlessStepsLandOnTheStartOfTheTickTheMachineReads) {
  testing_support::TestMachine t;
  t.host.SetClock(2026, 3, 1, 10, 0, 0);
  t.Start();
  for (int i = 0; i < 100; ++i) {
    uint32_t before = t.machine().Ticks();
    t.host.AdvanceTicks(1);
    uint64_t now = t.machine().Now().microsOfDay;
    EXPECT_EQ(t.machine().Ticks(), before + 1);
    EXPECT_EQ(MicrosAtTickStart(TickAtMicros(now)), now) << i;
  }
}

}  // namespace
}  // namespace pc
