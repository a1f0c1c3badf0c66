// VELDRAKE itself, waiting at its menu bar in a pseudo-terminal: the CPU it takes and how often
// it wakes while nobody touches it. Five copies run side by side, each idle for 30 seconds
// after its menu bar is drawn; the medians are held against the targets (at most 0.05% of one
// core and 2 wake-ups a second). Copies of sleep(1), measured the same way at the same time,
// show the floor of what the measurement counts. The exit code says whether both targets
// were met and the editors ended cleanly.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_host.h"

namespace {

constexpr int kCopies = 5;
constexpr double kIdleSeconds = 30.0;
constexpr double kCpuTargetPercent = 0.05;
constexpr double kWakeTarget = 2.0;
const std::string kVeldrake = std::string(PROGRAM_DIR) + "/veldrake";


// Time on a CPU (ns) and the times the process went to sleep of its own accord.
struct Usage {
  double cpuNanos = 0;
  long sleeps = 0;
};

Usage UsageOf(pid_t pid) {
  Usage u;
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  sched >> u.cpuNanos;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.sleeps = std::atol(line.c_str() + 24);
  }
  return u;
}

struct Copy {
  std::string name;
  std::string readyText;  // shown once the program waits (empty: at once)
  std::string quitBytes;  // what ends it (empty: SIGTERM)
  pid_t pid = -1;
  int master = -1;
  std::string output;
  Usage start, end;
  double startWall = 0, endWall = 0;
  int status = -1;
};


// Starts `argv` in a pseudo-terminal of 80 x 25 in the scratch directory `dir`.
void Start(Copy& c, const std::vector<std::string>& argv, const std::string& dir) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  c.pid = forkpty(&c.master, nullptr, nullptr, &size);
  if (c.pid == 0) bench::ExecInTerminal(argv, dir);
  fcntl(c.master, F_SETFL, O_NONBLOCK);
}

// Reads what every copy has written, for `seconds`.
void Pump(std::vector<Copy>& copies, double seconds) {
  double until = bench::WallSeconds() + seconds;
  do {
    std::vector<pollfd> fds;
    for (Copy& c : copies) fds.push_back({c.master, POLLIN, 0});
    double left = std::max(0.0, until - bench::WallSeconds());
    poll(fds.data(), fds.size(), int(std::min(left, 0.1) * 1000));
    for (Copy& c : copies) {
      char buffer[8192];
      ssize_t n;
      while ((n = read(c.master, buffer, sizeof buffer)) > 0) c.output.append(buffer, size_t(n));
    }
  } while (bench::WallSeconds() < until);
}


// Waits until every copy is ready, lets the first frames settle, measures the idle time of
// all of them at once, then ends them. False when a copy never got ready.
bool Measure(std::vector<Copy>& copies) {
  double deadline = bench::WallSeconds() + 20;
  auto ready = [](const Copy& c) {
    return c.readyText.empty() || c.output.find(c.readyText) != std::string::npos;
  };
  while (bench::WallSeconds() < deadline && !std::all_of(copies.begin(), copies.end(), ready)) Pump(copies, 0.1);
  if (!std::all_of(copies.begin(), copies.end(), ready)) return false;
  Pump(copies, 1.0);
  for (Copy& c : copies) {
    c.start = UsageOf(c.pid);
    c.startWall = bench::WallSeconds();
  }
  Pump(copies, kIdleSeconds);
  for (Copy& c : copies) {
    c.end = UsageOf(c.pid);
    c.endWall = bench::WallSeconds();
  }
  for (Copy& c : copies) {
    if (c.quitBytes.empty() || write(c.master, c.quitBytes.data(), c.quitBytes.size()) < 0) {
      kill(c.pid, SIGTERM);
    }
  }
  for (Copy& c : copies) {
    double until = bench::WallSeconds() + 5;
    while (waitpid(c.pid, &c.status, WNOHANG) == 0) {
      if (bench::WallSeconds() > until) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, &c.status, 0);
        break;
      }
      Pump(copies, 0.05);
    }
  }
  for (Copy& c : copies) close(c.master);
  return true;
}

}  // namespace

int main() {
  const bench::TempDirectory temp("veldrake_idle");
  const std::string& dir = temp.path();
  // The editors and, as the floor of what is measured, copies of sleep: all side by side.
  std::vector<Copy> copies(2 * kCopies);
  for (int i = 0; i < 2 * kCopies; ++i) {
    Copy& c = copies[size_t(i)];
    if (i < kCopies) {
      c.name = "VELDRAKE";
      c.readyText = "Press ALT+Highlighted";
      c.quitBytes = "\x1bx";  // Alt+X, Exit
      Start(c, {kVeldrake}, dir);
    } else {
      c.name = "sleep";
      Start(c, {"/bin/sleep", "600"}, dir);
    }
  }
  std::printf("%d copies of VELDRAKE at the menu bar beside %d of sleep, idle for %.0f s...\n",
              kCopies, kCopies, kIdleSeconds);
  std::fflush(stdout);
  bool measured = Measure(copies);
  if (!measured) {
    std::printf("a copy of VELDRAKE never showed its menu bar: nothing measured\n");
    return 1;
  }

  std::vector<double> cpu[2], wake[2];
  bool cleanEnd = true;
  for (int i = 0; i < 2 * kCopies; ++i) {
    const Copy& c = copies[size_t(i)];
    double wall = c.endWall - c.startWall;
    cpu[i / kCopies].push_back(100.0 * (c.end.cpuNanos - c.start.cpuNanos) / 1e9 / wall);
    wake[i / kCopies].push_back(double(c.end.sleeps - c.start.sleeps) / wall);
    if (i < kCopies) cleanEnd = cleanEnd && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0;
  }
  double cpuMedian = bench::Median(cpu[0]), wakeMedian = bench::Median(wake[0]);
  bool cpuMet = cpuMedian <= kCpuTargetPercent, wakeMet = wakeMedian <= kWakeTarget;

  std::printf("\n%-32s %11s %11s %9s %9s\n", "idle at the menu bar (median)", "VELDRAKE", "sleep",
              "target", "ratio");
  std::printf("%-32s %10.4f%% %10.4f%% %8.2f%% %9.2f  %s\n", "CPU of one core", cpuMedian,
              bench::Median(cpu[1]), kCpuTargetPercent, cpuMedian / kCpuTargetPercent,
              cpuMet ? "met" : "MISSED");
  std::printf("%-32s %11.2f %11.2f %9.2f %9.2f  %s\n", "wake-ups a second", wakeMedian,
              bench::Median(wake[1]), kWakeTarget, wakeMedian / kWakeTarget, wakeMet ? "met" : "MISSED");
  std::printf("each VELDRAKE: CPU %%");
  for (double v : cpu[0]) std::printf(" %.4f", v);
  std::printf(" | wake-ups/s");
  for (double v : wake[0]) std::printf(" %.2f", v);
  std::printf("\nVELDRAKE ended with Alt+X and exit code 0: %s\n", cleanEnd ? "yes" : "NO");
  return cpuMet && wakeMet && cleanEnd ? 0 : 1;
}
