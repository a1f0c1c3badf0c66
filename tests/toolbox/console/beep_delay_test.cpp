#include <gtest/gtest.h>

#include <vector>

#include "tests/toolbox/console/screen_fixture.h"
#include "toolbox/console/beep_delay.h"

namespace {

using namespace kx;

using testing_support::TicksBetween;

class Delays : public ScreenTest {};

TEST_F(Delays, DelayTicksWaitsExactlyItsCount) {
  auto& machine = Start();
  for (uint32_t count : {0u, 1u, 2u, 18u}) {
    SCOPED_TRACE(count);
    const uint32_t start = machine.Ticks();
    const int presents = tm.host.presents;
    DelayTicks(count);
    EXPECT_EQ(TicksBetween(start, machine.Ticks()), count);
    if (count == 0) {
      EXPECT_EQ(tm.host.presents, presents);  // returns without waiting at all
    }
  }
}

TEST_F(Delays, DelayTicksAcrossMidnight) {
  struct Case {
    uint32_t ticksBeforeMidnight, count;
  };
  for (const Case c : std::vector<Case>{{3, 5}, {1, 40}, {20, 21}}) {
    SCOPED_TRACE(c.count);
    testing_support::TestMachine fresh;
    fresh.host.SetClock(2026, 12, 31, 23, 59, 50);
    pc::Machine& machine = fresh.Start();
    fresh.host.AdvanceTicks(pc::kTicksPerDay - c.ticksBeforeMidnight - machine.Ticks());
    ASSERT_EQ(machine.Ticks(), pc::kTicksPerDay - c.ticksBeforeMidnight);
    DelayTicks(c.count);
    EXPECT_EQ(machine.Ticks(), c.count - c.ticksBeforeMidnight);
  }
}

TEST_F(Delays, BeepSoundsForTwoTicks) {
  auto& machine = Start();
  const uint32_t start = machine.Ticks();
  Beep();
  EXPECT_EQ(tm.host.tones, (std::vector<unsigned>{750, 0}));
  EXPECT_EQ(TicksBetween(start, machine.Ticks()), 2u);
  EXPECT_EQ(machine.toneHertz, 0u);
}

TEST_F(Delays, DelayMillisecondsOnTheClockAlsoAcrossMidnight) {
  tm.host.SetClock(2026, 12, 31, 23, 59, 59);
  Start();
  for (uint32_t ms : {0u, 1u, 200u, 1000u}) {  // the last crosses midnight
    SCOPED_TRACE(ms);
    const uint64_t start = tm.host.virtualMicros();
    DelayMilliseconds(ms);
    const uint64_t waited = tm.host.virtualMicros() - start;
    EXPECT_GE(waited, ms * 1000ull);
    EXPECT_LT(waited, ms * 1000ull + 55000ull);  // within one tick of the clock
  }
  EXPECT_EQ(tm.machine().Now().hour, 0);
}

}  // namespace

TEST_F(Delays, WaitRetraceEndReturnsAtOnceWithoutARealDisplay) {
  // The saver writes fifty palettes in a fade, each after a retrace wait: here, with no frame
  // to wait for, the wait takes no tick and lets no input in, so the fade's timing is the
  // delays' alone.
  auto& machine = Start();
  tm.host.Type("x");
  const uint32_t start = machine.Ticks();
  const int presents = tm.host.presents;
  for (int i = 0; i < 50; ++i) WaitRetraceEnd();
  EXPECT_EQ(machine.Ticks(), start);
  EXPECT_EQ(tm.host.presents, presents);
  EXPECT_FALSE(machine.KeyWaiting());
}
