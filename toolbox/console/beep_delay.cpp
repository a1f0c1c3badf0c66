#include "toolbox/console/beep_delay.h"

#include "platform/machine.h"
#include "platform/timer_ticks.h"

namespace kx {

namespace {
constexpr uint64_t kMicrosPerDay = 86400ull * 1000000ull;
}

void Beep() {
  auto& machine = pc::TheMachine();
  machine.Sound(750);
  DelayTicks(2);
  machine.NoSound();
}

void DelayTicks(uint32_t count) {
  if (count == 0) return;
  auto& machine = pc::TheMachine();
  const uint32_t start = machine.Ticks();
  for (;;) {
    // Counted across midnight; a clock set back ends the delay rather than stretch it.
    const int32_t passed = pc::TicksSince(start, machine.Ticks());
    if (passed < 0 || uint32_t(passed) >= count) return;
    machine.ReleaseTimeSlice("the end of a tick delay");
  }
}

void DelayMilliseconds(uint32_t ms) {
  auto& machine = pc::TheMachine();
  const uint64_t start = machine.Now().microsOfDay;
  const uint64_t wanted = uint64_t(ms) * 1000;
  for (;;) {
    const uint64_t now = machine.Now().microsOfDay;
    const uint64_t elapsed = now >= start ? now - start : now + kMicrosPerDay - start;
    if (elapsed >= wanted) return;
    machine.ReleaseTimeSlice("the end of a millisecond delay");
  }
}

// The host's frame stands in for the retrace; a host without frames returns at once.
void WaitRetraceEnd() { pc::TheMachine().WaitRetraceEnd(); }

}  // namespace kx
