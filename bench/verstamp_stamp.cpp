// The stamper against a small C program doing the same work (read the directory, then stat,
// open and set the time of each match): on "*.*" and on a narrow mask, on 1,000, 20,000 and
// 100,000 files, run inside the directory and through a five-directory path, quiet and while
// another process writes into the directory. Medians of 5 runs, CPU beside wall time; then the
// peak memory on 100,000 files against `find -exec touch {} +`. Every case runs; the exit code
// says at the end whether every target was met.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

constexpr int kRuns = 5;
constexpr double kPeerTarget = 1.5;    // CPU and wall against the C program
constexpr double kSelfTarget = 1.2;    // five-directory path and busy directory against quiet inside
constexpr double kGrowthTarget = 1.3;  // cost per file at 100,000 against 20,000
constexpr double kMemoryTarget = 2.0;  // peak memory against find -exec touch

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

// Runs the stamper and the peer alternately, kRuns times each after one warm-up of each.
Case Measure5(const std::string& label, const std::string& cwd, const std::string& spec,
              const std::string& peerDir, const std::string& peerPattern) {
  const std::vector<std::string> stamper = {VERSTAMP_PROGRAM, spec, "1", "2", "4"};
  const std::vector<std::string> peer = {STAMP_PEER, peerDir, peerPattern, "1", "2", "4"};
  Run(cwd, stamper);
  Run(cwd, peer);
  std::vector<bench::Cost> stamperRuns, peerRuns;
  for (int i = 0; i < kRuns; ++i) {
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

}  // namespace

int main() {
  const bench::TempDirectory temp("verstamp_bench");
  const std::string& root = temp.path();
  const std::string deep = "a/b/c/d/e";
  const int sizes[] = {1000, 20000, 100000};

  std::printf("Verstamp against the C program (medians of %d runs; ratio = verstamp / peer)\n\n",
              kRuns);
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
      Case inside = Measure5(tag + " inside", dir, m, ".", m == "*.*" ? "*" : m);
      Case path = Measure5(tag + " 5-dir path", top, deep + "/" + m, deep, m == "*.*" ? "*" : m);
      pid_t writer = StartWriter(dir);
      Case busy = Measure5(tag + " busy", dir, m, ".", m == "*.*" ? "*" : m);
      StopWriter(writer);
      for (const Case& c : {inside, path, busy}) {
        double wallX = c.wall / c.peerWall, cpuX = c.cpu / std::max(c.peerCpu, 1e-3);
        bool met = wallX <= kPeerTarget && cpuX <= kPeerTarget;
        std::printf("%-34s %9.4f %9.4f %9.4f %9.4f %7.2f %7.2f%s\n", c.label.c_str(), c.wall,
                    c.peerWall, c.cpu, c.peerCpu, wallX, cpuX, met ? "" : "  MISSED");
        g_targets.Check(met, c.label + " against the C program");
        all.push_back(c);
      }
      double pathX = path.wall / inside.wall, busyX = busy.wall / inside.wall;
      double pathCpuX = path.cpu / std::max(inside.cpu, 1e-3);
      double busyCpuX = busy.cpu / std::max(inside.cpu, 1e-3);
      bool met = pathX <= kSelfTarget && busyX <= kSelfTarget && pathCpuX <= kSelfTarget &&
                 busyCpuX <= kSelfTarget;
      std::printf("%-34s wall %.2fx cpu %.2fx (path), wall %.2fx cpu %.2fx (busy)%s\n",
                  (tag + " against quiet inside").c_str(), pathX, pathCpuX, busyX, busyCpuX,
                  met ? "" : "  MISSED");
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

  // Peak memory on 100,000 files.
  const std::string dir100k = root + "/n100000/" + deep;
  std::vector<double> stamperKb, findKb;
  for (int i = 0; i < kRuns; ++i) {
    stamperKb.push_back(double(Run(dir100k, {VERSTAMP_PROGRAM, "*.*", "3"}).maxRssKb));
    findKb.push_back(double(Run(dir100k, {"find", ".", "-type", "f", "-exec", "touch", "-m", "{}", "+"}).maxRssKb));
  }
  const double stamperMedianKb = bench::Median(stamperKb), findMedianKb = bench::Median(findKb);
  double memoryX = stamperMedianKb / findMedianKb;
  std::printf("Peak memory on 100,000 files: verstamp %.0f KB, find -exec touch %.0f KB: %.2fx%s\n",
              stamperMedianKb, findMedianKb, memoryX,
              memoryX <= kMemoryTarget ? "" : "  MISSED");
  g_targets.Check(memoryX <= kMemoryTarget, "peak memory");

  return g_targets.Report();
}
