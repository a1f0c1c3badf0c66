// Help files made of random pieces of the help syntax and random bytes, from fixed seeds:
// finding, loading and preparing pages never reads or writes outside a line, keeps every page
// line within 255 characters with its margins, records only hot spots that lie on the page,
// and gives back every byte of memory it accounted.
#include <sys/types.h>
#include <unistd.h>

#include <random>

#include "toolbox/help/help_file.h"
#include "toolbox/help/help_page.h"
#include "tests/toolbox/help/help_fixture.h"

namespace {

using help_test::DosText;
using help_test::HelpTest;

const char* const kPieces[] = {
    "[", "]", "^", "{", "}", "{F14}", "{B01}", "{N00}", "{X9}", "{F1", "*", "**", "*END*",
    "KEYWORDS:", "SEE ALSO:", "|", " ", "  ", "\x8D", "\x8E", "\r", "\n", "\r\n", "\x1A",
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
  std::vector<std::string> lines = {"*First*"};
  for (int i = 0; i < 2000; ++i) lines.push_back("line " + std::to_string(i) + " of the first topic");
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
  EXPECT_LT(page.lines.size(), 2000u);
  EXPECT_EQ(page.lines.front(), " line 0 of the first topic ");
  Open("SHRINK.HLP");
  EXPECT_FALSE(kx::FindTopic(file, "Second"));
}

}  // namespace
