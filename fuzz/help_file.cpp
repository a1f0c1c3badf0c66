// The help file reader, the page builder, the search and the help window over any help file.
// The input is a term, a LF, then the file (all of it the file when it has no LF). Each part
// is checked against a plain reading written here from the rules of the format, straight from
// the bytes: the lines the reader gives, the topic a name finds, the page a topic makes, the
// topics a search finds. Then the help window walks the file by a fixed round of keys, a
// search for the term among them, and gives back every byte of memory and the screen.
#include "toolbox/help/help_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/dos/text_file.h"
#include "platform/keyboard_layout.h"
#include "toolbox/help/help_page.h"
#include "toolbox/help/help_search.h"
#include "toolbox/help/help_viewer.h"
#include "toolbox/help/string_list.h"
#include "toolbox/help/topic_scan.h"
#include "toolbox/startup.h"

namespace {

using fuzz::Check;
namespace scan = pc::scan;

constexpr char kFileName[] = "FUZZ.HLP";

// ---- The plain reading ----

// The lines of a DOS text: up to a Ctrl-Z, each ended by a CR (an LF right after it belongs to
// the line end, any other LF is a character), 255 characters kept of each; `starts` gets where
// each begins in the text.
std::vector<std::string> PlainLines(std::string_view text, std::vector<uint64_t>& starts) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    starts.push_back(at);
    const size_t cr = std::min(text.find('\r', at), text.size());
    lines.emplace_back(text.substr(at, std::min<size_t>(cr - at, 255)));
    at = cr + 1;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  }
  return text;
}

std::string NoTrailingBlanks(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') --end;
  return line.substr(0, end);
}

bool StartsUpper(const std::string& line, std::string_view prefix) {
  return Upper(line.substr(0, prefix.size())) == prefix;
}

bool Starred(const std::string& text) {
  return !text.empty() && text.front() == '*' && text.back() == '*';
}
std::string Inner(const std::string& text) {
  return text.size() > 2 ? text.substr(1, text.size() - 2) : "";
}

// A header names its topic between its asterisks, one more pair off when there are two.
bool Header(const std::string& line, std::string& name) {
  const std::string text = NoTrailingBlanks(line);
  if (!Starred(text)) return false;
  name = Inner(text);
  if (Starred(name)) name = Inner(name);
  return true;
}

// The line after the header that `name` finds (any "**...**" header for "Contents"); npos
// when none does.
size_t PlainFind(const std::vector<std::string>& lines, const std::string& name) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string topic;
    if (!Header(lines[i], topic)) continue;
    const std::string text = NoTrailingBlanks(lines[i]);
    if (Upper(topic) == Upper(name)) return i + 1;
    if (Upper(name) == "CONTENTS" && text.size() >= 2 && text.compare(0, 2, "**") == 0 &&
        text.compare(text.size() - 2, 2, "**") == 0)
      return i + 1;
  }
  return std::string::npos;
}

// Adds a text to a page, cut at each 141 (which stands for an empty line); each piece gets a
// blank at each end and keeps 255 characters.
void PlainAdd(std::vector<std::string>& page, const std::string& text) {
  const auto add = [&](std::string line) {
    if (line.empty() || line.front() != ' ') line.insert(0, 1, ' ');
    if (line.back() != ' ') line += ' ';
    page.push_back(line.substr(0, 255));
  };
  if (text.find('\x8d') == std::string::npos) return add(text);
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '\x8d') {
      add("");
      ++at;
      continue;
    }
    const size_t next = std::min(text.find('\x8d', at), text.size());
    add(text.substr(at, next - at));
    at = next;
  }
}

// The page of a topic whose body starts at line `from`, with memory to spare: every line up
// to an end line but keyword and see-also lines, then the related topics block of the
// see-also names: its title, a blank line, a hot spot a name, a blank line.
std::vector<std::string> PlainPage(const std::vector<std::string>& lines, size_t from) {
  std::vector<std::string> page, related;
  for (size_t i = from; i < lines.size() && !StartsUpper(lines[i], "*END*"); ++i) {
    const std::string& line = lines[i];
    if (StartsUpper(line, "SEE ALSO:")) {
      std::string names = line.substr(std::min<size_t>(9, line.size()));
      names.erase(0, std::min(names.find_first_not_of(' '), names.size()));
      names = NoTrailingBlanks(names);
      // Names between the bars; a bar at the end adds none.
      for (size_t at = 0; at < names.size();) {
        const size_t bar = std::min(names.find('|', at), names.size());
        related.push_back(names.substr(at, bar - at));
        at = bar + 1;
      }
    } else if (!StartsUpper(line, "KEYWORDS:")) {
      PlainAdd(page, line);
    }
  }
  if (related.empty()) return page;
  size_t widest = 0;
  for (const std::string& name : related) widest = std::max(widest, name.size());
  PlainAdd(page, "Related Topics:");
  PlainAdd(page, "");
  for (const std::string& name : related) {
    PlainAdd(page, "   [" + name + std::string(widest - name.size(), ' ') + "^" + name + "]");
  }
  PlainAdd(page, "");
  return page;
}

// The topics that hold `term`, line by line: a header starts a topic, "*END*" alone ends it;
// a header, a keyword line past its prefix and any other line of a topic are looked in, letters
// a-z compared in upper case; once found, the rest of the topic up to its end line is passed.
// Each topic found is named with where its header starts.
std::vector<kx::FoundTopic> PlainSearch(const std::vector<std::string>& lines,
                                        const std::vector<uint64_t>& starts,
                                        const std::string& term) {
  std::vector<kx::FoundTopic> found;
  if (term.empty()) return found;
  std::string topic;
  uint64_t headerAt = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string text = NoTrailingBlanks(lines[i]);
    std::string name;
    if (Upper(text) == "*END*") {
      topic.clear();
      continue;
    }
    if (Header(text, name)) {
      topic = name;
      headerAt = starts[i];
    }
    if (topic.empty()) continue;
    std::string upper = Upper(text);
    if (upper.compare(0, 9, "KEYWORDS:") == 0) upper.erase(0, 9);
    if (upper.find(term) == std::string::npos) continue;
    found.push_back({topic, headerAt});
    topic.clear();
    while (i + 1 < lines.size() && !StartsUpper(lines[i + 1], "*END*")) ++i;
    ++i;  // the end line
  }
  return found;
}

// ---- The reader under test ----

std::vector<std::string> ReaderLines() {
  dos::TextFile file;
  Check(dos::OpenText(kFileName, file) == 0, "cannot open the help file");
  std::vector<std::string> lines;
  for (std::string line; dos::ReadLine(file, line);) lines.push_back(line);
  dos::CloseText(file);
  return lines;
}

void CheckSearch(const std::vector<std::string>& lines, const std::vector<uint64_t>& starts,
                 const std::string& term) {
  dos::TextFile file;
  Check(dos::OpenText(kFileName, file) == 0, "cannot open the help file");
  const std::vector<kx::FoundTopic> found = kx::TopicsHolding(file, term);
  dos::CloseText(file);
  Check(found == PlainSearch(lines, starts, term),
        "the search finds other topics than a reading line by line");
}

void CheckPageLines(const kx::HelpPage& page) {
  for (const std::string& line : page.lines) {
    Check(!line.empty() && line.size() <= kx::kPageLineMax && line.front() == ' ',
          "a page line without its margin or too long");
    const int width = kx::HelpLineWidth(line);
    Check(width >= 0 && size_t(width) <= line.size(), "a page line wider than its characters");
  }
}

// The topic `name` finds, its page and its hot spots; with `budget`, memory runs short part of
// the way and only the rules that hold then are checked.
void CheckTopic(const std::vector<std::string>& lines, const std::string& name, uint32_t budget) {
  pc::Machine& machine = pc::TheMachine();
  const uint32_t usedBefore = machine.heapUsed, budgetBefore = machine.heapBudget;
  if (budget != 0) machine.heapBudget = machine.heapUsed + budget;
  dos::TextFile file;
  Check(dos::OpenText(kFileName, file) == 0, "cannot open the help file");
  const size_t at = PlainFind(lines, name);
  const bool found = kx::FindTopic(file, name);
  Check(found == (at != std::string::npos),
        "a topic found that a reading line by line does not find, or not found");
  {
    kx::HelpPage page;
    page.lowMemoryWarned = true;  // no box to wait on
    if (found) {
      kx::LoadPage(file, page);
      CheckPageLines(page);
      Check(kx::StringListCount(kx::RelatedTopics()) == 0,
            "see-also names left over after the page");
      Check(budget != 0 || page.lines == PlainPage(lines, at), "a page other than its topic makes");
      const uint16_t recognised = kx::PreparePageLines(page, int(name.size() % 78) + 1, 1);
      Check(recognised >= page.hotSpots.size(), "more hot spots recorded than recognised");
      for (const kx::HotSpot& spot : page.hotSpots) {
        Check(spot.line >= 1 && spot.line <= page.lines.size(), "a hot spot off the page");
        Check(spot.target.size() <= kx::kHotSpotTargetMax, "a hot spot target too long");
      }
      // Centring takes the margin of a marked line; colour codes take no room.
      for (const std::string& line : page.lines) {
        const int width = kx::HelpLineWidth(line);
        Check(width >= 0 && size_t(width) <= line.size(),
              "a prepared line wider than its characters");
      }
    }
  }
  dos::CloseText(file);
  Check(machine.heapUsed == usedBefore, "the page kept memory after it was gone");
  machine.heapBudget = budgetBefore;
}

// The help window on the topic, by a round of keys that follows hot spots, pages, asks for
// help on help, goes to the contents and back, and searches for the term (and again from the
// topic found); then Esc until everything is closed.
void WalkHelpWindow(fuzz::TestMachine& t, const std::string& topic, const std::string& term) {
  pc::HeadlessHost& host = t.host;
  const auto key = [&](uint8_t character, uint8_t scanCode) { host.Key(character, scanCode); };
  key(9, scan::Tab);
  key(13, scan::Enter);
  key(0, scan::PgDn);
  key(0, scan::End);
  key(0, scan::Right);
  key(0, scan::Down);
  key(0, scan::Up);
  key(8, scan::Backspace);
  key(0, scan::F1);  // help on help, over the page
  key(27, scan::Esc);
  key(0, scan::F2);
  key(0, scan::Tab);
  key(13, scan::Enter);
  key(0, scan::F3);
  std::string typed;
  for (char c : term) {
    if (c >= ' ' && c <= '~') typed += c;
  }
  host.Type(typed.substr(0, 60));
  key(13, scan::Enter);  // searches
  key(13, scan::Enter);  // opens the first topic found, or closes the box of none
  key(0, scan::PgDn);
  key(0, scan::F3);  // no search within a search: a box says so
  key(13, scan::Enter);
  for (int i = 0; i < 12; ++i) key(27, scan::Esc);
  pc::Machine& machine = t.machine();
  const uint32_t usedBefore = machine.heapUsed;
  const auto screenBefore = machine.video;
  try {
    kx::ShowHelp(kFileName, topic);
  } catch (const pc::ScriptExhausted&) {
    fuzz::Fail("the help window waited for more keys than closing it takes");
  }
  Check(!kx::SearchInProgress, "a search left running");
  Check(machine.heapUsed == usedBefore, "the help window kept memory after it closed");
  Check(machine.video == screenBefore, "the help window left the screen changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t lf = input.find('\n');
  const std::string term(lf == std::string_view::npos ? std::string_view() : input.substr(0, lf));
  const std::string_view text = lf == std::string_view::npos ? input : input.substr(lf + 1);
  fuzz::Scratch scratch;
  scratch.Write("fuzz.hlp", text);
  fuzz::TestMachine t;
  t.host.caps.mouse = true;
  t.host.stallLimitTicks = 200;
  t.Start();
  kx::StartToolbox();

  std::vector<uint64_t> starts;
  const std::vector<std::string> lines = PlainLines(text, starts);
  Check(ReaderLines() == lines, "the reader gives other lines than the text holds");

  // The term as typed (no control bytes), and a piece of the file that it surely holds.
  std::string typedTerm;
  for (char c : term) {
    if (uint8_t(c) >= ' ') typedTerm += c;
  }
  const size_t from = text.empty() ? 0 : (text.size() * 7 / 13);
  std::string piece;
  for (char c : text.substr(from, typedTerm.size() % 8 + 1)) {
    if (uint8_t(c) >= ' ') piece += c;
  }
  for (const std::string& sought : {typedTerm, piece}) CheckSearch(lines, starts, Upper(sought));

  const uint32_t shortBudget = kx::kPageReadReserve + uint32_t(size * 37 % 6000);
  for (const std::string& name : {typedTerm, std::string("Contents")}) {
    CheckTopic(lines, name, 0);
    CheckTopic(lines, name, shortBudget);
  }
  WalkHelpWindow(t, typedTerm, typedTerm);
  return 0;
}
