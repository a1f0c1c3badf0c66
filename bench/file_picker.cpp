// The file picker on a long directory as the user meets it: the built VELDRAKE in an 80 x 25
// pseudo-terminal, started in a directory of 200,000 entries, where Open lists the definitions
// and subdirectories, beside the programs a user would pick instead, on the same directory:
//  - Alt+O at the menu bar, until the first page of the list shows with its details, against
//    a whole `find DIR -maxdepth 1 -printf` (one stat an entry, as the picker makes); for
//    reference `ls -U -l` (a stat and two extended attributes an entry, and a line written for
//    each) and mc from its start until its first panel shows (its own start-up included).
//  - End in the list, until the last entry shows highlighted with its details, against End in
//    mc's panel (in the same terminal size) until its last entry shows.
//  - Both again at 50,000 entries: End costs the same however long the list, as mc's does.
// Wall time from the keys to the screen showing the end; CPU time (user and system) from the
// kernel: the program's until it waits again, a peer's whole. Medians of seven runs, the
// contenders taken in turn. Targets: Alt+O at most 1.3 times find, End at most mc's, and End at
// 200,000 entries at most 1.25 times End at 50,000 in CPU time: the work End does. Its wall
// time, well under a millisecond, is mostly the terminal's round trip and is shown beside it,
// held to the same ratio only once it grows by more than that trip's jitter. Every row
// runs; where mc is not installed its rows say so and are skipped. The exit code says whether
// every target was met and every screen came as it should.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_host.h"
#include "bench/pty_program.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_path.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"

namespace {

constexpr int kRuns = 7;
constexpr int kSizes[] = {200000, 50000};
constexpr double kListTarget = 1.3;   // Alt+O against find
constexpr double kEndTarget = 1.0;    // End against mc's
constexpr double kFlatTarget = 1.25;  // End at the larger size against End at the smaller
constexpr double kWallJitter = 0.25e-3;  // seconds: a pseudo-terminal's round trip varies this much
constexpr int kListRow = 3, kListColumn = 6, kListRows = 19, kNameWidth = 12;  // 0-based

constexpr char kAltO[] = "\x1bo", kAltX[] = "\x1bx", kEnd[] = "\x1bOF", kEsc[] = "\x1b",
               kF10[] = "\x1b[21~";

// A directory as users keep them: definitions with short names and with long ones (which need
// 8.3 aliases), other files, and subdirectories, created in no particular order. Returns the
// host names of its subdirectories and of its files.
void FillDirectory(const std::string& dir, int entries, std::vector<std::string>& dirs,
                   std::vector<std::string>& files) {
  for (int k = 0; k < entries; ++k) {
    const int i = int((long(k) * 7919) % entries);
    std::string name;
    switch (i % 10) {
      case 0: name = "Folder " + std::to_string(i); break;
      case 1: case 2: case 3: name = "printer definition " + std::to_string(i) + ".def"; break;
      case 4: case 5: case 6: name = "P" + std::to_string(i) + ".DEF"; break;
      default: name = "notes" + std::to_string(i) + ".txt"; break;
    }
    const std::string path = dir + "/" + name;
    if (i % 10 == 0) {
      if (mkdir(path.c_str(), 0755) != 0) {
        std::perror("mkdir");
        std::exit(2);
      }
      dirs.push_back(name);
    } else {
      bench::MakeFile(path, "x");
      files.push_back(name);
    }
  }
}

// What the picker must show: its first page ("..", the subdirectories, then the matching
// files, each group in byte order of the 8.3 names, files in lower case) and its last entry,
// as the DOS layer of this process names them.
struct PickerExpected {
  std::vector<std::string> firstPage;
  std::string last;   // upper case, as the details name it
  long files = 0;
};

std::string Lower(std::string s) {
  for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

PickerExpected ExpectedOf(const std::string& hostDir) {
  pc::HeadlessHost host;
  pc::Machine machine(host);
  pc::InstallMachine(&machine);
  const std::string dosDir = dos::HostPathToDos(hostDir) + "\\";
  std::vector<std::string> dirs, files;
  dos::SearchRec rec;
  for (int err = dos::FindFirst(dosDir + "*.*", dos::AnyFile, rec); err == 0; err = dos::FindNext(rec)) {
    if ((rec.entry.attr & dos::Directory) && rec.entry.name != ".") dirs.push_back(rec.entry.name);
  }
  for (int err = dos::FindFirst(dosDir + "*.def", dos::AnyFile, rec); err == 0; err = dos::FindNext(rec)) {
    if (!(rec.entry.attr & dos::Directory)) files.push_back(rec.entry.name);
  }
  pc::InstallMachine(nullptr);
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  PickerExpected e;
  e.files = long(files.size());
  e.last = files.empty() ? dirs.back() : files.back();
  for (const std::string& f : files) dirs.push_back(Lower(f));
  dirs.resize(std::min<size_t>(dirs.size(), kListRows));
  e.firstPage = dirs;
  return e;
}

// The names in the list column, top to bottom, trailing blanks dropped.
std::vector<std::string> ListShown(const bench::PtyProgram& p) {
  std::vector<std::string> names;
  for (int row = kListRow; row < kListRow + kListRows; ++row) {
    std::string name = p.screen.Text(row, kListColumn, kNameWidth);
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(name);
  }
  return names;
}

void PrintScreen(const bench::PtyProgram& p) {
  for (int row = 0; row < p.screen.rows; ++row)
    std::printf("  |%s|\n", p.screen.Text(row, 0, p.screen.columns).c_str());
}

// Says which screen never came, and what showed instead.
bool NeverShown(const bench::PtyProgram& p, const std::string& what) {
  std::printf("the screen never showed %s; it showed:\n", what.c_str());
  PrintScreen(p);
  return false;
}

struct Session {
  bench::Cost list, end;
  int exitCode = -1;
};

// One VELDRAKE run: Alt+O, End, Esc, Alt+X. Every key is sent once the program waits for it;
// a piece of work is timed from its key to the screen showing its end, its CPU time is the
// program's until it waits again.
bool RunPicker(const std::string& veldrake, const std::string& dir, const PickerExpected& e,
               Session& s) {
  bench::PtyProgram p({veldrake}, dir);
  if (p.WaitFor([&] { return p.Shows("Press ALT+Highlighted"); }) < 0 || !p.WaitIdle())
    return NeverShown(p, "the menu bar");

  const std::string totals = "Total Files : " + std::to_string(e.files);
  double cpu = p.CpuSeconds(), start = bench::WallSeconds();
  p.Send(kAltO);
  double shown = p.WaitFor([&] {
    return p.Shows("ENTER to select, ESC aborts") && p.Shows(totals) &&
           p.Shows("Current File : [Directory - ..]") && ListShown(p) == e.firstPage;
  });
  if (shown < 0 || !p.WaitIdle()) return NeverShown(p, "the first page of the list, in order");
  s.list = {shown - start, p.idleCpu - cpu};

  const std::string current = "Current File : " + e.last;
  cpu = p.CpuSeconds();
  start = bench::WallSeconds();
  p.Send(kEnd);
  shown = p.WaitFor([&] { return p.Shows(current) && ListShown(p).back() == Lower(e.last); });
  if (shown < 0 || !p.WaitIdle()) return NeverShown(p, "the last entry highlighted");
  s.end = {shown - start, p.idleCpu - cpu};

  p.Send(kEsc);
  if (p.WaitFor([&] { return !p.Shows("ENTER to select"); }) < 0 || !p.WaitIdle())
    return NeverShown(p, "the menu bar after the picker");
  s.exitCode = p.End(kAltX);
  return true;
}

// The environment mc starts in: settings as on a fresh account (`home`), names sorted byte
// by byte as the picker sorts them. This process's own comes back once mc has started.
class McEnvironment {
 public:
  explicit McEnvironment(const std::string& home) {
    Set("HOME", home.c_str());
    Set("LC_ALL", "C");
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) Set(xdg, nullptr);
  }
  ~McEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }
  McEnvironment(const McEnvironment&) = delete;
  McEnvironment& operator=(const McEnvironment&) = delete;

 private:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::unique_ptr<bench::PtyProgram> StartMc(const std::string& mc, const std::string& dir,
                                           const std::string& empty, const std::string& home) {
  const McEnvironment environment(home);
  return std::make_unique<bench::PtyProgram>(std::vector<std::string>{mc, "-u", dir, empty}, dir);
}

// One mc run on the same directory (the other panel on an empty one): from its start to its
// first panel, then End until the mini-status names the last entry, then F10.
bool RunMc(const std::string& mc, const std::string& dir, const std::string& empty,
           const std::string& home, const std::string& firstDir, const std::string& lastFile,
           Session& s) {
  double start = bench::WallSeconds();
  const std::unique_ptr<bench::PtyProgram> program = StartMc(mc, dir, empty, home);
  bench::PtyProgram& p = *program;
  double shown = p.WaitFor([&] {
    return p.Shows("UP--DIR") && p.Shows("/" + firstDir + " ") && p.Shows("10Quit");
  });
  if (shown < 0 || !p.WaitIdle()) return NeverShown(p, "mc's panel");
  s.list = {shown - start, p.idleCpu};

  double cpu = p.CpuSeconds();
  start = bench::WallSeconds();
  p.Send(kEnd);
  shown = p.WaitFor([&] { return p.Shows(lastFile); });
  if (shown < 0 || !p.WaitIdle()) return NeverShown(p, "mc's last entry");
  s.end = {shown - start, p.idleCpu - cpu};
  s.exitCode = p.End(kF10);
  return true;
}

bench::Cost RunCommand(const std::vector<std::string>& argv) {
  const bench::ChildRun run = bench::RunChild(argv);
  if (run.code != 0) {
    std::printf("%s failed\n", argv[0].c_str());
    std::exit(2);
  }
  return run;
}

struct Measured {
  std::vector<bench::Cost> pickerList, pickerEnd, find, ls, mcList, mcEnd;
};

bench::Targets g_targets;

void PrintRow(const std::string& work, const std::vector<bench::Cost>& ours,
              const std::string& peer, const std::vector<bench::Cost>& theirs,
              std::optional<double> target) {
  const bench::Cost o = bench::Median(ours), t = bench::Median(theirs);
  const double wall = o.wall / t.wall, cpu = o.cpu / std::max(t.cpu, 1e-6);
  const bool met = !target || (wall <= *target && cpu <= *target);
  std::printf("%-30s %8.2f %8.2f | %-24s %8.2f %8.2f | %5.2f %5.2f  %s\n", work.c_str(),
              o.wall * 1e3, o.cpu * 1e3, peer.c_str(), t.wall * 1e3, t.cpu * 1e3, wall, cpu,
              !target ? "(reference)" : met ? "met" : "MISSED");
  if (target) {
    char what[200];
    std::snprintf(what, sizeof what, "%s: %.2f wall, %.2f CPU of %s (target %.2f)", work.c_str(),
                  wall, cpu, peer.c_str(), *target);
    g_targets.Check(met, what);
  }
}

}  // namespace

// Measures the VELDRAKE that was built beside it, or the one named (another build of it, to
// compare with).
int main(int argc, char** argv) {
  const std::string veldrakeBuilt = argc > 1 ? argv[1] : std::string(PROGRAM_DIR) + "/veldrake";
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const bench::TempDirectory mcHome("picker_home");
  // The program alone in a directory of its own: without its data beside it, Open starts in
  // the current directory, the long one.
  const bench::TempDirectory program("picker_program");
  const std::string veldrake = program.path() + "/veldrake";
  std::error_code copied;
  std::filesystem::copy_file(veldrakeBuilt, veldrake, copied);
  if (copied) {
    std::printf("cannot copy %s: %s\n", veldrakeBuilt.c_str(), copied.message().c_str());
    return 2;
  }
  const std::string mc = bench::OnPath("mc");
  const bench::TempDirectory empty("picker_empty");

  std::printf("VELDRAKE and mc in an 80 x 25 pseudo-terminal; medians of %d runs\n", kRuns);
  if (mc.empty()) std::printf("mc is not installed (apt-get install mc): its rows are skipped\n");
  std::printf("\n%-30s %8s %8s | %-24s %8s %8s | %5s %5s\n", "time (ms)", "wall", "CPU", "peer",
              "wall", "CPU", "wall", "CPU");
  std::vector<Measured> bySize;
  int failed = 0, badExits = 0;
  for (const int n : kSizes) {
    // Named by a valid 8.3 name of its own: its DOS path stays the same while other programs
    // make and remove entries beside it in /tmp (an alias is numbered among its neighbours).
    const bench::TempDirectory temp("p");
    const std::string& dir = temp.path();
    std::vector<std::string> dirs, files;
    FillDirectory(dir, n, dirs, files);
    // A directory the user opens has not changed in the last moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const PickerExpected expected = ExpectedOf(dir);
    const std::string firstDir = *std::min_element(dirs.begin(), dirs.end());
    const std::string lastFile = *std::max_element(files.begin(), files.end());
    const std::vector<std::string> find = {"find", dir, "-maxdepth", "1", "-printf", "%s %T@ %p\n"};
    const std::vector<std::string> ls = {"ls", "-U", "-l", dir};

    Measured m;
    for (int run = -1; run < kRuns; ++run) {   // run -1 warms the host's caches for everyone
      Session picker, peer;
      if (!RunPicker(veldrake, dir, expected, picker)) {
        ++failed;
      } else if (run >= 0) {
        if (picker.exitCode != 0) ++badExits;
        m.pickerList.push_back(picker.list);
        m.pickerEnd.push_back(picker.end);
      }
      if (!mc.empty()) {
        if (!RunMc(mc, dir, empty.path(), mcHome.path(), firstDir, lastFile, peer)) {
          ++failed;
        } else if (run >= 0) {
          m.mcList.push_back(peer.list);
          m.mcEnd.push_back(peer.end);
        }
      }
      const bench::Cost f = RunCommand(find), l = RunCommand(ls);
      if (run >= 0) {
        m.find.push_back(f);
        m.ls.push_back(l);
      }
    }
    char size[40];
    std::snprintf(size, sizeof size, "%d,%03d entries", n / 1000, n % 1000);
    std::printf("picker, %s (%zu directories, %ld definitions)\n", size, dirs.size(),
                expected.files);
    if (m.pickerList.empty()) continue;
    const bool first = n == kSizes[0];
    PrintRow("  Alt+O: the list shown", m.pickerList, "find -maxdepth 1 -printf", m.find,
             first ? std::optional<double>(kListTarget) : std::nullopt);
    PrintRow("", m.pickerList, "ls -U -l", m.ls, std::nullopt);
    if (!m.mcList.empty()) PrintRow("", m.pickerList, "mc: start to its panel", m.mcList, std::nullopt);
    if (!m.mcEnd.empty()) {
      PrintRow("  End", m.pickerEnd, "mc: End", m.mcEnd, kEndTarget);
    } else {
      const bench::Cost o = bench::Median(m.pickerEnd);
      std::printf("%-30s %8.2f %8.2f | no peer: mc is not installed\n", "  End", o.wall * 1e3,
                  o.cpu * 1e3);
    }
    bySize.push_back(m);
  }

  if (bySize.size() == 2) {
    std::printf("\nEnd at %d entries over End at %d (target at most %.2f for VELDRAKE)\n",
                kSizes[0], kSizes[1], kFlatTarget);
    auto growth = [](const std::vector<bench::Cost>& big, const std::vector<bench::Cost>& small) {
      const bench::Cost b = bench::Median(big), s = bench::Median(small);
      return bench::Cost{b.wall / s.wall, b.cpu / std::max(s.cpu, 1e-6)};
    };
    const bench::Cost ours = growth(bySize[0].pickerEnd, bySize[1].pickerEnd);
    const double wallGrowth =
        bench::Median(bySize[0].pickerEnd).wall - bench::Median(bySize[1].pickerEnd).wall;
    const bool met =
        ours.cpu <= kFlatTarget && (ours.wall <= kFlatTarget || wallGrowth < kWallJitter);
    std::printf("  VELDRAKE %5.2f wall %5.2f CPU  %s\n", ours.wall, ours.cpu, met ? "met" : "MISSED");
    if (!bySize[0].mcEnd.empty() && !bySize[1].mcEnd.empty()) {
      const bench::Cost theirs = growth(bySize[0].mcEnd, bySize[1].mcEnd);
      std::printf("  mc       %5.2f wall %5.2f CPU  (reference)\n", theirs.wall, theirs.cpu);
    }
    g_targets.Check(met, "End's cost flat in the entry count");
  }
  if (failed > 0) {
    std::printf("%d program runs never showed a screen they waited for\n", failed);
    g_targets.Check(false, "every run showed its screens");
  }
  if (badExits > 0) {
    std::printf("%d runs of VELDRAKE did not end with exit code 0 after Alt+X\n", badExits);
    g_targets.Check(false, "VELDRAKE ended cleanly");
  }
  const int code = g_targets.Report();
  std::printf("%s\n", code == 0 ? "every target met" : "targets MISSED");
  return code;
}
