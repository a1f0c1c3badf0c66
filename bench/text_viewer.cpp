// Opening a text file in the viewer (index built, first page drawn) against `wc -l` on the same
// file; the index's memory per line; and a 1 GB file against a file of just its first 65,535
// lines, where the viewer's line count stops. Every run is a fresh process. The viewer's open
// is timed inside its process, from the call to the first page drawn: what the process does
// before (loading, start-up) and after (its exit routines, closing the DOS layer) is not the
// open. wc's work on the file is its process on the file less its process on an empty file.
// Medians of 31 runs, the commands taking turns in every round; wall and CPU time.
// The 1 GB file is opened as the user opens the manual: the built VELDRAKE in an 80 x 25
// pseudo-terminal with the file as its VELDRAKE.DOC, View Documentation and End typed at once,
// timed from those keys to the screen showing the last line indexed (anything the line-count
// limit does on the way, its beep, counts), CPU until the program waits again; medians of 9.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "toolbox/console/colours.h"
#include "toolbox/files/text_viewer.h"
#include "toolbox/startup.h"
#include "bench/bench_clock.h"
#include "bench/bench_host.h"
#include "bench/pty_program.h"

namespace {

using bench::Cost;

// Runs a program to its end; its wall time and the CPU time it used.
Cost RunChild(const std::vector<std::string>& argv) {
  const bench::ChildRun run = bench::RunChild(argv);
  if (run.code != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return run;
}

// The child: a headless machine opens the file in the viewer as VELDRAKE does, and Esc closes it
// at once. It prints the open's wall and CPU seconds, then the lines indexed and the index's
// bytes.
int ViewOnce(const std::string& hostPath) {
  pc::HeadlessHost host;
  host.Key(27, pc::scan::Esc, 0);
  pc::Machine machine(host);
  pc::InstallMachine(&machine);
  kx::StartToolbox();
  machine.heapBudget = 0xFFFFFFFF;
  const std::string dosPath = dos::HostPathToDos(hostPath);
  const double wall = bench::WallSeconds(), cpu = bench::CpuSeconds();
  const kx::ColourPair& box = kx::Colours().HelpBox;
  uint16_t result = kx::ViewFile(dosPath, 3, 3, 77, 23, box.fg, box.bg, 0, 0, true, "", "");
  const double cpuTaken = bench::CpuSeconds() - cpu, wallTaken = bench::WallSeconds() - wall;
  const auto& v = kx::Viewer();
  std::printf("%.9f %.9f %u %zu\n", wallTaken, cpuTaken, unsigned(v.lineCount),
              v.LineIndex.Bytes());
  pc::InstallMachine(nullptr);
  return result == 0 ? 0 : 1;
}

struct Opened {
  Cost cost;
  unsigned lines = 0;
  size_t indexBytes = 0;
};

// One open in a fresh viewer process.
Opened RunViewer(const std::string& self, const std::string& file) {
  const bench::ChildRun run = bench::RunChild({self, "--view", file}, "", true);
  Opened o;
  if (std::sscanf(run.output.c_str(), "%lf %lf %u %zu", &o.cost.wall, &o.cost.cpu, &o.lines,
                  &o.indexBytes) != 4) {
    std::fprintf(stderr, "no account of %s\n", file.c_str());
    std::exit(1);
  }
  if (run.code != 0) {
    std::fprintf(stderr, "the viewer failed on %s\n", file.c_str());
    std::exit(1);
  }
  return o;
}

// The median wall and CPU time of each job over 31 rounds, after a warm-up round; in every
// round each job runs once, in turn, so that a busy spell of the machine falls on all alike.
std::vector<Cost> Medians(const std::vector<std::function<Cost()>>& jobs) {
  for (const auto& job : jobs) job();
  std::vector<std::vector<Cost>> runs(jobs.size());
  for (int round = 0; round < 31; ++round) {
    for (size_t k = 0; k < jobs.size(); ++k) runs[k].push_back(jobs[k]());
  }
  std::vector<Cost> medians;
  for (const std::vector<Cost>& r : runs) medians.push_back(bench::Median(r));
  return medians;
}

std::string WriteLines(const std::string& path, long lines, uint64_t stopAtBytes = 0) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  if (lines == 0 && stopAtBytes == 0) return path;
  uint64_t written = 0;
  for (long i = 1; stopAtBytes ? written < stopAtBytes : i <= lines; ++i) {
    line = "Line " + std::to_string(i) +
           " of the manual: printer codes, escape notation and the keys of the forms.\r\n";
    out << line;
    written += line.size();
  }
  return path;
}

// Gives the page cache the same kind of copy of every file measured: written out, dropped, and
// read back (as far as the viewer reads) in large reads. How a file was written decides how its
// cached pages lie, and reading them costs up to twice as much one way as another; files
// written one way and read another would not be compared alike.
void Settle(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || fdatasync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
    std::fprintf(stderr, "could not settle %s\n", path.c_str());
    std::exit(1);
  }
  std::vector<char> buffer(1 << 20);
  for (int k = 0; k < 16 && read(fd, buffer.data(), buffer.size()) > 0; ++k) {
  }
  close(fd);
}

// The manual of a program directory `dir` (with VELDRAKE.DOC in it) opened, End pressed, until
// the last of `lines` lines shows at the bottom of the viewer; from the menu bar, in a fresh
// VELDRAKE.
Cost OpenToTheEnd(const std::string& dir, long lines) {
  bench::PtyProgram p({dir + "/veldrake"}, dir);
  const std::string last = "Line " + std::to_string(lines) + " of the manual";
  // The viewer's last text row: row 22 of the screen (0-based 21), from column 4.
  auto shown = [&] { return p.screen.Text(21, 3, int(last.size())) == last; };
  if (p.WaitFor([&] { return p.Shows("Press ALT+Highlighted"); }) < 0 || !p.WaitIdle()) {
    std::fprintf(stderr, "VELDRAKE never showed its menu bar\n");
    std::exit(1);
  }
  p.Send("\x1bh");
  if (p.WaitFor([&] { return p.Shows("View Documentation"); }) < 0 || !p.WaitIdle()) {
    std::fprintf(stderr, "VELDRAKE never showed its Help menu\n");
    std::exit(1);
  }
  const double cpu = p.CpuSeconds(), start = bench::WallSeconds();
  p.Send("v\x1bOF");
  const double end = p.WaitFor(shown, 120);
  if (end < 0 || !p.WaitIdle()) {
    std::fprintf(stderr, "the viewer never showed %s\n", last.c_str());
    std::exit(1);
  }
  const Cost cost{end - start, p.idleCpu - cpu};
  p.End("\x1b\x1bx");
  return cost;
}

// A program directory of the built VELDRAKE whose manual is `manual`.
std::string ProgramDirectory(const std::string& dir, const std::string& manual) {
  std::filesystem::create_directory(dir);
  std::error_code error;
  std::filesystem::copy_file(std::string(PROGRAM_DIR) + "/veldrake", dir + "/veldrake", error);
  if (!error) std::filesystem::create_symlink(manual, dir + "/VELDRAKE.DOC", error);
  if (error) {
    std::fprintf(stderr, "cannot make %s: %s\n", dir.c_str(), error.message().c_str());
    std::exit(2);
  }
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--view") return ViewOnce(argv[2]);
  const std::string self = argv[0];

  const bench::TempDirectory temp("text_viewer");
  const std::string& dir = temp.path();
  bool ok = true;

  // 1. 60,000 lines, about 5 MB.
  const std::string doc = WriteLines(dir + "/manual.txt", 60000);
  const std::string empty = WriteLines(dir + "/empty.txt", 0);
  Settle(doc);
  Opened account;
  const std::vector<Cost> costs = Medians({
      [&] { return (account = RunViewer(self, doc)).cost; },
      [&] { return RunChild({"wc", "-l", doc}); },
      [&] { return RunChild({"wc", "-l", empty}); },
  });
  const Cost viewer = costs[0], wc = costs[1], wcStart = costs[2];
  const double wcWork = wc.wall - wcStart.wall, wcCpu = wc.cpu - wcStart.cpu;
  const double perLine = double(account.indexBytes) / account.lines;
  std::printf("open 60,000 lines (5 MB), medians of 31:\n");
  std::printf("  viewer, the open:            %.3f ms wall %.3f ms CPU\n", viewer.wall * 1e3,
              viewer.cpu * 1e3);
  std::printf("  wc -l, whole process:        %.3f ms wall %.3f ms CPU (on an empty file %.3f ms"
              " wall %.3f ms CPU)\n", wc.wall * 1e3, wc.cpu * 1e3, wcStart.wall * 1e3,
              wcStart.cpu * 1e3);
  std::printf("  wc -l, its work on the file: %.3f ms wall %.3f ms CPU\n", wcWork * 1e3,
              wcCpu * 1e3);
  std::printf("  ratio %.2f wall %.2f CPU (target 1.5 wall); against the whole wc -l process"
              " %.2f wall\n", viewer.wall / wcWork, viewer.cpu / std::max(wcCpu, 1e-6),
              viewer.wall / wc.wall);
  std::printf("index: %u lines, %zu bytes, %.2f bytes a line (target 8)\n", account.lines,
              account.indexBytes, perLine);
  if (account.lines != 60000 || viewer.wall > 1.5 * wcWork || perLine > 8) ok = false;

  // 2. A 1 GB file against a file of its first 65,535 lines.
  const std::string huge = WriteLines(dir + "/huge.txt", 0, 1ull << 30);
  const std::string first = WriteLines(dir + "/first.txt", 65535);
  Settle(huge);
  Settle(first);
  const std::string bigDir = ProgramDirectory(dir + "/big", huge);
  const std::string firstDir = ProgramDirectory(dir + "/first", first);
  std::vector<Cost> bigRuns, firstRuns;
  for (int round = 0; round < 9; ++round) {
    bigRuns.push_back(OpenToTheEnd(bigDir, 65535));
    firstRuns.push_back(OpenToTheEnd(firstDir, 65535));
  }
  const Cost big = bench::Median(bigRuns), small = bench::Median(firstRuns);
  std::printf("open 1 GB and End, in a pseudo-terminal: %.3f ms wall %.3f ms CPU; its first"
              " 65,535 lines alone: %.3f ms wall %.3f ms CPU; ratio %.2f wall (target 1.5) %.2f"
              " CPU\n",
              big.wall * 1e3, big.cpu * 1e3, small.wall * 1e3, small.cpu * 1e3,
              big.wall / small.wall, big.cpu / std::max(small.cpu, 1e-6));
  if (big.wall > 1.5 * small.wall) ok = false;

  std::printf(ok ? "text viewer: every target met\n" : "text viewer: a target was missed\n");
  return ok ? 0 : 1;
}
