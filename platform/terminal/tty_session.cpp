#include "platform/terminal/tty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace pc::tty {

namespace {

constexpr size_t kMaxBytes = 512;
// How long a signal's way out waits for a terminal that takes nothing (a frozen link, a
// stopped terminal emulator): whoever sent the signal wants the program ended.
constexpr int kGiveUpMillis = 250;

// Everything the handlers touch is plain static data, prepared before they can run.
struct State {
  bool active = false;
  int in = -1, out = -1;
  termios saved{};
  termios raw{};
  int pipe[2] = {-1, -1};
  char enter[kMaxBytes] = {};
  size_t enterLength = 0;
  char screen[kMaxBytes] = {};
  size_t screenLength = 0;
  volatile sig_atomic_t given = 0;  // the terminal has been given back since it was entered
  char leave[2][kMaxBytes] = {};
  volatile sig_atomic_t leaveLength[2] = {0, 0};
  volatile sig_atomic_t leaveIndex = 0;
  // Set by the handlers before they write the pipe; lock-free, so a handler's setting is never
  // lost between reading and clearing.
  std::atomic<bool> resized = false, continued = false;
};
State g;
static_assert(std::atomic<bool>::is_always_lock_free, "the handlers set these flags");

// Every signal whose default action ends the program: the terminal is given back first.
constexpr std::array<int, 19> kEndSignals = {
    SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,  SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,  SIGILL, SIGUSR1,
    SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP};
constexpr std::array<int, 3> kOtherSignals = {SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction g_previous[NSIG];

void Wake() {
  char c = 1;
  if (g.pipe[1] >= 0) (void)!write(g.pipe[1], &c, 1);
}

int64_t MonotonicMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes what the terminal takes of `bytes` within the bound, and gives up on the rest. The
// terminal's open file is shared with the shell, so it stays blocking: each byte goes only
// once poll() says there is room, and one byte always fits in that room.
void WriteWhileTaken(int fd, const char* bytes, size_t length) {
  const int64_t deadline = MonotonicMillis() + kGiveUpMillis;
  while (length > 0) {
    const int64_t left = deadline - MonotonicMillis();
    if (left <= 0) return;
    pollfd out{fd, POLLOUT, 0};
    const int ready = poll(&out, 1, int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(out.revents & POLLOUT)) return;
    const ssize_t n = write(fd, bytes, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    ++bytes;
    --length;
  }
}

// The terminal given back: the leave bytes through `writer` (all of them, or on a signal's way
// out what the terminal takes within the bound), then the line settings, at once: they need
// no output, and waiting for the output to drain would wait on a terminal that may read
// nothing.
void RestoreNow(void (*writer)(int fd, const char* bytes, size_t length)) {
  int index = g.leaveIndex;
  writer(g.out, g.leave[index], size_t(g.leaveLength[index]));
  tcsetattr(g.in, TCSANOW, &g.saved);
  g.given = 1;
}

void EnterNow() {
  tcsetattr(g.in, TCSANOW, &g.raw);
  if (g.given) WriteFully(g.out, g.screen, g.screenLength);
  WriteFully(g.out, g.enter, g.enterLength);
  g.given = 0;
}

void OnEndSignal(int sig) {
  // Installed with SA_RESETHAND: the raise below takes the default action once we return.
  // Another end signal during the restore runs its own, also bounded, and ends the program.
  int saved = errno;
  if (g.active) RestoreNow(WriteWhileTaken);
  raise(sig);
  errno = saved;
}

void OnStop(int) {
  int saved = errno;
  if (g.active) RestoreNow(WriteWhileTaken);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until continued
  struct sigaction again {};
  again.sa_handler = OnStop;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
  errno = saved;
}

void OnContinue(int) {
  int saved = errno;
  if (g.active) {
    EnterNow();
    g.continued = true;
    Wake();
  }
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  g.resized = true;
  Wake();
  errno = saved;
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, &g_previous[sig]);
}

}  // namespace

void WriteFully(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= size_t(n);
  }
}

bool Enter(int inFd, int outFd, const std::string& screenBytes, const std::string& enterBytes,
           std::string& error) {
  if (g.active) return true;
  if (tcgetattr(inFd, &g.saved) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (pipe2(g.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::strerror(errno);
    return false;
  }
  g.in = inFd;
  g.out = outFd;
  g.raw = g.saved;
  g.raw.c_iflag &= tcflag_t(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON));
  g.raw.c_oflag &= tcflag_t(~OPOST);
  g.raw.c_lflag &= tcflag_t(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  g.raw.c_cflag = (g.raw.c_cflag & tcflag_t(~(CSIZE | PARENB))) | CS8;
  g.raw.c_cc[VMIN] = 1;
  g.raw.c_cc[VTIME] = 0;
  g.enterLength = std::min(enterBytes.size(), kMaxBytes);
  std::memcpy(g.enter, enterBytes.data(), g.enterLength);
  g.screenLength = std::min(screenBytes.size(), kMaxBytes);
  std::memcpy(g.screen, screenBytes.data(), g.screenLength);
  g.given = 1;  // the first entry writes both
  g.resized = false;
  g.continued = false;
  g.active = true;
  for (int sig : kEndSignals) Install(sig, OnEndSignal, SA_RESETHAND);
  Install(SIGTSTP, OnStop, 0);
  Install(SIGCONT, OnContinue, SA_RESTART);
  Install(SIGWINCH, OnResize, SA_RESTART);
  EnterNow();
  return true;
}

void SetLeaveBytes(const std::string& leaveBytes) {
  // Fill the buffer the handlers are not reading, then switch them over to it.
  int next = 1 - g.leaveIndex;
  size_t length = std::min(leaveBytes.size(), kMaxBytes);
  std::memcpy(g.leave[next], leaveBytes.data(), length);
  g.leaveLength[next] = sig_atomic_t(length);
  g.leaveIndex = next;
}

void Leave() {
  if (!g.active) return;
  // The program's own end writes everything, as it writes its frames: a slow line is waited
  // for, and an end signal while the terminal takes nothing still ends it (bounded, above).
  RestoreNow(WriteFully);
  g.active = false;
  for (int sig : kEndSignals) sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : kOtherSignals) sigaction(sig, &g_previous[sig], nullptr);
  close(g.pipe[0]);
  close(g.pipe[1]);
  g.pipe[0] = g.pipe[1] = -1;
}


int WakeFd() { return g.active ? g.pipe[0] : -1; }

Events TakeEvents() {
  Events events;
  // Asked on every pass of every wait: the pipe is read only when a handler has run. Taken
  // before the pipe is drained, so that a byte left in it always has its flag still set.
  if (!g.active || !(g.resized || g.continued)) return events;
  events.resized = g.resized.exchange(false);
  events.continued = g.continued.exchange(false);
  char drain[64];
  while (read(g.pipe[0], drain, sizeof drain) > 0) {
  }
  return events;
}

}  // namespace pc::tty
