// The help search over a 10 MB help file of 20,000 topics, against `grep -i -c` of the same
// term on the same file (byte-wise case folding, as the search does: LC_ALL=C). Both read the
// whole file and look for the term in every line, in wall and CPU time, best of five runs; a
// rare term is searched in full, a common one lets the search skip the rest of each topic.
// Target: at most 1.5 times grep for every term.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "toolbox/console/strings.h"
#include "toolbox/help/topic_scan.h"
#include "bench/bench_clock.h"
#include "bench/bench_host.h"

namespace {

constexpr int kTopics = 20000;
constexpr int kRuns = 5;
constexpr double kTarget = 1.5;

// About 10 MB: topics of some 500 bytes, with headers, keyword and see-also lines, hot spots
// and colour codes; "xylophone" in one topic in two thousand.
std::string MakeHelpFile(const std::string& path) {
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
  bench::MakeFile(path, text);
  return text;
}

bench::Best TimeSearch(const std::string& dosPath, const std::string& term, size_t& found) {
  return bench::BestOf(kRuns, [&] {
    dos::TextFile file;
    if (dos::OpenText(dosPath, file) != dos::Ok) {
      std::printf("cannot open %s\n", dosPath.c_str());
      std::exit(1);
    }
    found = kx::TopicsHolding(file, kx::UpperCase(term)).size();
    dos::CloseText(file);
  });
}

// grep itself, started directly (no shell in its times), with the byte-wise locale that
// main() sets for every child.
bench::Best TimeGrep(const std::string& path, const std::string& term, long& count) {
  bench::Best best;
  for (int run = 0; run < kRuns; ++run) {
    const bench::ChildRun grep = bench::RunChild({"grep", "-i", "-c", term, path}, "", true);
    if (grep.code > 1 || std::sscanf(grep.output.c_str(), "%ld", &count) != 1) {
      std::printf("grep failed\n");
      std::exit(1);
    }
    best.Keep(grep);
  }
  return best;
}

}  // namespace

int main() {
  setenv("LC_ALL", "C", 1);
  pc::HeadlessHost host;
  pc::Machine machine(host);
  pc::InstallMachine(&machine);
  const bench::TempDirectory dir("help_search");
  const std::string path = dir.path() + "/BENCH.HLP";
  const std::string text = MakeHelpFile(path);
  const std::string dosPath = dos::HostPathToDos(path);
  std::printf("help file: %.1f MB, %d topics\n", double(text.size()) / 1e6, kTopics);

  // grep's times include starting a process: shown here so that the margin can be judged.
  {
    const std::string empty = dir.path() + "/EMPTY.HLP";
    bench::MakeFile(empty);
    long none = 0;
    const bench::Best start = TimeGrep(empty, "x", none);
    std::printf("grep -i -c on an empty file (its start-up): %.1f ms wall, %.1f ms CPU\n",
                start.wall * 1e3, start.cpu * 1e3);
  }
  bool ok = true;
  for (const char* term : {"xylophone", "landscape", "topic 1999", "qzqzqzqzqz", "topic", "the", "send reset"}) {
    size_t found = 0;
    long lines = 0;
    const bench::Best search = TimeSearch(dosPath, term, found);
    const bench::Best grep = TimeGrep(path, term, lines);
    const double ratio = search.wall / grep.wall;
    const double cpuRatio = search.cpu / std::max(grep.cpu, 1e-6);
    std::printf("%-12s search %7.1f ms wall %7.1f ms CPU (%zu topics) | grep -i -c %7.1f ms wall "
                "%7.1f ms CPU (%ld lines) | ratio %.2f wall, %.2f CPU%s\n",
                term, search.wall * 1e3, search.cpu * 1e3, found, grep.wall * 1e3,
                grep.cpu * 1e3, lines, ratio, cpuRatio, ratio > kTarget ? "  OVER TARGET" : "");
    if (ratio > kTarget) ok = false;
  }
  pc::InstallMachine(nullptr);
  std::printf("%s: help search at most %.1f times grep -i -c\n", ok ? "met" : "MISSED", kTarget);
  return ok ? 0 : 1;
}
