/*
 * Runs the machine over a plain byte stream: output goes straight to the descriptor with write, no
 * VGA is reported, and waiting is a timed sleep until the next tick.
 */
#include "platform/terminal/stream_host.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "platform/local_clock.h"
#include "platform/machine.h"

namespace pc {

HostCapabilities StreamHost::Capabilities() const {
  HostCapabilities caps;
  caps.vga = false;
  caps.stdoutIsTerminal = isatty(STDOUT_FILENO) == 1;
  return caps;
}

void StreamHost::WaitForInputOrTick(Machine& machine, const char*) {
  // The tick counter advances every 65536 / 1193180 seconds since local midnight.
  const uint64_t micros = Now().microsOfDay;
  const uint64_t nextTick = uint64_t(machine.Ticks()) + 1;
  // Rounded up so the sleep cannot end before the tick: tick 1 falls at about 54925.5 microseconds
  // and is due at 54926.
  const uint64_t due = (nextTick * 65536ull * 1000000ull + 1193179ull) / 1193180ull;
  const uint64_t wait = due > micros ? due - micros : 0;
  timespec delay{time_t(wait / 1000000), long(wait % 1000000) * 1000};
  // An interrupted nanosleep stores the time left in delay, so the loop sleeps the remainder
  // rather than starting again.
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

LocalTime StreamHost::Now() const { return LocalClockNow(); }

void StreamHost::WriteStdout(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // standard output is gone: nothing more can be shown
    }
    bytes.remove_prefix(size_t(n));
  }
}

void StreamHost::Shutdown(const Machine&) { std::fflush(stdout); }

}  // namespace pc
