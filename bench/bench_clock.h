// What every benchmark shares: the clocks (wall time, this process's CPU time, the CPU time of
// the children it has waited for), a piece of work's cost and the best or median of several,
// and the record of missed targets.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline double CpuOf(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return CpuOf(u);
}

// The middle value; with an even count, the mean of the two middle ones.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The wall and CPU seconds one piece of work took.
struct Cost {
  double wall = 0, cpu = 0;
};

// Runs `work` in this process: its wall time and this process's CPU time.
template <class Work>
Cost Time(Work&& work) {
  const double wall = WallSeconds(), cpu = CpuSeconds();
  work();
  return {WallSeconds() - wall, CpuSeconds() - cpu};
}

// The least wall time and the least CPU time of several runs, each kept on its own.
struct Best : Cost {
  Best() : Cost{HUGE_VAL, HUGE_VAL} {}
  void Keep(const Cost& c) {
    wall = std::min(wall, c.wall);
    cpu = std::min(cpu, c.cpu);
  }
};

// The best of `runs` runs of `work` in this process.
template <class Work>
Best BestOf(int runs, Work&& work) {
  Best best;
  for (int run = 0; run < runs; ++run) best.Keep(Time(work));
  return best;
}

// The median wall time and the median CPU time of several runs, each taken on its own.
inline Cost Median(const std::vector<Cost>& runs) {
  std::vector<double> wall, cpu;
  for (const Cost& c : runs) {
    wall.push_back(c.wall);
    cpu.push_back(c.cpu);
  }
  return {Median(wall), Median(cpu)};
}

// The targets a benchmark checks: each miss is named, and the exit code says whether any was.
class Targets {
 public:
  void Check(bool met, const std::string& what) {
    if (!met) missed_.push_back(what);
  }
  // Prints the misses; the exit code of the benchmark.
  int Report() const {
    if (missed_.empty()) return 0;
    std::printf("\nTargets missed:\n");
    for (const std::string& m : missed_) std::printf("  %s\n", m.c_str());
    return 1;
  }

 private:
  std::vector<std::string> missed_;
};

}  // namespace bench
