// Timing services shared by message boxes, help and the screen saver.
#pragma once

#include <cstdint>

namespace kx {

// 750 Hz for two timer ticks.
void Beep();
// Waits until `count` BIOS timer ticks have passed, also across midnight; 0 returns at once.
void DelayTicks(uint32_t count);
// Waits `ms` milliseconds on the machine's clock, also across midnight.
void DelayMilliseconds(uint32_t ms);
// Waits for the end of the display's vertical retrace: the host's current frame written and
// taken, at most one timer tick; at once where the host has no frames.
void WaitRetraceEnd();

}  // namespace kx
