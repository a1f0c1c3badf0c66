// The PC timer as the BIOS counts it: 1193180 / 65536 ticks a second (about 18.2), counted
// from local midnight. Every tick reading and every wait for a tick, in every host, goes
// through these integer routines, so that no two parts can disagree about where a tick
// begins, nor about how many ticks lie between two readings of the counter.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint64_t kTimerInputHertz = 1193180;  // the timer chip's input clock
constexpr uint64_t kTimerDivisor = 65536;       // the BIOS's count per tick
constexpr uint64_t kMicrosPerSecond = 1000000;
constexpr uint32_t kTicksPerDay = 0x1800B0;     // the BIOS tick counter returns to 0 here

// The tick under way `micros` microseconds after an origin (midnight, or a program's start).
constexpr uint64_t TickAtMicros(uint64_t micros) {
  return micros * kTimerInputHertz / (kTimerDivisor * kMicrosPerSecond);
}

// The first microsecond of tick `tick`: the smallest `micros` with TickAtMicros(micros) == tick.
constexpr uint64_t MicrosAtTickStart(uint64_t tick) {
  return (tick * kTimerDivisor * kMicrosPerSecond + kTimerInputHertz - 1) / kTimerInputHertz;
}

// Microseconds from `micros` until the next tick begins (never 0).
constexpr uint64_t MicrosToNextTick(uint64_t micros) {
  return MicrosAtTickStart(TickAtMicros(micros) + 1) - micros;
}

// Microseconds from `micros` until `ticks` more ticks have begun (at least the next one).
constexpr uint64_t MicrosToTick(uint64_t micros, uint64_t ticks) {
  return MicrosAtTickStart(TickAtMicros(micros) + (ticks > 0 ? ticks : 1)) - micros;
}

// Ticks from reading `from` of the counter to reading `to`, across its return to 0 at
// midnight: a reading up to half a day ahead is that many ticks on; one behind is negative
// (the clock was set back). Readings of a day or more are taken within their day.
constexpr int32_t TicksSince(uint32_t from, uint32_t to) {
  const uint32_t ahead = (to % kTicksPerDay + kTicksPerDay - from % kTicksPerDay) % kTicksPerDay;
  return ahead <= kTicksPerDay / 2 ? int32_t(ahead) : int32_t(ahead) - int32_t(kTicksPerDay);
}

static_assert(TickAtMicros(MicrosAtTickStart(1000)) == 1000);
static_assert(TickAtMicros(MicrosAtTickStart(1000) - 1) == 999);
static_assert(TickAtMicros(3600 * kMicrosPerSecond) == 65543);

}  // namespace pc
