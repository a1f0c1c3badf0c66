// Opening a text file in the viewer (index built, first page drawn) against `wc -l` on the same
// file, each as a fresh process; the index's memory per line; and a 1 GB file against a file
// of just its first 65,535 lines, where the viewer's line count stops.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "toolbox/console/colours.h"
#include "toolbox/files/text_viewer.h"
#include "toolbox/startup.h"

namespace {

struct Cost {
  double wall = 0, cpu = 0;
};

// Runs a program to its end; its wall time and the CPU time it used.
Cost RunChild(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Cost c;
  c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return c;
}

// Each command's best run over 31 rounds, after a warm-up; in every round each command runs
// once, in turn, so that a busy spell of the machine falls on all of them alike.
std::vector<Cost> Best(const std::vector<std::vector<std::string>>& commands) {
  for (const auto& c : commands) RunChild(c);
  std::vector<Cost> best(commands.size(), Cost{1e9, 1e9});
  for (int round = 0; round < 31; ++round) {
    for (size_t k = 0; k < commands.size(); ++k) {
      Cost c = RunChild(commands[k]);
      best[k].wall = std::min(best[k].wall, c.wall);
      best[k].cpu = std::min(best[k].cpu, c.cpu);
    }
  }
  return best;
}

// The child: a headless machine opens the file in the viewer as VELDRAKE does, and Esc closes it.
int ViewOnce(const std::string& hostPath, bool report) {
  pc::HeadlessHost host;
  host.Key(27, pc::scan::Esc, 0);
  pc::Machine machine(host);
  pc::InstallMachine(&machine);
  kx::StartToolbox();
  machine.heapBudget = 0xFFFFFFFF;
  uint16_t result = kx::ViewFile(dos::HostPathToDos(hostPath), 3, 3, 77, 23, kx::HelpBox.fg,
                                 kx::HelpBox.bg, 0, 0, true, "", "");
  if (report) {
    const auto& v = kx::Viewer();
    std::printf("%u %zu\n", unsigned(v.lineCount), v.LineIndex.capacity() * sizeof(uint32_t));
  }
  pc::InstallMachine(nullptr);
  return result == 0 ? 0 : 1;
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

// The viewer's own account of a file: lines indexed and bytes the index holds.
void Account(const std::string& self, const std::string& file, unsigned& lines, double& bytes) {
  std::string command = "'" + self + "' --account '" + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  size_t held = 0;
  if (!pipe || std::fscanf(pipe, "%u %zu", &lines, &held) != 2) {
    std::fprintf(stderr, "no account of %s\n", file.c_str());
    std::exit(1);
  }
  pclose(pipe);
  bytes = double(held);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--view") return ViewOnce(argv[2], false);
  if (argc == 3 && std::string(argv[1]) == "--account") return ViewOnce(argv[2], true);
  const std::string self = argv[0];

  char pattern[] = "/tmp/text_viewer_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  bool ok = true;

  // 1. 60,000 lines, about 5 MB. Each program also runs on an empty file: what it spends
  // there is its own start-up, not the work on the file, and is taken out of both alike.
  const std::string doc = WriteLines(dir + "/manual.txt", 60000);
  const std::string empty = WriteLines(dir + "/empty.txt", 0);
  const std::vector<Cost> costs = Best({{self, "--view", doc},
                                        {"wc", "-l", doc},
                                        {self, "--view", empty},
                                        {"wc", "-l", empty}});
  const Cost viewer = costs[0], wc = costs[1], viewerStart = costs[2], wcStart = costs[3];
  const double viewerWork = viewer.wall - viewerStart.wall, wcWork = wc.wall - wcStart.wall;
  const double viewerCpu = viewer.cpu - viewerStart.cpu, wcCpu = wc.cpu - wcStart.cpu;
  unsigned lines = 0;
  double held = 0;
  Account(self, doc, lines, held);
  const double perLine = held / lines;
  std::printf("open 60,000 lines (5 MB), whole processes: viewer %.2f ms wall %.2f ms CPU;"
              " wc -l %.2f ms wall %.2f ms CPU\n",
              viewer.wall * 1e3, viewer.cpu * 1e3, wc.wall * 1e3, wc.cpu * 1e3);
  std::printf("  start-up alone (empty file): viewer %.2f ms, wc -l %.2f ms\n",
              viewerStart.wall * 1e3, wcStart.wall * 1e3);
  std::printf("  work on the file: viewer %.2f ms wall %.2f ms CPU; wc -l %.2f ms wall %.2f ms"
              " CPU; ratio %.2f wall %.2f CPU (target 1.5 wall)\n",
              viewerWork * 1e3, viewerCpu * 1e3, wcWork * 1e3, wcCpu * 1e3,
              viewerWork / wcWork, viewerCpu / std::max(wcCpu, 1e-6));
  std::printf("index: %u lines, %.0f bytes, %.2f bytes a line (target 8)\n", lines, held, perLine);
  if (lines != 60000 || viewerWork > 1.5 * wcWork || perLine > 8) ok = false;

  // 2. A 1 GB file against a file of its first 65,535 lines.
  const std::string huge = WriteLines(dir + "/huge.txt", 0, 1ull << 30);
  const std::string first = WriteLines(dir + "/first.txt", 65535);
  const std::vector<Cost> bigCosts = Best({{self, "--view", huge}, {self, "--view", first}});
  const Cost big = bigCosts[0], small = bigCosts[1];
  unsigned bigLines = 0;
  double bigHeld = 0;
  Account(self, huge, bigLines, bigHeld);
  std::printf("open 1 GB: %.2f ms wall %.2f ms CPU; its first 65,535 lines alone: %.2f ms wall"
              " %.2f ms CPU; ratio %.2f wall (target 1.5); %u lines indexed\n",
              big.wall * 1e3, big.cpu * 1e3, small.wall * 1e3, small.cpu * 1e3,
              big.wall / small.wall, bigLines);
  if (bigLines != 65535 || big.wall > 1.5 * small.wall) ok = false;

  std::string rm = "rm -rf '" + dir + "'";
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  std::printf(ok ? "text viewer: every target met\n" : "text viewer: a target was missed\n");
  return ok ? 0 : 1;
}
