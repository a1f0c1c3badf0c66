// The documentation viewer as the user meets it, against less on the same file: the built
// VELDRAKE and less each run in an 80 x 25 pseudo-terminal of their own, side by side, on the
// manual (VELDRAKE.DOC) repeated to 3 MB. Both are sent the same Down keys at the same moments,
// 1,000 of them, 15 ms apart (a held key) and 300 ms apart (a reader going line by line, with
// the viewer's clock turning meanwhile).
//  - Bytes written to the terminal a line, from the first key until the last line shows and
//    the output has settled; everything counts, the clock's too. Target: at most 1.25x less's.
//  - CPU time a line (user and system, the whole process, from the kernel) over the same
//    span. Target: at most 1.0x less's.
//  - Wall time from the first key to the screen showing the last line, beside it.
//  - Memory: the viewer's peak resident size (VmHWM) after the scrolling and End, above its
//    own peak at the menu bar, against less's peak after the same scrolling and G, above
//    less's peak on a one-line file (of each the least of several starts: less's peak lands
//    on one of two levels some 130 kB apart). Target: at most 1.2x less's growth.
// Keys 15 ms apart: medians of five runs; 300 ms apart: one run (five minutes). Beside the
// 24-bit colour rows, for a look only, the keys 15 ms apart with the viewer told of 256
// colours alone (no COLORTERM, as under most xterm and tmux set-ups): what a line costs
// there. Each screen at the end is checked against the file, so that a key dropped or a line
// drawn wrong fails the run. The exit code says whether every target was met.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_host.h"
#include "bench/pty_program.h"

namespace {

constexpr size_t kDocumentBytes = 3u << 20;
constexpr double kBytesTarget = 1.25, kCpuTarget = 1.0, kMemoryTarget = 1.2;
// The viewer takes the Down key. less is sent j, its own key for a line down: the Down key's
// sequence it echoes on its prompt line as it reads it, which would cost it some 30 bytes a
// line more than the line itself.
constexpr char kDown[] = "\x1bOB", kLessDown[] = "j", kAltH[] = "\x1bh";
constexpr char kStatusText[] = "Cursor Up/Dn/Lt/Rt, Page Up/Dn, Home/End";
// The viewer's text area: rows 4-22 and columns 4-76 of the screen (1-based); its index
// stops at the largest 16-bit line count.
constexpr int kViewerTop = 3, kViewerLeft = 3, kViewerRows = 19, kViewerColumns = 73;
constexpr int kViewerLineLimit = 65535;
// less shows the file on every row but the last, which holds its prompt.
constexpr int kLessRows = 24;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a CR LF file, without their ends.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Screen row `row`, from `column`, `count` cells, holds `line` cut or padded to that width.
// Lines with bytes outside ASCII are shown in each program's own way and are not compared.
bool RowHolds(const bench::PtyProgram& p, int row, int column, int count, std::string line) {
  if (std::any_of(line.begin(), line.end(), [](char c) { return c < 0x20 || c > 0x7E; }))
    return true;
  line.resize(size_t(count), ' ');
  return p.screen.Text(row, column, count) == line;
}

bool ViewerShowsFrom(const bench::PtyProgram& p, const std::vector<std::string>& lines, int top) {
  for (int r = 0; r < kViewerRows; ++r) {
    const size_t k = size_t(top - 1 + r);
    if (!RowHolds(p, kViewerTop + r, kViewerLeft, kViewerColumns, k < lines.size() ? lines[k] : ""))
      return false;
  }
  return true;
}

bool LessShowsFrom(const bench::PtyProgram& p, const std::vector<std::string>& lines, int top) {
  for (int r = 0; r < kLessRows; ++r) {
    const size_t k = size_t(top - 1 + r);
    if (k >= lines.size()) return p.Shows("(END)");
    if (!RowHolds(p, r, 0, 80, lines[k])) return false;
  }
  return true;
}

void Dump(const bench::PtyProgram& p, const char* what) {
  std::printf("the screen never showed %s; it showed:\n", what);
  for (int row = 0; row < p.screen.rows; ++row)
    std::printf("  |%s|\n", p.screen.Text(row, 0, p.screen.columns).c_str());
}

// Reads both programs' output until `until` on the wall clock.
void PumpUntil(bench::PtyProgram& a, bench::PtyProgram& b, double until) {
  for (;;) {
    a.Settle(0);
    b.Settle(0);
    const double left = until - bench::WallSeconds();
    if (left <= 0) return;
    usleep(useconds_t(std::min(left, 0.001) * 1e6));
  }
}

struct Side {
  double wall = 0, cpu = 0;  // over the whole scroll
  size_t bytes = 0;
};

struct ScrollResult {
  bool ran = false;
  Side ours, less;
  long menuPeakKb = 0, viewerPeakKb = 0, lessPeakKb = 0;
};

// One run: both programs open the file, then take `keys` Down keys `gapSeconds` apart; with
// `thenEnd`, End and G after it, for the memory. With `palette256`, the viewer's terminal
// says nothing of 24-bit colour.
ScrollResult Scroll(const std::string& dir, const std::string& less,
                    const std::vector<std::string>& lines, int keys, double gapSeconds,
                    bool thenEnd, bool palette256 = false) {
  ScrollResult result;
  std::vector<std::string> argv = {dir + "/veldrake"};
  if (palette256) argv.insert(argv.begin(), {"/usr/bin/env", "-u", "COLORTERM"});
  bench::PtyProgram ours(argv, dir);
  if (ours.WaitFor([&] { return ours.Shows("Press ALT+Highlighted"); }) < 0 || !ours.WaitIdle()) {
    Dump(ours, "the menu bar");
    return result;
  }
  result.menuPeakKb = ours.PeakKb();
  ours.Send(kAltH);
  if (ours.WaitFor([&] { return ours.Shows("View Documentation"); }) < 0 || !ours.WaitIdle()) {
    Dump(ours, "the Help menu");
    return result;
  }
  ours.Send("v");
  if (ours.WaitFor([&] { return ours.Shows(kStatusText) && ViewerShowsFrom(ours, lines, 1); }) < 0 ||
      !ours.WaitIdle()) {
    Dump(ours, "the viewer");
    return result;
  }
  bench::PtyProgram peer({less, "VELDRAKE.DOC"}, dir);
  if (peer.WaitFor([&] { return LessShowsFrom(peer, lines, 1); }) < 0) {
    Dump(peer, "less's first page");
    return result;
  }
  ours.Settle(0.3);
  peer.Settle(0.3);

  const size_t oursBytes = ours.bytesWritten, lessBytes = peer.bytesWritten;
  const double oursCpu = ours.CpuSeconds(), lessCpu = peer.CpuSeconds();
  const double start = bench::WallSeconds();
  for (int k = 0; k < keys; ++k) {
    PumpUntil(ours, peer, start + k * gapSeconds);
    ours.Send(kDown);
    peer.Send(kLessDown);
  }
  const int top = 1 + keys;
  const double oursShown = ours.WaitFor([&] { return ViewerShowsFrom(ours, lines, top); }, 30);
  const double lessShown = peer.WaitFor([&] { return LessShowsFrom(peer, lines, top); }, 30);
  if (oursShown < 0) {
    Dump(ours, "the viewer's last line");
    return result;
  }
  if (lessShown < 0) {
    Dump(peer, "less's last line");
    return result;
  }
  // What follows the last line (the viewer gives back its scroll region) counts too.
  ours.Settle(0.4);
  peer.Settle(0.4);
  result.ours = {oursShown - start, ours.CpuSeconds() - oursCpu, ours.bytesWritten - oursBytes};
  result.less = {lessShown - start, peer.CpuSeconds() - lessCpu, peer.bytesWritten - lessBytes};

  if (thenEnd) {
    const int last = int(std::min<size_t>(lines.size(), kViewerLineLimit));
    ours.Send("\x1bOF");
    if (ours.WaitFor([&] { return ViewerShowsFrom(ours, lines, last - kViewerRows + 1); }) < 0 ||
        !ours.WaitIdle()) {
      Dump(ours, "the viewer's end");
      return result;
    }
    peer.Send("G");
    if (peer.WaitFor([&] { return peer.Shows("(END)"); }) < 0) {
      Dump(peer, "less's end");
      return result;
    }
    peer.Settle(0.3);
    result.viewerPeakKb = ours.PeakKb();
    result.lessPeakKb = peer.PeakKb();
  }
  ours.End("\x1b\x1bx", 10);
  peer.End("q", 10);
  result.ran = true;
  return result;
}

// less's peak on a file of one line: what it takes before the file does. Its peak lands on
// one of two levels some 130 kB apart from one start to the next, as its memory happens to
// lie; the lower is what it needs: the least of five.
long LessOneLinePeakKb(const std::string& dir, const std::string& less) {
  bench::MakeFile(dir + "/ONE.TXT", "one line\n");
  long least = -1;
  for (int run = 0; run < 5; ++run) {
    bench::PtyProgram peer({less, "ONE.TXT"}, dir);
    if (peer.WaitFor([&] { return peer.Shows("one line"); }) < 0) return -1;
    peer.Settle(0.3);
    const long peak = peer.PeakKb();
    least = least < 0 ? peak : std::min(least, peak);
    peer.End("q", 10);
  }
  return least;
}

struct Row {
  std::string work;
  std::vector<ScrollResult> runs;
  bool informational = false;  // no target
};

// The median of `field` over the runs.
template <class Field>
double MedianOf(const std::vector<ScrollResult>& runs, Field field) {
  std::vector<double> values;
  for (const ScrollResult& r : runs) values.push_back(field(r));
  return bench::Median(values);
}

void Print(const Row& row, int keys, bench::Targets& targets) {
  const auto& runs = row.runs;
  const double oursBytes = MedianOf(runs, [&](auto& r) { return double(r.ours.bytes) / keys; });
  const double lessBytes = MedianOf(runs, [&](auto& r) { return double(r.less.bytes) / keys; });
  const double oursCpu = MedianOf(runs, [&](auto& r) { return r.ours.cpu / keys * 1e6; });
  const double lessCpu = MedianOf(runs, [&](auto& r) { return r.less.cpu / keys * 1e6; });
  const double oursWall = MedianOf(runs, [](auto& r) { return r.ours.wall; });
  const double lessWall = MedianOf(runs, [](auto& r) { return r.less.wall; });
  const double bytes = oursBytes / lessBytes, cpu = oursCpu / std::max(lessCpu, 1e-3);
  const bool met = bytes <= kBytesTarget && cpu <= kCpuTarget;
  std::printf("%-24s %7.1f %7.1f %8.3f | %7.1f %7.1f %8.3f | %5.2f %5.2f %5.2f  %s\n",
              row.work.c_str(), oursBytes, oursCpu, oursWall, lessBytes, lessCpu, lessWall, bytes,
              cpu, oursWall / lessWall, row.informational ? "(no target)" : met ? "met" : "MISSED");
  if (row.informational) return;
  char what[200];
  std::snprintf(what, sizeof what, "%s: %.2fx less's bytes (target %.2f), %.2fx its CPU (target %.1f)",
                row.work.c_str(), bytes, kBytesTarget, cpu, kCpuTarget);
  targets.Check(met, what);
}

}  // namespace

// Measures the VELDRAKE built beside it, or the one named. For a quick look: --keys N sends N
// keys a run (the targets are for the 1,000), --fast leaves out the keys 300 ms apart.
int main(int argc, char** argv) {
  std::string veldrake = std::string(PROGRAM_DIR) + "/veldrake";
  int keys = 1000, fastRuns = 5;
  bool slow = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keys" && i + 1 < argc) {
      keys = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--fast") {
      slow = false;
    } else {
      veldrake = arg;
    }
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string less = FindOnPath("less");
  if (less.empty()) {
    std::printf("less is not installed: nothing to compare with\n");
    return 2;
  }
  // less as it starts for anyone: no options, history or input filter of this user's.
  for (const char* name : {"LESS", "LESSOPEN", "LESSCLOSE", "LESSKEY", "LESSKEYIN"}) unsetenv(name);
  setenv("LESSHISTFILE", "-", 1);
  setenv("LC_ALL", "C.UTF-8", 1);

  const bench::TempDirectory dir("viewer_scroll");
  const std::string manual = ReadWhole(std::string(PROGRAM_DIR) + "/VELDRAKE.DOC");
  if (manual.empty()) {
    std::printf("no manual beside %s\n", veldrake.c_str());
    return 2;
  }
  std::string text;
  while (text.size() < kDocumentBytes) text += manual;
  bench::MakeFile(dir.path() + "/VELDRAKE.DOC", text);
  const std::vector<std::string> lines = LinesOf(text);
  std::error_code copied;
  std::filesystem::copy_file(veldrake, dir.path() + "/veldrake", copied);
  if (copied) {
    std::printf("cannot copy %s: %s\n", veldrake.c_str(), copied.message().c_str());
    return 2;
  }
  std::printf("the manual repeated to %.1f MB (%zu lines); VELDRAKE's viewer and %s side by side"
              " in 80 x 25 pseudo-terminals; %d Down keys a run\n",
              double(text.size()) / 1e6, lines.size(), less.c_str(), keys);

  bench::Targets targets;
  Row fast{"keys 15 ms apart", {}}, paced{"keys 300 ms apart", {}};
  Row fast256{"15 ms, 256 colours", {}, true};
  for (int run = 0; run < fastRuns; ++run) {
    ScrollResult r = Scroll(dir.path(), less, lines, keys, 0.015, true);
    if (r.ran) fast.runs.push_back(r);
    r = Scroll(dir.path(), less, lines, keys, 0.015, false, true);
    if (r.ran) fast256.runs.push_back(r);
  }
  if (slow) {
    ScrollResult r = Scroll(dir.path(), less, lines, keys, 0.3, false);
    if (r.ran) paced.runs.push_back(r);
  }
  if (int(fast.runs.size()) < fastRuns || int(fast256.runs.size()) < fastRuns ||
      (slow && paced.runs.empty())) {
    targets.Check(false, "every run showed its screens");
  }
  std::printf("\none line down, a line:   %23s | %-24s | %s\n", "VELDRAKE", "less", "ratio");
  std::printf("%-24s %7s %7s %8s | %7s %7s %8s | %5s %5s %5s\n", "", "bytes", "CPU us",
              "wall s", "bytes", "CPU us", "wall s", "bytes", "CPU", "wall");
  for (const Row* row : {&fast, &fast256, &paced})
    if (!row->runs.empty()) Print(*row, keys, targets);

  const long lessStart = LessOneLinePeakKb(dir.path(), less);
  if (!fast.runs.empty() && lessStart > 0) {
    // The program's growth is within one process, where its peaks lie alike: the median of
    // the runs. less's peak after G is the least of the runs, as its start-up peak is.
    const double menu = MedianOf(fast.runs, [](auto& r) { return double(r.menuPeakKb); });
    const double growth =
        MedianOf(fast.runs, [](auto& r) { return double(r.viewerPeakKb - r.menuPeakKb); });
    const double viewer = menu + growth;
    double peer = double(fast.runs.front().lessPeakKb);
    for (const ScrollResult& r : fast.runs) peer = std::min(peer, double(r.lessPeakKb));
    const double peerGrowth = peer - double(lessStart);
    const double ratio = growth / std::max(peerGrowth, 1.0);
    const bool met = ratio <= kMemoryTarget;
    std::printf("\nmemory after the scrolling and End (G): VELDRAKE %.0f kB, %+.0f kB above its "
                "menu bar's %.0f kB | less %.0f kB, %+.0f kB above its %ld kB on a one-line file"
                " | growth %.2fx (target %.1f)  %s\n",
                viewer, growth, menu, peer, peerGrowth, lessStart, ratio, kMemoryTarget,
                met ? "met" : "MISSED");
    targets.Check(met, "viewer memory: growth " + std::to_string(ratio) + "x less's");
  } else {
    targets.Check(false, "the memory was measured");
  }
  const int code = targets.Report();
  std::printf("%s\n", code == 0 ? "every target met" : "targets MISSED");
  return code;
}
