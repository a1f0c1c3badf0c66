// Adding n lines to a pick list and drawing its first page, for growing n: the cost per
// n log n stays flat (a list that walked to each new line's place would grow n times faster).
// The peer keeps the same lines in order in a std::multiset, the same work in the library.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "toolbox/forms/pick_list.h"
#include "toolbox/startup.h"
#include "bench/bench_clock.h"

namespace {

constexpr int kRuns = 5;

// Lines such as a help search lists: topic names in no order, some alike.
std::vector<std::string> Lines(size_t n) {
  std::mt19937 random(42);
  const char* words[] = {"Printer", "Codes", "Reset", "Bold", "Italic", "Underline", "Portrait",
                         "Landscape", "Font", "Pitch", "Graphics", "Help", "Menu", "File"};
  std::vector<std::string> lines;
  for (size_t i = 0; i < n; ++i) {
    std::string s = words[random() % 14];
    s += ' ';
    s += words[random() % 14];
    s += ' ' + std::to_string(random() % 100000);
    lines.push_back(s);
  }
  return lines;
}

}  // namespace

int main() {
  const size_t sizes[] = {8192, 16384, 32768, 65535};
  bool ok = true;
  double firstPerNLogN = 0;
  for (size_t n : sizes) {
    const std::vector<std::string> lines = Lines(n);
    const bench::Best list = bench::BestOf(kRuns, [&] {
      pc::HeadlessHost host;
      host.Key(27, pc::scan::Esc, 0);
      pc::Machine machine(host);
      pc::InstallMachine(&machine);
      kx::StartToolbox();
      machine.heapBudget = 0xFFFFFFFF;
      kx::PickList pick;
      kx::InitPickList(pick);
      for (const auto& line : lines) kx::AddPickItem(pick, line);
      kx::RunPickList(pick, 10, 4, 15, 0, 1, "", "");  // draws the first page, Esc closes
      pc::InstallMachine(nullptr);
    });
    const bench::Best peer = bench::BestOf(kRuns, [&] {
      std::multiset<std::string> sorted;
      for (const auto& line : lines) sorted.insert(line);
      if (sorted.size() != n) std::printf("lost lines\n");
    });
    const double perNLogN = list.cpu / (double(n) * std::log2(double(n)));
    if (firstPerNLogN == 0) firstPerNLogN = perNLogN;
    const double growth = perNLogN / firstPerNLogN;
    std::printf("%6zu lines: pick list %.2f ms wall %.2f ms CPU; multiset %.2f ms wall %.2f ms CPU;"
                " ratio %.2f CPU; %.1f ns CPU per n log n, %.2f of the smallest list's (target 1.5)\n",
                n, list.wall * 1e3, list.cpu * 1e3, peer.wall * 1e3, peer.cpu * 1e3,
                list.cpu / std::max(peer.cpu, 1e-9), perNLogN * 1e9, growth);
    if (growth > 1.5) ok = false;
  }
  std::printf(ok ? "pick list: every target met\n" : "pick list: a target was missed\n");
  return ok ? 0 : 1;
}
