// The help on a 10 MB help file of 20,000 topics whose contents topic is the last, as the user
// meets it: the built VELDRAKE runs in an 80 x 25 pseudo-terminal in a program directory of
// its own with that file as its VELDRAKE.HLP, and grep, started by this program itself, does
// the same work on the same file.
//  - F1 at the menu bar, until the contents topic shows, against a whole `grep -n -m1 -F` of
//    that topic's header line (which it too finds at the end of the file).
//  - The help search from that window: F3, the term typed into the form, F10, until the result
//    list (or the box saying there is none) shows, against a whole `grep -i -c` of the term.
//    grep counts every line that holds the term; the search stops at a topic's first one.
//  - The memory each takes: the program's peak resident size after it, above its own peak at
//    the menu bar, beside grep's whole peak.
// Each search runs in a program of its own (after its F1), so that none inherits the memory of
// another. Wall time from the keys to the screen showing the end; CPU time (user and system)
// from the kernel: the program's until it waits again, grep's whole. Medians of five runs.
// Targets: F1 and every search at most as long as grep, in wall and in CPU time; F1 at most
// 1 MB above the menu bar, so that the file is never held whole, and a search at most that
// and the heap cost of its result list's lines. Every row runs; the exit code says whether
// all were met.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_host.h"
#include "bench/pty_program.h"
#include "toolbox/forms/pick_list.h"

namespace {

constexpr int kTopics = 20000;
constexpr int kRuns = 5;
constexpr double kTimeTarget = 1.0;
constexpr long kMemoryTargetKb = 1024;
const char* const kTerms[] = {"xylophone", "landscape", "topic 1999", "qzqzqzqzqz",
                              "topic",     "the",       "send reset"};
constexpr size_t kTermCount = std::size(kTerms);

constexpr char kF1[] = "\x1bOP", kF3[] = "\x1bOR", kF10[] = "\x1b[21~", kEsc[] = "\x1b",
               kAltX[] = "\x1bx";
constexpr char kContentsHeader[] = "**Contents**";
constexpr char kContentsText[] = "Every topic of this help file";

// About 10 MB: topics of some 500 bytes, with headers, keyword and see-also lines, hot spots
// and colour codes; "xylophone" in one topic in two thousand; the contents topic last.
size_t MakeHelpFile(const std::string& path) {
  const char* const words[] = {"printer", "code", "escape", "font", "bold", "italic", "the",
                               "definition", "file", "form", "field", "landscape", "portrait",
                               "pitch", "reset", "send", "{F14}value{N00}", "line", "page"};
  std::mt19937 rng(20000);
  std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
  std::string text;
  for (int t = 1; t <= kTopics; ++t) {
    const std::string name = "Topic " + std::to_string(t);
    text += "*" + name + "*\r\n";
    for (int line = 0; line < 7; ++line) {
      std::string body;
      while (body.size() < 60) body += std::string(words[pick(rng)]) + " ";
      if (line == 3) body += "[see next^Topic " + std::to_string(t + 1) + "]";
      if (line == 5 && t % 2000 == 0) body += " Xylophone";
      text += body + "\r\n";
    }
    text += "KEYWORDS: help topic " + std::to_string(t) + "\r\n";
    text += "SEE ALSO: Contents|Topic " + std::to_string(t + 1) + "\r\n";
    text += "*END*\r\n";
  }
  text += std::string(kContentsHeader) + "\r\n" + kContentsText + ", first to last:\r\n" +
          "[The first topic^Topic 1]\r\n*END*\r\n";
  bench::MakeFile(path, text);
  return text.size();
}

// One program run: F1, then one search. `matches` is what the result list says it holds, 0
// for the box saying there is none.
struct Session {
  bench::Cost f1, search;
  long matches = -1;
  long menuPeakKb = 0, helpPeakKb = 0, searchPeakKb = 0;
  int exitCode = -1;
};

bool HelpShows(const bench::PtyProgram& p) {
  return p.Shows(" Contents ") && p.Shows(kContentsText) && p.Shows("Press ESC When Done") &&
         !p.Shows("Help Search Results") && !p.Shows("Search The Help");
}

// The number of topics the result list says it holds; 0 for the box saying there are none.
long MatchesShown(const bench::PtyProgram& p) {
  for (int row = 0; row < p.screen.rows; ++row) {
    const std::string line = p.screen.Text(row, 0, p.screen.columns);
    if (line.find("(1 match)") != std::string::npos) return 1;
    const size_t at = line.find("help topic (");
    if (at == std::string::npos) continue;
    std::string digits;
    for (size_t i = at + 12; i < line.size() && line[i] != ' '; ++i)
      if (line[i] != ',') digits += line[i];
    return std::atol(digits.c_str());
  }
  return p.Shows("No matches found!") ? 0 : -1;
}

// The result list is drawn when the frame's footer, below it, is; the empty result's box
// when its footer is.
bool ResultShows(const bench::PtyProgram& p) {
  const bool list = (p.Shows("matches) or press escape") || p.Shows("(1 match)")) &&
                    p.Shows("Make a Selection or Press Escape to Abort");
  return list || (p.Shows("No matches found!") && p.Shows("Press Any Key"));
}

bool FormShows(const bench::PtyProgram& p) {
  return p.Shows("Search The Help") && p.Shows("Enter search keyword or phrase");
}

// Says which screen never came, and what showed instead.
bool NeverShown(const bench::PtyProgram& p, const std::string& what) {
  std::printf("the screen never showed %s; it showed:\n", what.c_str());
  for (int row = 0; row < p.screen.rows; ++row)
    std::printf("  |%s|\n", p.screen.Text(row, 0, p.screen.columns).c_str());
  return false;
}

// Every key is sent once the program waits for it: none is dropped by a box that empties the
// keyboard, none typed ahead. A piece of work is timed from its keys to the screen showing its
// end; its CPU time is the program's until it waits again.
bool RunSession(const std::string& dir, const std::string& term, Session& s) {
  bench::PtyProgram p({dir + "/veldrake"}, dir);
  if (p.WaitFor([&] { return p.Shows("Press ALT+Highlighted"); }) < 0 || !p.WaitIdle())
    return NeverShown(p, "the menu bar");
  s.menuPeakKb = p.PeakKb();

  double cpu = p.CpuSeconds(), start = bench::WallSeconds();
  p.Send(kF1);
  const double shown = p.WaitFor([&] { return HelpShows(p); });
  if (shown < 0 || !p.WaitIdle()) return NeverShown(p, "the contents topic");
  s.f1 = {shown - start, p.idleCpu - cpu};
  s.helpPeakKb = p.PeakKb();

  cpu = p.CpuSeconds();
  start = bench::WallSeconds();
  p.Send(kF3);
  const double form = p.WaitFor([&] { return FormShows(p); });
  if (form < 0 || !p.WaitIdle()) return NeverShown(p, "the search form");
  const double typed = bench::WallSeconds();
  p.Send(term + kF10);
  const double result = p.WaitFor([&] { return ResultShows(p); });
  if (result < 0 || !p.WaitIdle()) return NeverShown(p, "the result of searching for " + term);
  // The form waiting for the keys is the user's time: it is not counted.
  s.search = {(form - start) + (result - typed), p.idleCpu - cpu};
  s.matches = MatchesShown(p);
  s.searchPeakKb = p.PeakKb();

  // Out of the list (or the box), back to the help window, out of it, and Alt+X.
  p.Send(s.matches > 0 ? kEsc : " ");
  if (p.WaitFor([&] { return HelpShows(p); }) < 0 || !p.WaitIdle())
    return NeverShown(p, "the help window again");
  p.Send(kEsc);
  if (p.WaitFor([&] { return !p.Shows(kContentsText); }) < 0 || !p.WaitIdle())
    return NeverShown(p, "the menu bar after the help");
  s.exitCode = p.End(kAltX);
  return true;
}

// grep, started directly (no shell in its times), in the byte-wise locale main() sets.
bench::ChildRun Grep(const std::vector<std::string>& argv, long& count) {
  const bench::ChildRun run = bench::RunChild(argv, "", true);
  if (run.code > 1 || std::sscanf(run.output.c_str(), "%ld", &count) != 1) {
    std::printf("%s failed\n", argv[0].c_str());
    std::exit(2);
  }
  return run;
}

struct Row {
  std::string work, peer, note;
  std::vector<bench::Cost> ours, theirs;
  std::vector<double> growthKb;  // the program's peak above the menu bar's
  long peerPeakKb = -1;
  long memoryTargetKb = kMemoryTargetKb;
};

void PrintTimes(const Row& r, bench::Targets& targets) {
  const bench::Cost o = bench::Median(r.ours), t = bench::Median(r.theirs);
  const double wall = o.wall / t.wall, cpu = o.cpu / std::max(t.cpu, 1e-6);
  const bool met = wall <= kTimeTarget && cpu <= kTimeTarget;
  std::printf("%-26s %8.2f %8.2f | %-15s %8.2f %8.2f | %5.2f %5.2f  %s\n", r.work.c_str(),
              o.wall * 1e3, o.cpu * 1e3, r.peer.c_str(), t.wall * 1e3, t.cpu * 1e3, wall, cpu,
              met ? "met" : "MISSED");
  if (!r.note.empty()) std::printf("  %s\n", r.note.c_str());
  char what[200];
  std::snprintf(what, sizeof what, "%s: %.2f wall, %.2f CPU of %s (target %.1f)", r.work.c_str(),
                wall, cpu, r.peer.c_str(), kTimeTarget);
  targets.Check(met, what);
}

void PrintMemory(const Row& r, bench::Targets& targets) {
  const long growth = long(bench::Median(r.growthKb));
  const bool met = growth <= r.memoryTargetKb;
  std::printf("%-26s %+9ld kB (target %+6ld) | %-15s %6ld kB  %s\n", r.work.c_str(), growth,
              r.memoryTargetKb, r.peer.c_str(), r.peerPeakKb, met ? "met" : "MISSED");
  targets.Check(met, r.work + ": " + std::to_string(growth) + " kB above the menu bar's peak (target " +
                         std::to_string(r.memoryTargetKb) + ")");
}

}  // namespace

// Measures the VELDRAKE that was built beside it, or the one named (another build of it, to
// compare with).
int main(int argc, char** argv) {
  const std::string veldrake = argc > 1 ? argv[1] : std::string(PROGRAM_DIR) + "/veldrake";
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("LC_ALL", "C", 1);  // grep folds case byte by byte, as the search does
  const bench::TempDirectory dir("help_bench");
  const std::string helpPath = dir.path() + "/VELDRAKE.HLP";
  const size_t bytes = MakeHelpFile(helpPath);
  std::error_code copied;
  std::filesystem::copy_file(veldrake, dir.path() + "/veldrake", copied);
  if (copied) {
    std::printf("cannot copy %s: %s\n", veldrake.c_str(), copied.message().c_str());
    return 2;
  }
  std::printf("help file: %.1f MB, %d topics, the contents topic last; VELDRAKE in an 80 x 25 "
              "pseudo-terminal; medians of %d runs\n",
              double(bytes) / 1e6, kTopics + 1, kRuns);
  {
    const std::string empty = dir.path() + "/EMPTY.HLP";
    bench::MakeFile(empty);
    std::vector<bench::Cost> runs;
    long none = 0;
    for (int run = 0; run < kRuns; ++run) runs.push_back(Grep({"grep", "-i", "-c", "x", empty}, none));
    const bench::Cost start = bench::Median(runs);
    std::printf("(grep's own start-up, on an empty file: %.2f ms wall, %.2f ms CPU)\n\n",
                start.wall * 1e3, start.cpu * 1e3);
  }

  const std::vector<std::string> first = {"grep", "-n", "-m1", "-F", kContentsHeader, helpPath};
  Row f1{"F1: the contents topic", "grep -n -m1 -F", "", {}, {}, {}, bench::PeakKbOf(first)};
  std::vector<Row> searches;
  std::vector<long> matches(kTermCount, -1), lines(kTermCount, 0);
  for (const char* term : kTerms) {
    searches.push_back({std::string("search \"") + term + "\"", "grep -i -c", "", {}, {}, {},
                        bench::PeakKbOf({"grep", "-i", "-c", term, helpPath})});
  }
  bench::Targets targets;
  int failed = 0, badExits = 0;
  for (int run = 0; run < kRuns; ++run) {
    for (size_t i = 0; i < kTermCount; ++i) {
      Session s;
      if (!RunSession(dir.path(), kTerms[i], s)) {
        ++failed;
        continue;
      }
      if (s.exitCode != 0) ++badExits;
      f1.ours.push_back(s.f1);
      f1.growthKb.push_back(double(s.helpPeakKb - s.menuPeakKb));
      searches[i].ours.push_back(s.search);
      searches[i].growthKb.push_back(double(s.searchPeakKb - s.menuPeakKb));
      matches[i] = s.matches;
      long line = 0;
      f1.theirs.push_back(Grep(first, line));
      searches[i].theirs.push_back(Grep({"grep", "-i", "-c", kTerms[i], helpPath}, lines[i]));
    }
  }
  if (failed > 0) {
    std::printf("%d program runs never showed a screen they waited for\n", failed);
    targets.Check(false, "every run showed its screens");
  }
  if (badExits > 0) {
    std::printf("%d runs of VELDRAKE did not end with exit code 0 after Alt+X\n", badExits);
    targets.Check(false, "VELDRAKE ended cleanly");
  }

  std::printf("%-26s %8s %8s | %-15s %8s %8s | %5s %5s\n", "time (ms)", "wall", "CPU", "peer",
              "wall", "CPU", "wall", "CPU");
  if (!f1.ours.empty()) PrintTimes(f1, targets);
  for (size_t i = 0; i < kTermCount; ++i) {
    Row& r = searches[i];
    if (r.ours.empty()) continue;
    r.note = (matches[i] > 0 ? std::to_string(matches[i]) + " topics listed" : std::string("none found")) +
             "; grep counted " + std::to_string(lines[i]) +
             " lines (it reads every line, the search skips the rest of a topic at its first hit)";
    // The list's lines are the answer, not the file: each may take what the heap is charged
    // for a line of a pick list.
    r.memoryTargetKb = kMemoryTargetKb + long(std::max(matches[i], 0L) * long(kx::kPickItemBytes) / 1024);
    PrintTimes(r, targets);
  }
  std::printf("\n%-26s %23s | %-15s %9s\n", "memory", "peak above the menu bar's", "peer",
              "its peak");
  if (!f1.ours.empty()) PrintMemory(f1, targets);
  for (const Row& r : searches)
    if (!r.ours.empty()) PrintMemory(r, targets);
  const int code = targets.Report();
  std::printf("%s\n", code == 0 ? "every target met" : "targets MISSED");
  return code;
}
