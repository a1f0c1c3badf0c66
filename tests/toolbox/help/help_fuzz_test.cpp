// Help files made of random pieces of the help syntax and random bytes, from fixed seeds:
// finding, loading and preparing pages never reads or writes outside a line, keeps every page
// line within 255 characters with its margins, records only hot spots that lie on the page,
// and gives back every byte of memory it accounted.
#include <sys/types.h>
#include <unistd.h>

#include <random>

#include "toolbox/console/strings.h"
#include "toolbox/help/help_file.h"
#include "toolbox/help/help_page.h"
#include "toolbox/help/help_search.h"
#include "toolbox/help/topic_scan.h"
#include "toolbox/help/help_viewer.h"
#include "tests/toolbox/help/help_fixture.h"

namespace {

using help_test::DosText;
using help_test::HelpTest;
using help_test::NamesOf;

const char* const kPieces[] = {
    "[", "]", "^", "{", "}", "{F14}", "{B01}", "{N00}", "{X9}", "{F1", "*", "**", "*END*",
    "KEYWORDS:", "SEE ALSO:", "|", " ", "  ", "\x8D", "\x8E", "\r", "\n", "\r\n",
    "Topic", "Contents", "a", "[go^Topic]", "[x^", "^y]", "\0", "\xFF",
};

std::string RandomHelpText(std::mt19937& rng, size_t pieces) {
  std::string text;
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> byte(0, 255), coin(0, 9);
  for (size_t i = 0; i < pieces; ++i) {
    switch (coin(rng)) {
      case 0: text += char(byte(rng)); break;
      case 1: text += "\r\n*" + std::string(kPieces[pick(rng)]) + "*\r\n"; break;
      case 2: text += std::string(size_t(byte(rng)) * 2, 'w'); break;  // lines past 255
      default: text += kPieces[pick(rng)]; break;
    }
  }
  return text;
}

class HelpFuzz : public HelpTest {
 protected:
  void CheckPage(const kx::HelpPage& page) {
    for (const std::string& line : page.lines) {
      ASSERT_LE(line.size(), kx::kPageLineMax);
      ASSERT_FALSE(line.empty());
      ASSERT_EQ(line.front(), ' ');
      const int width = kx::HelpLineWidth(line);
      ASSERT_GE(width, 0);
      ASSERT_LE(size_t(width), line.size());
    }
  }
};

TEST_F(HelpFuzz, RandomFilesGiveSoundPages) {
  pc::Machine& machine = Start();
  const uint32_t budget = machine.heapBudget;
  std::mt19937 rng(8140);
  const char* const requests[] = {"Topic", "Contents", "", "END", "a", "*", "x", "go"};
  size_t pagesWithSpots = 0;  // the rounds must reach what they test
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Write("fuzz.hlp", RandomHelpText(rng, std::uniform_int_distribution<size_t>(0, 400)(rng)));
    const uint32_t usedBefore = machine.heapUsed;
    // Now and then a budget that runs out part of the way through the page.
    if (round % 4 == 3)
      machine.heapBudget = machine.heapUsed + kx::kPageLineReserve +
                           std::uniform_int_distribution<uint32_t>(0, 4000)(rng);
    for (const char* request : requests) {
      Open("FUZZ.HLP");
      kx::HelpPage page;
      page.lowMemoryWarned = true;  // no box to wait on
      if (!kx::FindTopic(file, request)) continue;
      kx::LoadPage(file, page);
      CheckPage(page);
      EXPECT_EQ(kx::StringListCount(kx::RelatedTopics()), 0);
      const int width = std::uniform_int_distribution<int>(1, 78)(rng);
      const uint16_t recognised = kx::PreparePageLines(page, width, 1);
      ASSERT_GE(recognised, page.hotSpots.size());
      for (const kx::HotSpot& spot : page.hotSpots) {
        ASSERT_GE(spot.line, 1);
        ASSERT_LE(spot.line, page.lines.size());
        ASSERT_LE(spot.target.size(), kx::kHotSpotTargetMax);
      }
      for (const std::string& line : page.lines) ASSERT_LE(kx::HelpLineWidth(line), int(line.size()));
      pagesWithSpots += page.hotSpots.empty() ? 0 : 1;
    }
    EXPECT_EQ(machine.heapUsed, usedBefore);
    machine.heapBudget = budget;
  }
  EXPECT_GT(pagesWithSpots, 50u);
}

TEST_F(HelpFuzz, AHundredMegabyteLineIsReadAsItsFirst255Characters) {
  Start();
  Write("big.hlp", DosText({"*Big*", "before"}));
  {
    // A hole of 100 MB of zero bytes: one line, with the rest of the topic after it.
    const std::string tail = "\r\nafter\r\n*END*\r\n*Next*\r\nnext\r\n*END*\r\n";
    FILE* f = fopen(HostPath("big.hlp").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, off_t(100) << 20, SEEK_SET), 0);
    ASSERT_EQ(fwrite(tail.data(), 1, tail.size(), f), tail.size());
    fclose(f);
  }
  Open("BIG.HLP");
  ASSERT_TRUE(kx::FindTopic(file, "Big"));
  kx::HelpPage page;
  kx::LoadPage(file, page);
  ASSERT_EQ(page.lines.size(), 3u);
  EXPECT_EQ(page.lines[0], " before ");
  EXPECT_EQ(page.lines[1].size(), 255u);
  EXPECT_EQ(page.lines[2], " after ");
  Open("BIG.HLP");
  EXPECT_TRUE(kx::FindTopic(file, "Next"));
}

TEST_F(HelpFuzz, AFileThatShrinksWhileReadEndsWhereItEnds) {
  Start();
  // Lines for several of the reader's blocks: the cut falls well before those read ahead.
  const size_t count = 3 * dos::kTextBlockBytes / 20;
  std::vector<std::string> lines = {"*First*"};
  for (size_t i = 0; i < count; ++i) lines.push_back("line " + std::to_string(i) + " of the first topic");
  lines.push_back("*END*");
  lines.push_back("*Second*");
  lines.push_back("second");
  lines.push_back("*END*");
  Write("shrink.hlp", DosText(lines));
  Open("SHRINK.HLP");
  ASSERT_TRUE(kx::FindTopic(file, "First"));
  ASSERT_EQ(truncate(HostPath("shrink.hlp").c_str(), 100), 0);
  kx::HelpPage page;
  kx::LoadPage(file, page);
  // What was read ahead before the cut is shown; the page ends with the file.
  ASSERT_FALSE(page.lines.empty());
  EXPECT_LT(page.lines.size(), count);
  EXPECT_EQ(page.lines.front(), " line 0 of the first topic ");
  Open("SHRINK.HLP");
  EXPECT_FALSE(kx::FindTopic(file, "Second"));
}

// The topic looked for line by line, every line read and tested: whether it is found, and
// the line that follows its header ("(end)" at the end of the file).
std::string ReferenceFind(const std::string& dosName, const std::string& name) {
  dos::TextFile file;
  if (dos::OpenText(dosName, file) != 0) return "(no file)";
  std::string line, result = "(missing)";
  while (dos::ReadLine(file, line)) {
    if (!kx::IsTopicHeader(line)) continue;
    if (kx::UpperCase(kx::TopicNameOf(line)) == kx::UpperCase(name) ||
        (kx::UpperCase(name) == "CONTENTS" && kx::IsContentsHeader(line))) {
      result = dos::ReadLine(file, line) ? line : "(end)";
      break;
    }
  }
  dos::CloseText(file);
  return result;
}

TEST_F(HelpFuzz, FindingATopicFindsWhatReadingEveryLineFinds) {
  Start();
  std::mt19937 rng(8417);
  const char* const requests[] = {"Topic", "Contents", "", "END", "a", "*", "go", "W",
                                  "Topic*", " ", "contents"};
  const auto found = [&](const char* request) {
    Open("FIND.HLP");
    if (!kx::FindTopic(file, request)) return std::string("(missing)");
    std::string line;
    return dos::ReadLine(file, line) ? line : std::string("(end)");
  };
  size_t hits = 0, bigFiles = 0;  // the rounds must reach what they test
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Now and then a file of several of the reader's blocks.
    const size_t pieces = round % 20 == 3 ? 60000 : std::uniform_int_distribution<size_t>(0, 500)(rng);
    const std::string text = RandomHelpText(rng, pieces);
    bigFiles += text.size() > 2 * dos::kTextBlockBytes ? 1 : 0;
    Write("find.hlp", text);
    for (const char* request : requests) {
      const std::string expected = ReferenceFind("FIND.HLP", request);
      EXPECT_EQ(found(request), expected) << "request «" << request << "»";
      hits += expected != "(missing)" ? 1 : 0;
    }
  }
  EXPECT_GT(hits, 500u);
  EXPECT_GE(bigFiles, 5u);
}

TEST_F(HelpFuzz, AHeaderAcrossTheReadersBlocksIsFound) {
  Start();
  // The header's line end before it, its asterisks and its own line end on every place
  // around the end of the first block.
  for (size_t at = dos::kTextBlockBytes - 12; at <= dos::kTextBlockBytes + 2; ++at) {
    for (const char* end : {"\r", "\r\n"}) {
      SCOPED_TRACE("header at " + std::to_string(at) + (end[1] ? ", CR LF" : ", CR"));
      std::string text = "*Filler*\r\n";
      while (text.size() + 100 < at) text += std::string(60, 'y') + "*not a header*\r\n";
      text += std::string(at - text.size(), 'y') + end + "*Target*" + end + "target body" + end;
      Write("edge.hlp", text);
      Open("EDGE.HLP");
      ASSERT_TRUE(kx::FindTopic(file, "target"));
      std::string line;
      ASSERT_TRUE(dos::ReadLine(file, line));
      EXPECT_EQ(line, "target body");
    }
  }
}

// Where each line the reader gives starts in the file's bytes: at the start, and after each
// CR (and the LF right after it), up to a Ctrl-Z.
std::vector<uint64_t> LineStarts(const std::string& bytes) {
  std::vector<uint64_t> starts = {0};
  const size_t end = std::min(bytes.find('\x1A'), bytes.size());
  for (size_t i = 0; i < end; ++i) {
    if (bytes[i] != '\r') continue;
    if (i + 1 < end && bytes[i + 1] == '\n') ++i;
    starts.push_back(i + 1);
  }
  return starts;
}


// The search read line by line, step by step as the help format describes it; each topic
// found with where its header line starts in `bytes`, the file's content.
std::vector<kx::FoundTopic> ReferenceSearch(const std::string& dosName, const std::string& bytes,
                                            const std::string& term) {
  dos::TextFile file;
  std::vector<kx::FoundTopic> found;
  if (dos::OpenText(dosName, file) != 0 || term.empty()) return found;
  const std::vector<uint64_t> starts = LineStarts(bytes);
  size_t lineNo = 0;  // of the line read next
  uint64_t headerAt = 0;
  const auto readLine = [&](std::string& into) {
    if (!dos::ReadLine(file, into)) return false;
    ++lineNo;
    return true;
  };
  std::string line, topic;
  const auto starred = [](const std::string& t) { return !t.empty() && t.front() == '*' && t.back() == '*'; };
  const auto inner = [](const std::string& t) { return t.size() > 2 ? t.substr(1, t.size() - 2) : std::string(); };
  while (readLine(line)) {
    line = kx::TrimTrailingBlanks(line);
    if (starred(line) && kx::UpperCase(line) != "*END*") {
      topic = inner(line);
      if (starred(topic)) topic = inner(topic);
      headerAt = starts.at(lineNo - 1);
    }
    if (starred(line) && kx::UpperCase(line) == "*END*") topic.clear();
    if (topic.empty()) continue;
    std::string upper = kx::UpperCase(line);
    if (upper.rfind("KEYWORDS:", 0) == 0) upper.erase(0, 9);
    if (upper.find(term) == std::string::npos) continue;
    found.push_back({topic, headerAt});
    while (readLine(line) && !kx::IsEndLine(line)) {
    }
    topic.clear();
  }
  dos::CloseText(file);
  return found;
}

TEST_F(HelpFuzz, TheSearchFindsWhatALineByLineReadingFinds) {
  Start();
  std::mt19937 rng(8303);
  const char* const terms[] = {"TOPIC", "A", "*", "END", "KEYWORDS:", "WORDS: A", "[GO^", "{F14}",
                               " ", "  ", "WW", "W A", "CONTENTS", "\x8D", "^", "T", "OPIC*",
                               "\xFF", "ALSO:", "TOPIC ", "AA A"};
  size_t topicsFound = 0, bigFiles = 0;  // the rounds must reach what they test
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Now and then a file of a few megabytes, so that lines fall across the blocks read.
    const size_t pieces = round % 50 == 7 ? 300000 : std::uniform_int_distribution<size_t>(0, 600)(rng);
    const std::string text = RandomHelpText(rng, pieces);
    bigFiles += text.size() > (2u << 20) ? 1 : 0;
    Write("fuzz.hlp", text);
    for (const char* term : terms) {
      Open("FUZZ.HLP");
      const auto found = kx::TopicsHolding(file, term);
      ASSERT_EQ(found, ReferenceSearch("FUZZ.HLP", text, term)) << "term «" << term << "»";
      topicsFound += found.size();
    }
  }
  EXPECT_GT(topicsFound, 5000u);
  EXPECT_GE(bigFiles, 5u);
}

TEST_F(HelpFuzz, TheViewerWalksRandomFilesWithRandomKeysAndGivesEverythingBack) {
  host.caps.mouse = true;
  pc::Machine& machine = Start();
  std::mt19937 rng(8202);
  const std::pair<uint8_t, uint8_t> keys[] = {
      {9, pc::scan::Tab},   {0, pc::scan::Tab},  {13, pc::scan::Enter}, {8, pc::scan::Backspace},
      {0, pc::scan::Down},  {0, pc::scan::Up},   {0, pc::scan::PgDn},   {0, pc::scan::PgUp},
      {0, pc::scan::Home},  {0, pc::scan::End},  {0, pc::scan::Left},   {0, pc::scan::Right},
      {0, pc::scan::F2},    {0, pc::scan::F1},   {0, pc::scan::F3},     {'a', 0x1E},
      {0, pc::scan::F10},   {27, pc::scan::Esc}};
  const std::array<uint8_t, pc::kVideoBytes> blank = machine.video;
  int windows = 0;  // rounds where the help took more than a key or two
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A topic to open, with random text in it and after it.
    Write("fuzz.hlp", (round % 2 ? "**Contents**\r\n" : "*Topic*\r\n") +
                          RandomHelpText(rng, std::uniform_int_distribution<size_t>(0, 500)(rng)) +
                          "\r\n*a*\r\n[x^Topic] [y^Contents]\r\n");
    // Some rounds are short of memory part of the way.
    const uint32_t budget = machine.heapBudget;
    if (round % 5 == 4)
      machine.heapBudget = machine.heapUsed + 17000 +
                           std::uniform_int_distribution<uint32_t>(0, 12000)(rng);
    const uint32_t usedBefore = machine.heapUsed;
    for (int k = 0; k < 40; ++k) {
      if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) {
        Click(std::uniform_int_distribution<int>(1, 80)(rng),
              std::uniform_int_distribution<int>(1, 25)(rng));
      } else {
        const auto key = keys[std::uniform_int_distribution<size_t>(0, std::size(keys) - 1)(rng)];
        Key(key.first, key.second);
      }
    }
    for (int k = 0; k < 12; ++k) Esc();  // out of whatever is open
    const char* const topics[] = {"Topic", "Contents", "", "a", "END"};
    try {
      kx::ShowHelp("fuzz.hlp", topics[round % std::size(topics)]);
    } catch (const pc::ScriptExhausted& e) {
      FAIL() << "the help waited for more than the script gave: " << e.what();
    }
    EXPECT_FALSE(kx::SearchInProgress);
    EXPECT_EQ(machine.heapUsed, usedBefore) << "every record was given back";
    EXPECT_EQ(machine.video, blank) << "the screen is as it was";
    machine.heapBudget = budget;
    windows += host.atAction.size() > 2 ? 1 : 0;
    // What is left of the script is not for the next round.
    host.atAction.clear();
    while (!host.ScriptDone()) {
      machine.FlushKeys();
      machine.ReleaseTimeSlice("the rest of the script");
      machine.FlushKeys();
    }
  }
  EXPECT_GT(windows, 75);
}

TEST_F(HelpFuzz, LinesAcrossTheBlocksOfTheSearchAreReadWhole) {
  Start();
  // The reader holds a block when the search starts; the search then reads blocks of its own.
  const size_t boundaries[] = {dos::kTextBlockBytes, kx::kSearchBlockBytes, 2 * kx::kSearchBlockBytes};
  for (size_t boundary : boundaries) {
    for (size_t target = boundary - 4; target <= boundary + 3; ++target) {
      SCOPED_TRACE("line end at " + std::to_string(target));
      std::string text = "*Filler*\r\n";
      while (text.size() + 100 < target) text += std::string(98, 'y') + "\r\n";
      text += std::string(target - text.size(), 'y');
      // A CR (or a CR LF) on the boundary, a long line across it, an end line split by it.
      text += "\r\n*END*\r\n*Target*\r\n" + std::string(300, 'w') + "needle\r\n" +
              "needle too\r\n*END*\r\n*Again*\r\nneedle\r\n*END*\r\n";
      Write("edge.hlp", text);
      for (const char* term : {"NEEDLE", "TARGET", "YYY", "FILLER", "W"}) {
        Open("EDGE.HLP");
        const auto found = kx::TopicsHolding(file, term);
        EXPECT_EQ(found, ReferenceSearch("EDGE.HLP", text, term)) << term;
      }
      Open("EDGE.HLP");
      EXPECT_EQ(NamesOf(kx::TopicsHolding(file, "NEEDLE")), (std::vector<std::string>{"Target", "Again"}));
    }
  }
}

}  // namespace
