// What waiting costs, measured from outside in 80 x 25 pseudo-terminals: the CPU each program
// takes (user and system, from the kernel) and how often it wakes, while nobody touches it.
//  - VELDRAKE at its menu bar, beside programs a user meets waiting for a key there: a dialog
//    and a whiptail message box, and mc (without its subshell, another process that waits).
//  - VELDRAKE with its screen saver's crawl running, beside its own idle menu bar and beside
//    crawl_peer, which makes the same steps (one a timer tick, each one write) with the fewest
//    calls a program can.
// Five copies of each run side by side, all idle for the same 30 seconds; medians are held
// against the targets: at the menu bar at most 0.05% of one core and 2 wake-ups a second, the
// crawl at most 0.1% of one core. Where the machine's own wake-ups cost more than that (on a
// virtual machine, crawl_peer's bare steps alone can take 0.2%), the crawl is held to at most
// 1.3 times crawl_peer instead: the floor is the steps themselves, not the program. A peer that
// is not installed is left out, saying so.
//
// The saver starts after about three minutes idle, counted on the clock VELDRAKE reads: local
// time. Its copies run in a time zone whose summer time begins a few seconds after they start
// and is 3 1/2 minutes ahead, so the idle time-out has passed at the first look after the step
// and the saver starts then; from there the crawl goes at its own pace. The exit code says
// whether every target was met and every VELDRAKE ended cleanly (the saver with a key, then
// Alt+X at the menu bar).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_host.h"
#include "tests/platform/terminal/vterm_screen.h"

namespace {

using pc::testing::VtermScreen;

constexpr int kCopies = 5;
constexpr double kIdleSeconds = 30.0;
constexpr double kMenuCpuTarget = 0.05;  // % of one core
constexpr double kMenuWakeTarget = 2.0;  // a second
constexpr double kCrawlCpuTarget = 0.1;  // % of one core
constexpr double kCrawlOverPeer = 1.3;   // where the bare steps cost more than the target
const std::string kVeldrake = std::string(PROGRAM_DIR) + "/veldrake";
const std::string kMenuBarText = "Press ALT+Highlighted";
const std::string kSaverText = "Press Any Key...";
const std::string kBoxText = "Waiting for a key";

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

bool Shows(const VtermScreen& screen, const std::string& text) {
  for (int row = 0; row < screen.rows; ++row) {
    if (screen.Text(row, 0, screen.columns).find(text) != std::string::npos) return true;
  }
  return false;
}

// A time zone of the benchmark's own: standard time is UTC, and summer time, 3 1/2 minutes
// ahead, begins `leadSeconds` from now (and ends half a year later).
std::string ZoneSteppingAhead(int leadSeconds) {
  const time_t at = time(nullptr) + leadSeconds;
  std::tm utc{};
  gmtime_r(&at, &utc);
  char zone[96];
  std::snprintf(zone, sizeof zone, "STD0JMP-0:03:30,%d/%d:%02d:%02d,%d/0", utc.tm_yday, utc.tm_hour,
                utc.tm_min, utc.tm_sec, (utc.tm_yday + 182) % 365);
  return zone;
}

// One kind of program measured: how it starts and what its screen shows once it waits.
struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> environment;
  std::function<bool(const VtermScreen&)> waiting;
  bool veldrake = false, saver = false;
};

struct Copy {
  const Program* program = nullptr;
  pid_t pid = -1;
  int master = -1;
  std::unique_ptr<VtermScreen> screen;
  size_t bytes = 0, startBytes = 0, endBytes = 0;
  Usage start, end;
  double startWall = 0, endWall = 0;
  int status = -1;
  bool menuBack = false;  // the saver's copy showed the menu bar again after its key
};

// Starts the program in a pseudo-terminal of 80 x 25 in the scratch directory `dir`.
void Start(Copy& c, const Program& program, const std::string& dir) {
  c.program = &program;
  c.screen = std::make_unique<VtermScreen>(25, 80);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  c.pid = forkpty(&c.master, nullptr, nullptr, &size);
  if (c.pid < 0) {
    std::perror("forkpty");
    std::exit(2);
  }
  if (c.pid == 0) {
    for (const auto& [name, value] : program.environment) setenv(name.c_str(), value.c_str(), 1);
    bench::ExecInTerminal(program.argv, dir);
  }
  fcntl(c.master, F_SETFL, O_NONBLOCK);
}

void Send(const Copy& c, const std::string& bytes) {
  if (write(c.master, bytes.data(), bytes.size()) < 0) kill(c.pid, SIGTERM);
}

// Reads what every copy writes, for `seconds`.
void Pump(std::vector<Copy>& copies, double seconds) {
  const double until = bench::WallSeconds() + seconds;
  do {
    std::vector<pollfd> fds;
    for (Copy& c : copies) fds.push_back({c.master, POLLIN, 0});
    const double left = std::max(0.0, until - bench::WallSeconds());
    poll(fds.data(), fds.size(), int(std::min(left, 0.1) * 1000));
    for (Copy& c : copies) {
      char buffer[8192];
      for (ssize_t n; (n = read(c.master, buffer, sizeof buffer)) > 0;) {
        c.screen->Feed(std::string_view(buffer, size_t(n)));
        c.bytes += size_t(n);
      }
      const std::string answers = c.screen->TakeAnswers();  // as a terminal answers
      if (!answers.empty()) Send(c, answers);
    }
  } while (bench::WallSeconds() < until);
}


// Waits for every copy to wait, lets the first frames settle, measures the same idle time of
// all of them, then ends them. False when a copy never came to wait.
bool Measure(std::vector<Copy>& copies) {
  const double deadline = bench::WallSeconds() + 30;
  auto waiting = [](const Copy& c) { return c.program->waiting(*c.screen); };
  while (bench::WallSeconds() < deadline && !std::all_of(copies.begin(), copies.end(), waiting)) {
    Pump(copies, 0.1);
  }
  for (const Copy& c : copies) {
    if (!waiting(c)) {
      std::printf("%s (pid %d) never came to wait; its screen:\n", c.program->name.c_str(), c.pid);
      for (int row = 0; row < c.screen->rows; ++row) {
        std::printf("|%s|\n", c.screen->Text(row, 0, c.screen->columns).c_str());
      }
      return false;
    }
  }
  Pump(copies, 1.0);
  for (Copy& c : copies) {
    c.start = UsageOf(c.pid);
    c.startWall = bench::WallSeconds();
    c.startBytes = c.bytes;
  }
  Pump(copies, kIdleSeconds);
  for (Copy& c : copies) {
    c.end = UsageOf(c.pid);
    c.endWall = bench::WallSeconds();
    c.endBytes = c.bytes;
  }
  // VELDRAKE ends as a user ends it: the saver with a key, then Alt+X at the menu bar.
  for (Copy& c : copies) {
    if (c.program->saver) Send(c, "x");
  }
  const double back = bench::WallSeconds() + 5;
  auto menuBack = [](const Copy& c) { return !c.program->saver || Shows(*c.screen, kMenuBarText); };
  while (bench::WallSeconds() < back && !std::all_of(copies.begin(), copies.end(), menuBack)) {
    Pump(copies, 0.05);
  }
  for (Copy& c : copies) {
    c.menuBack = menuBack(c);
    if (c.program->veldrake) {
      Send(c, "\x1bx");
    } else {
      kill(c.pid, SIGTERM);
    }
  }
  for (Copy& c : copies) {
    const double until = bench::WallSeconds() + 5;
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

// A program's medians over its copies.
struct Figures {
  double cpuPercent = 0, wakes = 0, bytes = 0;
};

Figures FiguresOf(const std::vector<Copy>& copies, const Program& program) {
  std::vector<double> cpu, wakes, bytes;
  for (const Copy& c : copies) {
    if (c.program != &program) continue;
    const double wall = c.endWall - c.startWall;
    cpu.push_back(100.0 * (c.end.cpuNanos - c.start.cpuNanos) / 1e9 / wall);
    wakes.push_back(double(c.end.sleeps - c.start.sleeps) / wall);
    bytes.push_back(double(c.endBytes - c.startBytes) / wall);
  }
  return {bench::Median(cpu), bench::Median(wakes), bench::Median(bytes)};
}

// project / peer, or "-" when the peer took nothing.
std::string Ratio(double project, double peer) {
  if (peer <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", project / peer);
  return text;
}

void CompareRow(const char* what, const Figures& project, const char* peerName,
                const Figures& peer) {
  std::printf("%-34s %-26s %9.4f%% %9.4f%% %7s | %7.2f %7.2f %7s\n", what, peerName,
              project.cpuPercent, peer.cpuPercent,
              Ratio(project.cpuPercent, peer.cpuPercent).c_str(), project.wakes, peer.wakes,
              Ratio(project.wakes, peer.wakes).c_str());
}

bool TargetRow(const char* what, double value, double target, const char* unit) {
  const bool met = value <= target;
  std::printf("target: %-42s %9.4f%s <= %.2f%s  %s\n", what, value, unit, target, unit,
              met ? "met" : "MISSED");
  return met;
}

}  // namespace

int main() {
  const bench::TempDirectory temp("veldrake_idle");
  const std::string& dir = temp.path();
  const std::string home = dir + "/home";
  if (mkdir(home.c_str(), 0755) != 0) {
    std::perror(home.c_str());
    return 2;
  }

  std::vector<Program> programs;
  programs.push_back({"VELDRAKE at its menu bar",
                      {kVeldrake},
                      {},
                      [](const VtermScreen& s) { return Shows(s, kMenuBarText); },
                      true,
                      false});
  // Peers: what a user meets waiting for a key in the same terminal.
  struct Peer {
    const char* command;
    const char* name;
    std::vector<std::string> arguments;
    std::string shown;
  };
  const Peer peers[] = {
      {"dialog", "dialog --msgbox", {"--msgbox", kBoxText, "7", "40"}, kBoxText},
      {"whiptail", "whiptail --msgbox", {"--msgbox", kBoxText, "7", "40"}, kBoxText},
      {"mc", "mc -u", {"-u"}, "10Quit"}};
  std::vector<std::string> missing;
  for (const Peer& peer : peers) {
    const std::string path = bench::OnPath(peer.command);
    if (path.empty()) {
      missing.push_back(peer.command);
      continue;
    }
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), peer.arguments.begin(), peer.arguments.end());
    const std::string shown = peer.shown;
    // A fresh account's settings, in the scratch tree.
    auto waiting = [shown](const VtermScreen& s) { return Shows(s, shown); };
    programs.push_back({peer.name, argv, {{"HOME", home}, {"LC_ALL", "C"}}, waiting});
  }
  const size_t menuPeers = programs.size();
  programs.push_back(
      {"VELDRAKE with its saver crawling",
       {kVeldrake},
       {{"TZ", ZoneSteppingAhead(6)}},
       [](const VtermScreen& s) { return Shows(s, kSaverText) && !Shows(s, kMenuBarText); },
       true,
       true});
  auto crawling = [](const VtermScreen& s) { return Shows(s, kSaverText); };
  programs.push_back({"crawl_peer", {CRAWL_PEER, kSaverText}, {}, crawling});

  // Interleaved, so that every program meets the same load.
  std::vector<Copy> copies(size_t(kCopies) * programs.size());
  for (int i = 0; i < kCopies; ++i) {
    for (size_t p = 0; p < programs.size(); ++p) {
      Start(copies[size_t(i) * programs.size() + p], programs[p], dir);
    }
  }
  std::printf("%d copies each, side by side in 80 x 25 pseudo-terminals, idle for %.0f s\n",
              kCopies, kIdleSeconds);
  for (const std::string& m : missing) {
    std::printf("%s is not installed (apt-get install %s): its row is left out\n", m.c_str(),
                m.c_str());
  }
  std::fflush(stdout);
  if (!Measure(copies)) return 1;

  std::vector<Figures> figures;
  for (const Program& p : programs) figures.push_back(FiguresOf(copies, p));
  std::printf("\n%-40s %14s %12s %12s   (medians)\n", "", "CPU of a core", "wake-ups/s", "bytes/s");
  for (size_t p = 0; p < programs.size(); ++p) {
    std::printf("%-40s %13.4f%% %12.2f %12.0f\n", programs[p].name.c_str(), figures[p].cpuPercent,
                figures[p].wakes, figures[p].bytes);
  }

  std::printf("\n%-34s %-26s %10s %10s %7s | %7s %7s %7s\n", "project", "peer", "CPU", "peer CPU",
              "ratio", "wakes/s", "peer", "ratio");
  const Figures& menu = figures[0];
  for (size_t p = 1; p < menuPeers; ++p) {
    CompareRow("idle at the menu bar", menu, programs[p].name.c_str(), figures[p]);
  }
  const Figures& crawl = figures[menuPeers];
  CompareRow("the saver's crawl, steady state", crawl, "VELDRAKE at its menu bar", menu);
  CompareRow("the saver's crawl, steady state", crawl, "crawl_peer (same steps)",
             figures[menuPeers + 1]);
  std::printf(
      "(a program that waits for a key alone wakes for nothing; VELDRAKE's menu bar turns "
      "its clock each second)\n\n");

  bool met = TargetRow("CPU at the menu bar", menu.cpuPercent, kMenuCpuTarget, "%");
  met = TargetRow("wake-ups a second at the menu bar", menu.wakes, kMenuWakeTarget, "") && met;
  const double crawlFloor = figures[menuPeers + 1].cpuPercent * kCrawlOverPeer;
  if (crawlFloor > kCrawlCpuTarget) {
    std::printf("(crawl_peer's bare steps take %.4f%% here, over the %.2f%% target: the crawl is "
                "held to %.1fx them)\n",
                figures[menuPeers + 1].cpuPercent, kCrawlCpuTarget, kCrawlOverPeer);
  }
  met = TargetRow("CPU of the saver's crawl", crawl.cpuPercent,
                  std::max(kCrawlCpuTarget, crawlFloor), "%") &&
        met;

  bool clean = true;
  for (const Copy& c : copies) {
    if (!c.program->veldrake) continue;
    clean = clean && c.menuBack && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0;
  }
  std::printf("every VELDRAKE ended cleanly (the saver with a key, then Alt+X, exit code 0): %s\n",
              clean ? "yes" : "NO");
  return met && clean ? 0 : 1;
}
