// The stamper against a small C program making the same host calls (read the directory; look
// up each match with its DOS attributes; open, fstat, futimens and close each file): on "*.*"
// and on a narrow mask, on 1,000, 20,000 and 100,000 files, run inside the directory and
// through a five-directory path, quiet and while another process writes into the directory.
// Medians of 5 runs (31 on 1,000 files, whose runs take a few milliseconds), CPU beside wall
// time. The path and busy runs are held against the quiet run inside by how much more they
// cost the stamper than they cost the C program: a writer in the directory slows every
// reader of it, the peer too. Then the peak memory (VmHWM) on 100,000 files of
// 10-character names above each program's own in an empty directory, down a pipe and on a
// pseudo-terminal; and the stamper on a pseudo-terminal, read through a terminal emulator,
// against the same run with its output to /dev/null. Every case runs; the exit code says at
// the end whether every target was met.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_host.h"
#include "tests/platform/terminal/vterm_screen.h"

namespace {

constexpr int kRuns = 5;
constexpr int kShortRuns = 31;  // on the smallest directory, whose runs are short and noisy
constexpr double kPeerTarget = 1.5;    // CPU and wall against the C program
constexpr double kNarrowTarget = 1.2;  // the same, for the narrow mask among 100,000 entries
constexpr double kSelfTarget = 1.2;    // five-directory path and busy directory against quiet inside
constexpr double kGrowthTarget = 1.3;  // cost per file at 100,000 against 20,000
constexpr double kBytesPerFileTarget = 64;  // peak memory above the program's own start-up
constexpr double kTerminalTarget = 1.1;      // on a terminal against output to /dev/null
constexpr int kMemoryFiles = 100000;

// The stamper, the peer and find run in `cwd`, their standard output kept.
bench::ChildRun Run(const std::string& cwd, const std::vector<std::string>& argv) {
  return bench::RunChild(argv, cwd, true);
}

// n files "F<d>_<nnnnn>.TXT": valid 8.3 names, so both programs match the same ones; the
// narrow mask "F3*.TXT" takes one in ten.
void MakeFiles(const std::string& dir, int n) {
  std::filesystem::create_directories(dir);
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/F%d_%05d.TXT", i % 10, i);
    bench::MakeFile(dir + name);
  }
}

// Another process that keeps changing the directory: a new file every 0.2 s (never removed
// while a run goes on, so that no run meets a file that vanished).
pid_t StartWriter(const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    for (int i = 0;; ++i) {
      std::string path = dir + "/busy" + std::to_string(i) + ".tmp";
      int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
      usleep(200'000);
    }
  }
  return pid;
}

void StopWriter(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

struct Case {
  std::string label;
  double wall = 0, cpu = 0;          // the stamper's medians
  double peerWall = 0, peerCpu = 0;  // the C program's
};

bench::Targets g_targets;

// Runs the stamper and the peer alternately, `runs` times each after one warm-up of each.
Case Measure(const std::string& label, const std::string& cwd, const std::string& spec,
             const std::string& peerDir, const std::string& peerPattern, int runs) {
  const std::vector<std::string> stamper = {VERSTAMP_PROGRAM, spec, "1", "2", "4"};
  const std::vector<std::string> peer = {STAMP_PEER, peerDir, peerPattern, "1", "2", "4"};
  Run(cwd, stamper);
  Run(cwd, peer);
  std::vector<bench::Cost> stamperRuns, peerRuns;
  for (int i = 0; i < runs; ++i) {
    bench::ChildRun s = Run(cwd, stamper);
    if (s.code != 0 || s.output != "Ok.\n") {
      std::printf("  %s: the stamper ended with %d: %s\n", label.c_str(), s.code, s.output.c_str());
      g_targets.Check(false, label + ": stamper failed");
    }
    stamperRuns.push_back(s);
    peerRuns.push_back(Run(cwd, peer));
  }
  const bench::Cost s = bench::Median(stamperRuns), p = bench::Median(peerRuns);
  return {label, s.wall, s.cpu, p.wall, p.cpu};
}

// Peak memory: each program's peak on 100,000 files with 10-character names ("F00000.TXT")
// above its peak in an empty directory, medians of kRuns; the stamper also once on a terminal.
void MeasureMemory(const std::string& root) {
  const std::string dir = root + "/memory", empty = root + "/empty";
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(empty);
  for (int i = 0; i < kMemoryFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/F%05d.TXT", i);
    bench::MakeFile(dir + name);
  }
  const std::vector<std::string> stamper = {VERSTAMP_PROGRAM, "*.*", "3"};
  const std::vector<std::string> peer = {STAMP_PEER, ".", "*", "3", "0", "0"};
  std::vector<double> stamperKb, stamperStartKb, peerKb, peerStartKb;
  for (int i = 0; i < kRuns; ++i) {
    stamperKb.push_back(double(bench::PeakKbOf(stamper, dir)));
    stamperStartKb.push_back(double(bench::PeakKbOf(stamper, empty)));
    peerKb.push_back(double(bench::PeakKbOf(peer, dir)));
    peerStartKb.push_back(double(bench::PeakKbOf(peer, empty)));
  }
  const double s = bench::Median(stamperKb), s0 = bench::Median(stamperStartKb);
  const double p = bench::Median(peerKb), p0 = bench::Median(peerStartKb);
  const double onTerminal = double(bench::PeakKbOf(stamper, dir, true));
  const double startOnTerminal = double(bench::PeakKbOf(stamper, empty, true));
  auto perFile = [](double kb, double startKb) { return (kb - startKb) * 1024 / kMemoryFiles; };
  std::printf("\nPeak memory, %d files of 10-character names (VmHWM; above the start-up in an empty "
              "directory)\n", kMemoryFiles);
  std::printf("%-34s %9s %9s %12s\n", "", "peak KB", "start KB", "bytes a file");
  std::printf("%-34s %9.0f %9.0f %12.1f\n", "verstamp", s, s0, perFile(s, s0));
  std::printf("%-34s %9.0f %9.0f %12.1f\n", "verstamp on a terminal", onTerminal, startOnTerminal,
              perFile(onTerminal, startOnTerminal));
  std::printf("%-34s %9.0f %9.0f %12.1f\n", "the C program", p, p0, perFile(p, p0));
  const bool known = s > 0 && s0 > 0 && onTerminal > 0 && startOnTerminal > 0;
  const bool met = known && perFile(s, s0) <= kBytesPerFileTarget &&
                   perFile(onTerminal, startOnTerminal) <= kBytesPerFileTarget;
  std::printf("%-34s %.2fx the C program's whole peak, target %.0f bytes a file%s\n", "verstamp",
              s / std::max(p, 1.0), kBytesPerFileTarget,
              known ? (met ? "" : "  MISSED") : "  (the kernel would not tell)");
  g_targets.Check(met, "peak memory a file");
}

// A run on a pseudo-terminal of 25 x 80 whose output goes through a terminal emulator, as a
// user's terminal takes it: the program's own CPU time from the kernel, the bytes it wrote
// and whether the screen ends with its last line.
struct TerminalRun : bench::Cost {
  size_t bytes = 0;
  bool endsOk = false;
};

TerminalRun RunOnTerminal(const std::vector<std::string>& argv, const std::string& cwd) {
  TerminalRun run;
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    std::exit(2);
  }
  pc::testing::VtermScreen screen(25, 80);
  const double start = bench::WallSeconds();
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    if (login_tty(slave) != 0) _exit(126);
    bench::ExecInTerminal(argv, cwd);
  }
  close(slave);
  char buffer[16384];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
    screen.Feed(std::string_view(buffer, size_t(n)));
    run.bytes += size_t(n);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.wall = bench::WallSeconds() - start;
  run.cpu = bench::CpuOf(usage);
  close(master);
  const int row = screen.CursorRow() - 1;
  run.endsOk = WIFEXITED(status) && WEXITSTATUS(status) == 0 && row >= 0 &&
               screen.Text(row, 0, 4) == "Ok. ";
  return run;
}

// The stamper on "*.*" among `n` files on a terminal against the same run into /dev/null,
// alternately, kRuns times each after one warm-up of each.
void MeasureTerminal(const std::string& dir, int n) {
  const std::vector<std::string> stamper = {VERSTAMP_PROGRAM, "*.*", "1", "2", "4"};
  RunOnTerminal(stamper, dir);
  bench::RunChild(stamper, dir);
  std::vector<bench::Cost> shown, quiet;
  size_t bytes = 0;
  bool endsOk = true;
  for (int i = 0; i < kRuns; ++i) {
    const TerminalRun t = RunOnTerminal(stamper, dir);
    shown.push_back(t);
    bytes = std::max(bytes, t.bytes);
    endsOk = endsOk && t.endsOk;
    quiet.push_back(bench::RunChild(stamper, dir));
  }
  const bench::Cost t = bench::Median(shown), q = bench::Median(quiet);
  const double wallX = t.wall / q.wall, cpuX = t.cpu / std::max(q.cpu, 1e-3);
  const bool met = endsOk && wallX <= kTerminalTarget && cpuX <= kTerminalTarget;
  if (n == 20000) {
    std::printf("\nOn a terminal (25 x 80, through a terminal emulator) against output to /dev/null\n");
    std::printf("%-34s %9s %9s %9s %9s %7s %7s %9s\n", "case", "wall s", "null", "cpu s", "null",
                "wall x", "cpu x", "bytes");
  }
  const std::string label = std::to_string(n) + " *.* on a terminal";
  std::printf("%-34s %9.4f %9.4f %9.4f %9.4f %7.2f %7.2f %9zu%s%s\n", label.c_str(), t.wall, q.wall,
              t.cpu, q.cpu, wallX, cpuX, bytes, endsOk ? "" : "  (the screen did not end with Ok.)",
              met ? "" : "  MISSED");
  g_targets.Check(met, label + " against /dev/null");
}

}  // namespace

int main() {
  const bench::TempDirectory temp("verstamp_bench");
  const std::string& root = temp.path();
  const std::string deep = "a/b/c/d/e";
  const int sizes[] = {1000, 20000, 100000};

  std::printf("Verstamp against the C program (medians of %d runs, %d on 1,000 files; "
              "ratio = verstamp / peer)\n\n",
              kRuns, kShortRuns);
  std::printf("%-34s %9s %9s %9s %9s %7s %7s\n", "case", "wall s", "peer", "cpu s", "peer",
              "wall x", "cpu x");
  std::vector<Case> all;
  double perFileCpu20k = 0, perFileCpu100k = 0;
  for (int n : sizes) {
    const std::string top = root + "/n" + std::to_string(n);
    const std::string dir = top + "/" + deep;
    MakeFiles(dir, n);
    // The directory is left quiet a moment, as a user's directory usually is.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const char* mask : {"*.*", "F3*.TXT"}) {
      const std::string m = mask;
      const std::string tag = std::to_string(n) + " " + m;
      const std::string peerMask = m == "*.*" ? "*" : m;
      const int runs = n <= 1000 ? kShortRuns : kRuns;
      Case inside = Measure(tag + " inside", dir, m, ".", peerMask, runs);
      Case path = Measure(tag + " 5-dir path", top, deep + "/" + m, deep, peerMask, runs);
      pid_t writer = StartWriter(dir);
      Case busy = Measure(tag + " busy", dir, m, ".", peerMask, runs);
      StopWriter(writer);
      for (const Case& c : {inside, path, busy}) {
        double wallX = c.wall / c.peerWall, cpuX = c.cpu / std::max(c.peerCpu, 1e-3);
        const double target = n == 100000 && m == "F3*.TXT" && c.label == inside.label ? kNarrowTarget
                                                                             : kPeerTarget;
        bool met = wallX <= target && cpuX <= target;
        std::printf("%-34s %9.4f %9.4f %9.4f %9.4f %7.2f %7.2f%s\n", c.label.c_str(), c.wall,
                    c.peerWall, c.cpu, c.peerCpu, wallX, cpuX, met ? "" : "  MISSED");
        g_targets.Check(met, c.label + " against the C program");
        all.push_back(c);
      }
      // What the path or the busy directory adds for the stamper, over what it adds for the peer.
      auto added = [&inside](const Case& c) {
        return bench::Cost{(c.wall / inside.wall) / (c.peerWall / inside.peerWall),
                           (c.cpu / std::max(inside.cpu, 1e-3)) /
                               (c.peerCpu / std::max(inside.peerCpu, 1e-3))};
      };
      const bench::Cost pathX = added(path), busyX = added(busy);
      bool met = pathX.wall <= kSelfTarget && busyX.wall <= kSelfTarget &&
                 pathX.cpu <= kSelfTarget && busyX.cpu <= kSelfTarget;
      std::printf("%-34s wall %.2fx cpu %.2fx (path), wall %.2fx cpu %.2fx (busy)%s\n",
                  (tag + " against quiet inside").c_str(), pathX.wall, pathX.cpu, busyX.wall,
                  busyX.cpu, met ? "" : "  MISSED");
      std::printf("%-34s wall %.2fx (path), %.2fx (busy); the peer's own: %.2fx, %.2fx\n", "",
                  path.wall / inside.wall, busy.wall / inside.wall,
                  path.peerWall / inside.peerWall, busy.peerWall / inside.peerWall);
      g_targets.Check(met, tag + " path and busy against quiet inside");
      if (m == "*.*" && n == 20000) perFileCpu20k = inside.cpu / n;
      if (m == "*.*" && n == 100000) perFileCpu100k = inside.cpu / n;
    }
  }
  double growth = perFileCpu100k / perFileCpu20k;
  std::printf("\nCPU per file, *.* inside: %.2f us at 20,000, %.2f us at 100,000: %.2fx%s\n",
              perFileCpu20k * 1e6, perFileCpu100k * 1e6, growth,
              growth <= kGrowthTarget ? "" : "  MISSED");
  g_targets.Check(growth <= kGrowthTarget, "growth in the number of files");

  MeasureMemory(root);
  for (int n : {20000, 100000}) MeasureTerminal(root + "/n" + std::to_string(n) + "/" + deep, n);

  return g_targets.Report();
}
