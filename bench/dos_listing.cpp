// The DOS layer's listing against peers that do the same work: find-first/next over every
// entry (each one looked up: size, time, attributes) against `ls -U -l` and
// `find -printf '%s %T@ %p'`, which stat every entry, on 25,000 to 100,000 entries, in CPU
// time beside wall time (medians of 5 runs; each of our runs on a fresh machine, so that it
// reads the directory as the peers do). Then VELDRAKE's New, F10 and Esc in a directory of
// 200,000 entries, run headless, each against one `ls -U -l` of that directory. Every case runs;
// the exit code says at the end whether every target was met.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos_find.h"
#include "platform/dos/dos_path.h"
#include "platform/headless/headless_host.h"
#include "platform/keyboard_layout.h"
#include "platform/local_clock.h"
#include "platform/machine.h"
#include "veldrake/veldrake_main.h"
#include "bench/bench_clock.h"
#include "bench/bench_host.h"

namespace {

constexpr int kRuns = 5;
constexpr double kLsCpuTarget = 1.2;   // the listing of 100,000 entries against ls -U -l
constexpr double kEditorTarget = 1.0;  // New, F10, Esc each against one ls -U -l

// n entries, a third of them with long names that need aliases.
void FillDirectory(const std::string& dir, int n) {
  for (int i = 0; i < n; ++i) {
    std::string name = i % 3 == 0 ? "printer definition " + std::to_string(i) + ".definition"
                                   : "F" + std::to_string(i) + ".DEF";
    bench::MakeFile(dir + "/" + name);
  }
}

// A machine whose clock is the host's own, as the programs' hosts have.
void SetClockToNow(pc::HeadlessHost& host) {
  const pc::LocalTime now = pc::LocalClockNow();
  host.SetClock(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

bench::Cost TimeFind(const std::string& dir, long& found) {
  pc::HeadlessHost host;
  SetClockToNow(host);
  pc::Machine machine(host);
  pc::InstallMachine(&machine);
  const std::string pattern = dos::HostPathToDos(dir) + "\\*.*";
  const bench::Cost t = bench::Time([&] {
    found = 0;
    dos::SearchRec rec;
    for (int err = dos::FindFirst(pattern, dos::AnyFile, rec); err == 0; err = dos::FindNext(rec)) {
      ++found;
    }
  });
  pc::InstallMachine(nullptr);
  return t;
}

bench::Cost TimeCommand(const std::vector<std::string>& argv) {
  const bench::ChildRun run = bench::RunChild(argv);
  if (run.code != 0) std::fprintf(stderr, "%s failed\n", argv[0].c_str());
  return run;
}

bench::Targets g_targets;

void Listings() {
  std::printf("Find-first/next over every entry against ls -U -l and find -printf (medians of %d)\n\n",
              kRuns);
  std::printf("%8s %10s %10s %10s %10s %10s %10s %8s %8s %8s %8s\n", "entries", "wall s", "cpu s",
              "ls wall", "ls cpu", "find wall", "find cpu", "ls w x", "ls cpu x", "find w x",
              "find c x");
  for (int n : {100000, 50000, 25000}) {
    const bench::TempDirectory temp("dos_listing");
    const std::string& dir = temp.path();
    FillDirectory(dir, n);
    std::vector<bench::Cost> ours, ls, find;
    long found = 0;
    const std::vector<std::string> lsCommand = {"ls", "-U", "-l", dir};
    const std::vector<std::string> findCommand = {"find", dir, "-printf", "%s %T@ %p\n"};
    TimeFind(dir, found);   // warm-up of the host's caches, for every contender alike
    TimeCommand(lsCommand);
    TimeCommand(findCommand);
    for (int run = 0; run < kRuns; ++run) {
      ours.push_back(TimeFind(dir, found));
      ls.push_back(TimeCommand(lsCommand));
      find.push_back(TimeCommand(findCommand));
    }
    if (found != n + 2) {   // with "." and ".."
      std::printf("found %ld of %d entries\n", found - 2, n);
      g_targets.Check(false, "the listing found every entry");
    }
    const bench::Cost o = bench::Median(ours), l = bench::Median(ls), f = bench::Median(find);
    double lsCpuX = o.cpu / l.cpu;
    std::printf("%8d %10.4f %10.4f %10.4f %10.4f %10.4f %10.4f %8.2f %8.2f %8.2f %8.2f%s\n", n,
                o.wall, o.cpu, l.wall, l.cpu, f.wall, f.cpu, o.wall / l.wall, lsCpuX,
                o.wall / f.wall, o.cpu / f.cpu,
                n == 100000 && lsCpuX > kLsCpuTarget ? "  MISSED" : "");
    if (n == 100000) g_targets.Check(lsCpuX <= kLsCpuTarget, "listing CPU against ls -U -l");
  }
}

// The headless host, noting the moment each scripted key reaches the program: the time from
// one key to the next is what the program did with the first.
class TimingHost : public pc::HeadlessHost {
 public:
  void PollInput(pc::Machine& machine) override {
    bool before = machine.KeyWaiting();
    HeadlessHost::PollInput(machine);
    if (!before && machine.KeyWaiting()) delivered.push_back(bench::WallSeconds());
  }
  std::vector<double> delivered;
};

struct EditorTimes {
  double newFile = 0, save = 0, abandon = 0;
};

// Alt+N "x" F10 (New creates x.def), a name and F10 (saves it), then Alt+N "y" F10 and Esc
// (abandons y.def, which is deleted), Alt+X. Keys come far apart, so that each reaches the
// program only once it waits again.
EditorTimes TimeEditor(const std::string& dir) {
  TimingHost host;
  SetClockToNow(host);
  uint32_t tick = 0;
  auto key = [&](uint8_t character, uint8_t scan) { host.Key(character, scan, tick += 40); };
  const uint8_t altN = pc::LetterKeyScanCode('N'), altX = pc::LetterKeyScanCode('X');
  key(0, altN);                                        // 0
  key('x', pc::ScanCodeOfCharacter('x'));              // 1
  key(0, pc::scan::F10);                               // 2: New
  key('P', pc::ScanCodeOfCharacter('P'));              // 3: the printer's name
  key(0, pc::scan::F10);                               // 4: save
  key(0, altN);                                        // 5
  key('y', pc::ScanCodeOfCharacter('y'));              // 6
  key(0, pc::scan::F10);                               // 7: New
  key(27, pc::scan::Esc);                              // 8: abandon
  key(0, altX);                                        // 9
  std::filesystem::current_path(dir);
  try {
    pc::RunProgram(host, {dos::HostPathToDosUncached(dir) + "\\VELDRAKE.EXE"}, veldrake::VeldrakeMain);
  } catch (const pc::ScriptExhausted& e) {
    std::printf("the editor scenario stopped: %s\n", e.what());
  }
  const auto& t = host.delivered;
  if (getenv("DOS_LISTING_DEBUG")) {
    for (double d : t) std::printf("key at %.6f\n", d - t[0]);
  }
  if (t.size() < 10) {
    std::printf("the editor took only %zu keys\n", t.size());
    g_targets.Check(false, "the editor scenario ran");
    return {};
  }
  if (!std::filesystem::exists(dir + "/x.def") || std::filesystem::exists(dir + "/y.def")) {
    std::printf("the editor scenario did not save x.def and abandon y.def\n");
    g_targets.Check(false, "the editor scenario ran");
  }
  std::error_code ignored;
  std::filesystem::remove(dir + "/x.def", ignored);
  return {t[3] - t[2], t[5] - t[4], t[9] - t[8]};
}

void Editor() {
  const int n = 200000;
  std::printf("\nVELDRAKE in a directory of %d entries (headless; medians of %d)\n\n", n, kRuns);
  const bench::TempDirectory temp("dos_listing");
  const std::string& dir = temp.path();
  FillDirectory(dir, n);
  const std::string previous = std::filesystem::current_path();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::string> lsCommand = {"ls", "-U", "-l", dir};
  TimeCommand(lsCommand);
  TimeEditor(dir);
  std::vector<double> newFile, save, abandon, ls;
  for (int run = 0; run < kRuns; ++run) {
    EditorTimes e = TimeEditor(dir);
    newFile.push_back(e.newFile);
    save.push_back(e.save);
    abandon.push_back(e.abandon);
    ls.push_back(TimeCommand(lsCommand).wall);
  }
  std::filesystem::current_path(previous);
  const double lsWall = bench::Median(ls);
  std::printf("%-26s %10s %12s\n", "step", "wall s", "x ls -U -l");
  const struct {
    const char* name;
    double seconds;
  } steps[] = {{"New (F10 on the name)", bench::Median(newFile)},
               {"F10 (save)", bench::Median(save)},
               {"Esc (abandon the new file)", bench::Median(abandon)}};
  std::printf("%-26s %10.4f\n", "one ls -U -l", lsWall);
  for (const auto& s : steps) {
    double x = s.seconds / lsWall;
    std::printf("%-26s %10.4f %12.2f%s\n", s.name, s.seconds, x, x <= kEditorTarget ? "" : "  MISSED");
    g_targets.Check(x <= kEditorTarget, std::string("VELDRAKE ") + s.name);
  }
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Listings();
  Editor();
  return g_targets.Report();
}
