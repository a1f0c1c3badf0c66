/*
 * Gives a program the clock and standard output only: waits are plain sleeps, and text goes from
 * code page 437 to UTF-8 and straight to the descriptor. The first failed write is remembered in
 * writeError_ and silences the later ones.
 */
#include "platform/stream/stream_host.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/local_clock.h"
#include "platform/machine.h"
#include "platform/timer_ticks.h"

namespace pc {

HostCapabilities StreamHost::Capabilities() const {
  HostCapabilities caps;
  caps.vga = false;
  caps.stdoutIsTerminal = isatty(STDOUT_FILENO) == 1;
  winsize size{};
  if (caps.stdoutIsTerminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    caps.stdoutColumns = size.ws_col;
  }
  return caps;
}

void StreamHost::WaitForInputOrTick(Machine&, const char*, uint32_t ticks) {
  const uint64_t wait = MicrosToTick(Now().microsOfDay, ticks);
  timespec delay{time_t(wait / kMicrosPerSecond), long(wait % kMicrosPerSecond) * 1000};
  // An interrupted sleep stores the time left in delay, so the loop goes on from there instead of
  // starting over.
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

LocalTime StreamHost::Now() const { return LocalClockNow(); }

void StreamHost::WriteStdout(std::string_view bytes) {
  if (writeError_ != 0) return;  // standard output is gone: nothing more can be shown
  const std::string text = Cp437OutputToUtf8(bytes);
  std::string_view rest(text);
  while (!rest.empty()) {
    const ssize_t n = write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      writeError_ = errno;
      return;
    }
    // A write may take only part of the text; the loop sends the remainder.
    rest.remove_prefix(size_t(n));
  }
}

void StreamHost::Shutdown(const Machine&, const ProgramEnd&) { std::fflush(stdout); }

}  // namespace pc
