// How long an idle pass of a wait may sleep: up to the first tick of the clock's next second,
// or to the earliest tick asked for; other passes sleep one tick.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/timer_ticks.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::TestMachine;

TEST(IdleTimeSlice, SleepsToTheFirstTickOfTheNextSecond) {
  for (uint32_t into : {0u, 1u, 9u, 17u, 18u}) {  // ticks into the second 10:00:00
    SCOPED_TRACE(into);
    TestMachine t;
    auto& m = t.Start();
    t.host.AdvanceTicks(into);
    uint64_t micros = m.Now().microsOfDay;
    uint64_t nextSecond = (micros / pc::kMicrosPerSecond + 1) * pc::kMicrosPerSecond;
    uint64_t tick = pc::TickAtMicros(micros);
    m.IdleTimeSlice("test");
    uint64_t landing = tick + t.host.lastWaitTicks;
    // The tick it wakes at is the one the next second begins in, so a clock turns within it.
    EXPECT_GE(pc::MicrosAtTickStart(landing), nextSecond);
    EXPECT_LT(pc::MicrosAtTickStart(landing - 1), nextSecond);
    m.ReleaseTimeSlice("test");
    EXPECT_EQ(t.host.lastWaitTicks, 1u);
  }
}

TEST(IdleTimeSlice, WakesByTheEarliestTickAskedForOnce) {
  struct Case {
    const char* name;
    std::vector<int> ahead;  // WakeBy(now + each)
    uint32_t expected;
  } cases[] = {
      {"one request", {3}, 3},
      {"the earlier of two, later first", {5, 2}, 2},
      {"the earlier of two, earlier first", {2, 5}, 2},
      {"a tick already past wakes at the next", {-10}, 1},
      {"the tick under way wakes at the next", {0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine t;
    auto& m = t.Start();
    m.IdleTimeSlice("test");
    uint32_t full = t.host.lastWaitTicks;  // the span to the next second, with no request
    ASSERT_GT(full, 5u);
    for (int ahead : c.ahead) m.WakeBy(uint32_t(int64_t(m.Ticks()) + ahead));
    m.IdleTimeSlice("test");
    EXPECT_EQ(t.host.lastWaitTicks, c.expected);
    // Used up: the next pass sleeps to the next second again.
    m.IdleTimeSlice("test");
    EXPECT_GT(t.host.lastWaitTicks, c.expected);
  }
}

TEST(IdleTimeSlice, ARequestPastMidnightCountsFromTheTickCounter) {
  TestMachine t;
  t.host.SetClock(2026, 6, 1, 23, 59, 59);
  auto& m = t.Start();
  while (m.Ticks() != pc::kTicksPerDay - 2) t.host.AdvanceTicks(1);
  m.WakeBy(0);  // the counter's first tick after it wraps: two ticks on
  m.IdleTimeSlice("test");
  EXPECT_EQ(t.host.lastWaitTicks, 2u);
}

}  // namespace
