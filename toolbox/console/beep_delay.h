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
// Waits for the end of a vertical retrace; this display gives no retrace signal.
void WaitRetraceEnd();

}  // namespace kx
