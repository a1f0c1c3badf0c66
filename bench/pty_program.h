// A program run as a user runs it: in a pseudo-terminal of its own, what it shows followed
// through a terminal emulator, its CPU time (user and system, all its threads) and its peak
// resident size read from the kernel while it runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <utmp.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_host.h"
#include "tests/platform/terminal/vterm_screen.h"

namespace bench {

class PtyProgram {
 public:
  // Starts `argv` (argv[0] a path) in `dir`, in a terminal of `rows` x `columns`.
  PtyProgram(const std::vector<std::string>& argv, const std::string& dir, int rows = 25,
             int columns = 80)
      : screen(rows, columns) {
    winsize size{};
    size.ws_row = uint16_t(rows);
    size.ws_col = uint16_t(columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      std::perror("openpty");
      std::exit(2);
    }
    pid_ = fork();
    if (pid_ < 0) {
      std::perror("fork");
      std::exit(2);
    }
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave_) != 0) _exit(126);
      ExecInTerminal(argv, dir);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
    if (clock_getcpuclockid(pid_, &cpuClock_) != 0) cpuClock_ = clockid_t(-1);
  }
  ~PtyProgram() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(size_t(n));
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        Read(1);
      }
    }
  }

  // Reads what the program writes until `shown` holds, at most `seconds`: the wall clock when
  // it first held (the moment the output that made it hold arrived), or a negative value.
  double WaitFor(const std::function<bool()>& shown, double seconds = 60) {
    const double deadline = WallSeconds() + seconds;
    while (!shown()) {
      if (WallSeconds() > deadline || hungUp_) return -1;
      Read(50);
    }
    return lastOutput_;
  }
  // Anywhere on the screen.
  bool Shows(const std::string& text) const {
    for (int row = 0; row < screen.rows; ++row)
      if (screen.Text(row, 0, screen.columns).find(text) != std::string::npos) return true;
    return false;
  }
  // Reads what the program writes until it has taken every key sent and sleeps waiting for
  // more, steadily for longer than a tick (a delay, a beep, a lone Esc told from a key's
  // sequence): keys sent then are neither dropped nor typed ahead. False at the deadline.
  // idleCpu is its CPU time when it began to wait: what it took for all it was sent.
  bool WaitIdle(double seconds = 60) {
    const double deadline = WallSeconds() + seconds;
    double steadySince = -1;
    while (WallSeconds() < deadline) {
      Read(10);
      int unread = -1;
      if (ioctl(slave_, FIONREAD, &unread) != 0 || unread != 0 || !WaitsForInput()) {
        steadySince = -1;
        continue;
      }
      const double now = WallSeconds();
      if (steadySince < 0) {
        steadySince = now;
        idleCpu = CpuSeconds();
      }
      if (now - steadySince >= 0.15) return true;
    }
    return false;
  }
  // Reads until the program has written nothing for `quietSeconds`.
  void Settle(double quietSeconds) {
    while (Read(int(quietSeconds * 1000))) {
    }
  }

  // It sleeps in poll or select.
  bool WaitsForInput() const {
    const std::string proc = "/proc/" + std::to_string(pid_);
    std::ifstream stat(proc + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');  // the command name may hold anything
    if (close == std::string::npos || line.compare(close + 1, 3, " S ") != 0) return false;
    std::ifstream syscall(proc + "/syscall");
    long number = -1;
    if (!(syscall >> number)) return false;
    return number == SYS_poll || number == SYS_ppoll || number == SYS_select ||
           number == SYS_pselect6;
  }

  // Its CPU time so far, in seconds: user and system, as the kernel counts them.
  double CpuSeconds() const {
    timespec t{};
    if (cpuClock_ == clockid_t(-1) || clock_gettime(cpuClock_, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  }
  // Its peak resident size so far (VmHWM), in kB.
  long PeakKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
  }

  // Sends `bytes` (nothing when empty) and waits for the end: its exit code, -1 when it had to
  // be killed or a signal ended it.
  int End(std::string_view bytes, double seconds = 10) {
    Send(bytes);
    const double deadline = WallSeconds() + seconds;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (WallSeconds() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      Read(20);
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pc::testing::VtermScreen screen;
  double idleCpu = 0;
  // Every byte it has written to its terminal so far.
  size_t bytesWritten = 0;

 private:
  // Takes what has come within `timeoutMillis`; false when nothing did.
  bool Read(int timeoutMillis) {
    if (hungUp_) {
      poll(nullptr, 0, timeoutMillis);
      return false;
    }
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMillis) <= 0) return false;
    bool got = false;
    char buffer[16384];
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
      screen.Feed(std::string_view(buffer, size_t(n)));
      bytesWritten += size_t(n);
      got = true;
    }
    // The terminal's answers to the program's questions go back as a terminal sends them.
    const std::string answers = screen.TakeAnswers();
    if (!answers.empty() && write(master_, answers.data(), answers.size()) < 0) hungUp_ = true;
    if (got) lastOutput_ = WallSeconds();
    if (!got && (fd.revents & (POLLHUP | POLLERR))) hungUp_ = true;  // the program has gone
    return got;
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  clockid_t cpuClock_ = clockid_t(-1);
  bool hungUp_ = false, reaped_ = false;
  double lastOutput_ = 0;
};

}  // namespace bench
