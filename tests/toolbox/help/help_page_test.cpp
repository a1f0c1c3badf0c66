/*
 * Checks how help topics become page lines, hot spots and related-topic blocks, and what remains
 * when memory runs short. A page is built either from a file, by finding a topic and loading it,
 * or straight from text; preparing it for a window width then rewrites its lines in place and
 * fills its list of hot spots. Shortage is staged through the machine's heap budget, set relative
 * to what is in use at that moment, so Start comes first and a budget is computed just before the
 * step it limits. Tests that lower the budget need not restore it, since Start makes a new
 * machine.
 */
#include "toolbox/help/help_page.h"

#include "toolbox/console/colours.h"
#include "toolbox/help/help_file.h"
#include "tests/toolbox/help/help_fixture.h"

namespace {

using help_test::DosText;
using help_test::HelpTest;
using help_test::kExample;
using Lines = std::vector<std::string>;

class PageTest : public HelpTest {
 protected:
  // The page lines of a topic of the file.
  Lines Load(const std::vector<std::string>& fileLines, const std::string& topic) {
    Write("page.hlp", DosText(fileLines));
    Open("PAGE.HLP");
    // FindTopic leaves the file just after the topic's header, which is where LoadPage begins to
    // read, so the two calls must stay in this order. EXPECT is used because ASSERT cannot return
    // from a function that gives a value.
    EXPECT_TRUE(kx::FindTopic(file, topic)) << topic;
    kx::LoadPage(file, page);
    return page.lines;
  }
  // Works on a page of its own, so calls in one test do not add up and the shared page stays
  // untouched.
  Lines Added(const std::string& text) {
    kx::HelpPage fresh;
    kx::AddPageText(fresh, text);
    return fresh.lines;
  }

  // Loading a second topic into this page replaces its lines, while AddPageText appends to them.
  kx::HelpPage page;
};

TEST_F(PageTest, BodyLinesGetMarginsAndSplitAtLineCodes) {
  Start();
  EXPECT_EQ(Added("Topic text"), (Lines{" Topic text "}));
  // A line that already has a blank at each end gets no second margin, and an empty line becomes
  // one blank, not two.
  EXPECT_EQ(Added(" Already framed "), (Lines{" Already framed "}));
  EXPECT_EQ(Added(""), (Lines{" "}));
  // The line code becomes a blank line of its own, so one code between two words gives three
  // lines. At the start or end of the text no further empty piece is added: two codes alone give
  // two lines.
  EXPECT_EQ(Added("text\x8Dmore"), (Lines{" text ", " ", " more "}));
  EXPECT_EQ(Added("\x8Dtext"), (Lines{" ", " text "}));
  EXPECT_EQ(Added("text\x8D"), (Lines{" text ", " "}));
  EXPECT_EQ(Added("\x8D\x8D"), (Lines{" ", " "}));
  // A page line holds 255 characters: a full line loses its end to the margin.
  const Lines full = Added(std::string(255, 'x'));
  ASSERT_EQ(full.size(), 1u);
  // With the leading margin the line would be 256 characters, so the last x goes and no room is
  // left for a closing margin.
  EXPECT_EQ(full[0], " " + std::string(254, 'x'));
}

TEST_F(PageTest, TopicsEndAtTheirEndLineWithTheRelatedBlockAfter) {
  Start();
  // Names in the related block are padded to the longest one: Saving Files has 12 characters, so
  // Contents gets 4 blanks before its caret. The target after the caret is not padded.
  EXPECT_EQ(Load(kExample, "Opening Files"),
            (Lines{" Choose Open from the File menu and pick a file from the list. ",
                   " Related Topics: ", " ", "   [Saving Files^Saving Files] ",
                   "   [Contents    ^Contents] ", " "}));
  EXPECT_EQ(Load(kExample, "Contents"),
            (Lines{" \x8E{F15}Help Contents{N00} ", " ",
                   " [Opening a file^Opening Files]   [Saving a file^Saving Files] "}));
  // The names gathered from the see-also lines do not outlive the load; left behind, they would
  // turn up under the next topic.
  EXPECT_EQ(kx::StringListCount(kx::RelatedTopics()), 0);
}

TEST_F(PageTest, SeeAlsoLinesAddUpInFileOrderAndEmptyNamesStay) {
  Start();
  // The last bar closes the empty name without starting another, so Beta, A and one empty name
  // come from the first line. The prefix matches in either case and needs no blank after it, and
  // lines after it still belong to the body.
  EXPECT_EQ(Load({"*T*", "one", "SEE ALSO: Beta|A||", "two", "See also:Gamma Ray", "*END*"}, "T"),
            (Lines{" one ", " two ", " Related Topics: ", " ", "   [Beta     ^Beta] ",
                   "   [A        ^A] ", "   [         ^] ", "   [Gamma Ray^Gamma Ray] ", " "}));
}

TEST_F(PageTest, ATopicWithoutItsEndLineRunsToTheEndOfTheFile) {
  Start();
  // Another topic's header does not end the page; it is shown as text, and reading stops at the
  // next end line or at the end of the file.
  EXPECT_EQ(Load({"*Open*", "open body", "*Next*", "next body", "*END*", "outside", "*Last*",
                  "last"},
                 "Open"),
            (Lines{" open body ", " *Next* ", " next body "}));
  EXPECT_EQ(Load({"*Open*", "open body", "*Next*", "next body"}, "Open"),
            (Lines{" open body ", " *Next* ", " next body "}));
  EXPECT_EQ(Load({"*Empty*", "*END*"}, "Empty"), (Lines{}));
}

// In the first case the margins take 2 columns and the bracketed word 10, giving 12; the caret and
// target take none. Measuring uses no machine, so no fixture is needed.
TEST(HelpLineWidth, BracketsCountTargetsAndColourGroupsDoNot) {
  struct Case {
    std::string line;
    int width;
  } cases[] = {
      {" [Printing^Print Setup] ", 12},
      {"{F15}Title{N00}", 5},
      {" {X12}odd ", 5},               // any letter: the group still takes no room
      {"{F1}", 4},                     // four characters are text
      {"[A^X]", 5},                    // no hot spot with "[" in the first column
      {" see [note] and [help^Topic] ", 29},
      {" [open^ended ", 13},
      {"", 0},
      {std::string(255, 'w'), 255},
  };
  for (const auto& c : cases) EXPECT_EQ(kx::HelpLineWidth(c.line), c.width) << "«" << c.line << "»";
}

// The hot spots of a prepared page as (line, start, caret, target).
std::vector<std::tuple<int, int, int, std::string>> Spots(const kx::HelpPage& page) {
  // Tuples compare as a whole, so one assertion checks the count, the order and these four values.
  std::vector<std::tuple<int, int, int, std::string>> spots;
  for (const auto& s : page.hotSpots) spots.emplace_back(s.line, s.start, s.caret, s.target);
  return spots;
}
using SpotList = std::vector<std::tuple<int, int, int, std::string>>;

TEST_F(PageTest, PreparingRewritesHotSpotsIntoColourAndRecordsWhereTheyAre) {
  Start();
  kx::AddPageText(page, "[A^X] and [B^Y]");
  kx::AddPageText(page, "{F15}Lead{N00} [Print^Print Setup] tail");
  kx::AddPageText(page, "see [note] and [help^Topic]");
  kx::AddPageText(page, "see [help^Topic] and [note]");
  kx::AddPageText(page, "plain");
  // The result counts the hot spots recognised, and the last argument ends up in the background
  // code, here B03. In the third line the pair without a caret comes first and keeps the later hot
  // spot as plain text; in the fourth the hot spot comes first and is rewritten.
  EXPECT_EQ(kx::PreparePageLines(page, 52, 3), 4);
  EXPECT_EQ(page.lines, (Lines{
                            " {F14}{B03}A{N00} and {F14}{B03}B{N00} ",
                            " {F15}Lead{N00} {F14}{B03}Print{N00} tail ",
                            " see [note] and [help^Topic] ",
                            " see {F14}{B03}help{N00} and [note] ",
                            " plain ",
                        }));
  // Start is the column where the text is drawn once the codes take no room, and caret is start
  // plus the text's length plus one: Print begins at 7, so its caret is 7 + 5 + 1 = 13.
  EXPECT_EQ(Spots(page), (SpotList{{1, 2, 4, "X"},
                                   {1, 8, 10, "Y"},
                                   {2, 7, 13, "Print Setup"},
                                   {4, 6, 11, "Topic"}}));
}

TEST_F(PageTest, MarkedLinesAreCentredInTheTextWidth) {
  Start();
  kx::AddPageText(page, "\x8ETitle");
  kx::AddPageText(page, "  Wide \x8E title  ");
  kx::AddPageText(page, "\x8E{F15}Help Contents{N00}");
  kx::AddPageText(page, "\x8E[Go^There]");
  kx::AddPageText(page, "\x8E" + std::string(70, 'x'));
  kx::PreparePageLines(page, 52, 1);
  // The indent is half the free width, rounded down: (52 - 5) / 2 gives 23. The mark and the outer
  // blanks are dropped before measuring.
  EXPECT_EQ(page.lines[0], std::string(23, ' ') + "Title");
  EXPECT_EQ(page.lines[1], std::string(20, ' ') + "Wide  title");
  EXPECT_EQ(page.lines[2], std::string(19, ' ') + "{F15}Help Contents{N00}");
  // The indent is taken from the rewritten text, 2 columns wide, so it is (52 - 2) / 2 = 25;
  // counting the brackets would give 24.
  EXPECT_EQ(page.lines[3], std::string(25, ' ') + "{F14}{B01}Go{N00}");
  EXPECT_EQ(page.lines[4], std::string(70, 'x'));  // wider than the window: left as it is
  // A hot spot of a centred line is chosen where it is drawn: "Go" on positions 26 and 27.
  EXPECT_EQ(Spots(page), (SpotList{{4, 26, 29, "There"}}));
}

TEST_F(PageTest, LongTargetsAreCutWhenStored) {
  Start();
  kx::AddPageText(page, "[x^" + std::string(100, 't') + "]");
  kx::PreparePageLines(page, 78, 1);
  ASSERT_EQ(page.hotSpots.size(), 1u);
  EXPECT_EQ(page.hotSpots[0].target, std::string(80, 't'));
  EXPECT_EQ(page.lines[0], " {F14}{B01}x{N00} ");
}

TEST_F(PageTest, ShortOfMemoryLinesAndHotSpotsAreDroppedWithOneWarning) {
  pc::Machine& machine = Start();
  // The keys must be scripted before the box opens, as it waits inside AddPageText. The second key
  // is there so that a repeated warning would show up as a second recorded action.
  Type('a');
  Type('b');
  // Room for one line above the line reserve.
  machine.heapBudget = machine.heapUsed + kx::kPageLineReserve + kx::kPageLineBytes;
  kx::AddPageText(page, "first\x8Dsecond\x8Dthird");
  kx::AddPageLine(page, "fourth");
  EXPECT_EQ(page.lines, (Lines{" first "}));
  EXPECT_TRUE(page.lowMemoryWarned);
  ASSERT_EQ(host.atAction.size(), 1u) << "the box waits once";
  const help_test::Snapshot& box = At(0);
  EXPECT_TRUE(box.Shows(" Unable to load entire help page due to low memory! ")) << box.Text();
  EXPECT_EQ(box.Row(5, 10, 23), "\xDA\xC4 Low Memory ");
  EXPECT_EQ(box.Attr(12, 7), kx::Colours().ErrorBox.bg * 16 + kx::Colours().ErrorBox.fg);
  EXPECT_FALSE(host.tones.empty());
  // A hot spot that finds no room is coloured but cannot be chosen.
  kx::PreparePageLines(page, 52, 1);
  machine.heapBudget = machine.heapUsed + kx::kPageLineReserve + kx::kHotSpotBytes;
  page.lines[0] = " [one^1] [two^2] ";
  // Both hot spots are counted and coloured though only one is stored, so the result can exceed
  // the size of the list.
  EXPECT_EQ(kx::PreparePageLines(page, 52, 1), 2);
  EXPECT_EQ(page.lines[0], " {F14}{B01}one{N00} {F14}{B01}two{N00} ");
  EXPECT_EQ(Spots(page), (SpotList{{1, 2, 6, "1"}}));
}

TEST_F(PageTest, ReadingStopsAtTheReadReserveWithTheLimitLine) {
  pc::Machine& machine = Start();
  std::vector<std::string> lines = {"*Long*"};
  for (int i = 1; i <= 50; ++i) lines.push_back("line " + std::to_string(i));
  lines.push_back("SEE ALSO: Other");
  lines.push_back("*END*");
  Write("long.hlp", DosText(lines));
  Open("LONG.HLP");
  ASSERT_TRUE(kx::FindTopic(file, "Long"));
  // Four lines take the free memory down to the read reserve.
  machine.heapBudget = machine.heapUsed + kx::kPageReadReserve + 3 * kx::kPageLineBytes + 1;
  kx::LoadPage(file, page);
  EXPECT_EQ(page.lines, (Lines{" line 1 ", " line 2 ", " line 3 ", " line 4 ",
                               " <**** MEMORY LIMIT ****> "}));
  EXPECT_FALSE(page.lowMemoryWarned);
  const uint32_t used = machine.heapUsed;
  kx::ClearPageLines(page);
  // The limit line is accounted like the four that were read, so five are given back.
  EXPECT_EQ(used - machine.heapUsed, 5 * kx::kPageLineBytes);
}

TEST_F(PageTest, StringListKeepsItsReserveAndReportsBadIndexes) {
  pc::Machine& machine = Start();
  kx::StringList list;
  // Indexes start at 1. A bad index gives an empty string, and the status tells an empty list from
  // an index below or past the items.
  EXPECT_EQ(kx::StringListGet(list, 1), "");
  EXPECT_EQ(list.status, kx::kStringListEmpty);
  kx::StringListAdd(list, "one");
  kx::StringListAdd(list, std::string(300, 'z'));
  EXPECT_EQ(kx::StringListCount(list), 2);
  EXPECT_EQ(kx::StringListGet(list, 2), std::string(255, 'z'));
  EXPECT_EQ(list.status, kx::kStringListOk);
  EXPECT_EQ(kx::StringListGet(list, 0), "");
  EXPECT_EQ(list.status, kx::kStringListBelowFirst);
  EXPECT_EQ(kx::StringListGet(list, 3), "");
  EXPECT_EQ(list.status, kx::kStringListPastEnd);
  // Free memory of exactly the reserve plus one item is refused here, whereas a page line is
  // accepted when its reserve and size fit exactly.
  machine.heapBudget = machine.heapUsed + kx::kStringListReserve + kx::kStringListItemBytes;
  kx::StringListAdd(list, "refused");
  EXPECT_EQ(list.status, kx::kStringListNoMemory);
  EXPECT_EQ(kx::StringListCount(list), 2);
  const uint32_t used = machine.heapUsed;
  kx::StringListClear(list);
  // The refused string was never charged, so clearing returns two items' worth.
  EXPECT_EQ(used - machine.heapUsed, 2 * kx::kStringListItemBytes);
  EXPECT_EQ(kx::StringListCount(list), 0);
}

}  // namespace
