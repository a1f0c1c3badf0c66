// CPU time of a program that waits for input under the terminal host, in a pseudo-terminal,
// with the idle hook running on every pass of the event wait. Target: under 0.5% of one core.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine.h"
#include "platform/terminal/terminal_host.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/mouse.h"
#include "toolbox/startup.h"

namespace {

constexpr double kIdleSeconds = 5.0;
long g_passes = 0;
// CPU and wall time at the first idle pass (after start-up and the first frame) and now.
double g_cpuStart = 0, g_wallStart = 0;

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

int WaitingProgram() {
  kx::StartToolbox();
  kx::FillArea(1, 1, 80, kx::ScreenRows(), 15, 1, ' ');
  kx::IdleHook = [] {
    if (g_passes++ == 0) {
      g_cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
      g_wallStart = Seconds(CLOCK_MONOTONIC);
    }
  };
  kx::EnableIdleHook();
  kx::WaitEvent(true, true, true, false);
  char line[128];
  std::snprintf(line, sizeof line, "passes %ld idle %.6f %.6f\r\n", g_passes,
                Seconds(CLOCK_PROCESS_CPUTIME_ID) - g_cpuStart,
                Seconds(CLOCK_MONOTONIC) - g_wallStart);
  pc::TheMachine().WriteStdout(line);
  return 0;
}

}  // namespace

int main() {
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    pc::TerminalHost host;
    pc::TerminalRefusal refusal;
    if (!host.Open(refusal)) _exit(1);
    _exit(pc::RunProgram(host, {"idle"}, WaitingProgram));
  }
  auto start = std::chrono::steady_clock::now();
  std::string output;
  auto pump = [&](double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, 20) > 0) {
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, size_t(n));
      }
    }
  };
  pump(kIdleSeconds);
  if (write(master, "q", 1) != 1) std::perror("write");
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) pump(0.05);
  pump(0.2);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  long passes = 0;
  double idleCpu = 0, idleWall = 1;
  if (size_t at = output.rfind("passes "); at != std::string::npos) {
    std::sscanf(output.c_str() + at, "passes %ld idle %lf %lf", &passes, &idleCpu, &idleWall);
  }
  std::printf("whole run (start-up, first frame, idle, end): %.2f s wall, %.4f s CPU = %.3f%%\n",
              wall, cpu, 100.0 * cpu / wall);
  double percent = 100.0 * idleCpu / idleWall;
  std::printf("idle wait: %.2f s wall, %.4f s CPU = %.3f%% of one core "
              "(%ld idle passes, %.1f a second)\n",
              idleWall, idleCpu, percent, passes, double(passes) / idleWall);
  std::printf("target (< 0.5%%): %s\n", percent < 0.5 ? "met" : "NOT met");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
