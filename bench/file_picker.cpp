// The file picker opening a directory of 50,000 entries in the editor's way (details layout,
// "*.def", every attribute): both listings read, sorted, the window, the first page and the
// details panel drawn, then Esc. Held against `ls -U -l` on the same directory, which reads
// every entry's status and writes a line for each. CPU time (all threads) and wall time, best
// of five runs each, taken in turn. Smaller directories show the cost per entry stays flat.
// The exit code says whether the picker stayed within 1.5 times the CPU of ls at 50,000.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos_find.h"
#include "platform/dos/dos_path.h"
#include "platform/headless/headless_host.h"
#include "platform/keyboard_layout.h"
#include "platform/machine.h"
#include "toolbox/files/file_picker.h"
#include "toolbox/startup.h"
#include "bench/bench_clock.h"
#include "bench/bench_host.h"

namespace {

constexpr double kTargetRatio = 1.5;
constexpr int kRuns = 5;
pc::Machine* outsideMachine = nullptr;

// A directory as users keep them: definitions with short names and with long ones (which need
// 8.3 aliases), other files, and subdirectories, created in no particular order.
void FillDirectory(const std::string& dir, int entries) {
  std::vector<int> order(static_cast<size_t>(entries), 0);
  for (int i = 0; i < entries; ++i) order[size_t(i)] = (i * 7919) % entries;
  for (int i : order) {
    std::string path = dir + "/";
    switch (i % 10) {
      case 0: path += "Folder " + std::to_string(i); break;
      case 1: case 2: case 3: path += "printer definition " + std::to_string(i) + ".def"; break;
      case 4: case 5: case 6: path += "P" + std::to_string(i) + ".DEF"; break;
      default: path += "notes" + std::to_string(i) + ".txt"; break;
    }
    if (i % 10 == 0) {
      if (mkdir(path.c_str(), 0755) != 0) {
        perror("mkdir");
        std::exit(2);
      }
      continue;
    }
    bench::MakeFile(path, "x");
  }
}

// One PickFile call on a fresh headless machine, Esc waiting: CPU and wall seconds.
void RunPicker(const std::string& dosDir, bench::Best& cost) {
  pc::HeadlessHost host;
  pc::Machine machine(host);
  pc::InstallMachine(&machine);
  kx::StartToolbox();
  host.Key(27, pc::scan::Esc);
  kx::DirEntry chosen;
  cost.Keep(bench::Time([&] {
    kx::PickFile(dosDir, "*.def", 0x3F, true, chosen, 10, 5, 10, kx::kPickerDetails, "", "");
  }));
  pc::InstallMachine(outsideMachine);
}

// The first page as the picker drew it: read from the screen during its wait.
std::vector<std::string> FirstPage(const std::string& dosDir) {
  pc::HeadlessHost host;
  pc::Machine machine(host);
  pc::InstallMachine(&machine);
  kx::StartToolbox();
  std::vector<std::string> page;
  host.onPresent = [&](const pc::Machine& m) {
    if (!page.empty()) return;
    for (int row = 4; row <= 22; ++row) {
      std::string name;
      for (int col = 7; col <= 18; ++col) name += char(m.video[size_t(((row - 1) * 80 + col - 1) * 2)]);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      page.push_back(name);
    }
  };
  host.Key(27, pc::scan::Esc);
  kx::DirEntry chosen;
  kx::PickFile(dosDir, "*.def", 0x3F, true, chosen, 10, 5, 10, kx::kPickerDetails, "", "");
  pc::InstallMachine(outsideMachine);
  return page;
}

// What the picker must show first: "..", the subdirectories, then the matching files, each
// group in byte order of the 8.3 names, files in lower case.
std::vector<std::string> ExpectedFirstPage(const std::string& dosDir) {
  std::vector<std::string> dirs, files;
  dos::SearchRec rec;
  for (int err = dos::FindFirst(dosDir + "*.*", 0x3F, rec); err == 0; err = dos::FindNext(rec)) {
    if ((rec.entry.attr & dos::Directory) && rec.entry.name != ".") dirs.push_back(rec.entry.name);
  }
  for (int err = dos::FindFirst(dosDir + "*.def", 0x3F, rec); err == 0; err = dos::FindNext(rec)) {
    if (!(rec.entry.attr & dos::Directory)) {
      std::string lower = rec.entry.name;
      for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      files.push_back(lower);
    }
  }
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  dirs.insert(dirs.end(), files.begin(), files.end());
  dirs.resize(std::min<size_t>(dirs.size(), 19));
  return dirs;
}

void RunLs(const std::string& dir, bench::Best& cost) {
  const bench::ChildRun run = bench::RunChild({"ls", "-U", "-l", dir});
  if (run.code != 0) {
    std::fprintf(stderr, "ls failed\n");
    std::exit(2);
  }
  cost.Keep(run);
}

}  // namespace

int main() {
  // The machine of the set-up's own DOS calls; each picker run gets a fresh one, as a program
  // run does, with nothing of the directory read before.
  pc::HeadlessHost outsideHost;
  pc::Machine outside(outsideHost);
  pc::InstallMachine(&outside);
  outsideMachine = &outside;
  const int sizes[] = {50000, 25000, 12500};
  bool ok = true;
  std::printf("%8s  %22s  %22s  %12s  %12s\n", "entries", "picker cpu / wall (ms)",
              "ls -U -l cpu / wall (ms)", "cpu ratio", "us/entry");
  for (int n : sizes) {
    const bench::TempDirectory temp("picker_bench");
    const std::string& dir = temp.path();
    FillDirectory(dir, n);
    // A directory the user opens has not changed in the last moments; the DOS layer trusts
    // a listing only once the directory's change time is a little in the past.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::string dosDir = dos::HostPathToDos(dir) + "\\";
    bench::Best picker, ls;
    for (int run = 0; run < kRuns; ++run) {
      RunPicker(dosDir, picker);
      RunLs(dir, ls);
    }
    std::vector<std::string> page = FirstPage(dosDir);
    std::vector<std::string> expected = ExpectedFirstPage(dosDir);
    bool orderOk = page == expected;
    double ratio = picker.cpu / ls.cpu;
    std::printf("%8d  %10.1f / %-10.1f  %10.1f / %-10.1f  %12.2f  %12.2f%s\n", n, picker.cpu * 1e3,
                picker.wall * 1e3, ls.cpu * 1e3, ls.wall * 1e3, ratio, picker.cpu / n * 1e6,
                orderOk ? "" : "  FIRST PAGE OUT OF ORDER");
    if (!orderOk) {
      ok = false;
      for (size_t i = 0; i < page.size() && i < expected.size(); ++i) {
        std::printf("    %-12s %-12s\n", page[i].c_str(), expected[i].c_str());
      }
    }
    if (n == sizes[0] && ratio > kTargetRatio) {
      std::printf("picker CPU over %.1f times ls -U -l at %d entries\n", kTargetRatio, n);
      ok = false;
    }
  }
  std::printf(ok ? "all targets met\n" : "target missed\n");
  return ok ? 0 : 1;
}
