#include "toolbox/help/help_search.h"
#include "toolbox/help/topic_scan.h"

#include <unistd.h>

#include "platform/dos/dos_error.h"
#include "platform/keyboard_layout.h"
#include "tests/toolbox/help/help_fixture.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/forms/forms.h"
#include "toolbox/help/help_viewer.h"

namespace {

using help_test::DosText;
using help_test::HelpTest;
using help_test::NamesOf;
using help_test::Snapshot;
using Names = std::vector<std::string>;
namespace scan = pc::scan;

const std::vector<std::string> kFile = {
    "Outside: the word orphan is never searched.",
    "**Contents**",
    "Welcome. KEYWORDS: appear here as text.",
    "[Opening a file^Opening Files]",
    "*END*",
    "between topics: orphan again",
    "*Opening Files*",
    "Choose Open and pick a file.",
    "keywords: load read",
    "SEE ALSO: Saving Files|Contents",
    "*end*",
    "*Saving Files*   ",
    "Press {F14}F10{N00} to save.  Caf\x82 au lait.",
    "*END* trailing text",
    "*Header Only Word*",
    "nothing to see",
    "*END*",
    "***Starred***",
    "a line ending in save",
    "*END*",
    "*Saving Files*",
    "second topic of the same name: save",
    "*END*",
};


class TopicSearch : public HelpTest {
 protected:
  Names Find(const std::string& term) {
    Write("search.hlp", DosText(kFile));
    Open("SEARCH.HLP");
    return NamesOf(kx::TopicsHolding(file, kx::UpperCase(term)));
  }
};

TEST_F(TopicSearch, WhatATermFinds) {
  Start();
  struct Case {
    std::string term;
    Names found;
  } cases[] = {
      {"load", {"Opening Files"}},                          // a keyword line
      {"LOAD", {"Opening Files"}},
      {"save", {"Saving Files", "*Starred*", "Saving Files"}},  // each topic of the name
      {"save ", {}},                                         // trailing blanks are gone
      {"to save", {"Saving Files"}},
      {"f14", {"Saving Files"}},                             // colour codes as written
      {"opening files", {"Contents", "Opening Files"}},      // a target; a header
      {"saving files|", {"Opening Files"}},                  // see-also lines as they stand
      {"keywords", {"Contents"}},                            // never through the prefix
      {"orphan", {}},                                        // outside topics
      {"header only", {"Header Only Word"}},                 // the header line itself
      {"*opening", {"Opening Files"}},                       // with its asterisks
      {"caf\x82", {"Saving Files"}},
      {"caf\x90", {}},                                       // accented letters as they are
      {"e", {"Contents", "Opening Files", "Saving Files", "Header Only Word", "*Starred*",
             "Saving Files"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.term), c.found) << "term «" << c.term << "»";
}

TEST_F(TopicSearch, TheRestOfAMatchedTopicIsSkippedToItsEndLine) {
  Start();
  // A topic without an end line swallows the headers after it once matched.
  Write("search.hlp", DosText({"*A*", "match", "*B*", "match", "*END*", "*C*", "match", "*END*"}));
  Open("SEARCH.HLP");
  EXPECT_EQ(NamesOf(kx::TopicsHolding(file, "MATCH")), (Names{"A", "C"}));
  // Unmatched, the same topic runs into B's header, which opens B.
  Open("SEARCH.HLP");
  EXPECT_EQ(NamesOf(kx::TopicsHolding(file, "*B*")), (Names{"B"}));
}

class SearchBoxes : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    Start();
    kx::FillArea(1, 1, 80, kx::ScreenRows(), 7, 1, '.');
    before_ = Now();
  }
  // Types the term into the search form and saves it.
  void Term(const std::string& term) {
    for (char c : term) Type(c);
    Ext(scan::F10);
  }
  Snapshot before_;
};

TEST_F(SearchBoxes, TheFormAndTheBoxesOfASearchThatFindsNothing) {
  Write("search.hlp", DosText(kFile));
  Term("nowhere");
  Type('k');
  kx::SearchHelp("search.hlp");
  const Snapshot& form = At(0);
  EXPECT_TRUE(form.Shows("Search The Help")) << form.Text();
  EXPECT_TRUE(form.Shows("Enter search keyword or phrase "));
  EXPECT_TRUE(form.Shows("Enter search term and Press F10 to Save, ESC To Abort"));
  EXPECT_EQ(form.Char(2, 3), 0xDA);
  EXPECT_EQ(form.Char(78, 8), 0xD9);
  EXPECT_EQ(form.Char(4, 6), 176) << "the field shows its fill character";
  const Snapshot& none = At(-1);
  EXPECT_TRUE(none.Shows("Search Results")) << none.Text();
  EXPECT_TRUE(none.Shows(" No matches found! "));
  EXPECT_EQ(none.Char(5, 5), 0xDA);
  EXPECT_FALSE(none.Shows("Searching...")) << "the searching box is gone";
  EXPECT_FALSE(kx::SearchInProgress);
  EXPECT_EQ(Now().video, before_.video);
}

TEST_F(SearchBoxes, EscInTheFormEndsTheSearch) {
  Esc();
  kx::SearchHelp("search.hlp");
  EXPECT_FALSE(kx::SearchInProgress);
  EXPECT_EQ(host.atAction.size(), 1u);
  EXPECT_EQ(Now().video, before_.video);
}

TEST_F(SearchBoxes, ASearchInsideASearchIsRefused) {
  kx::SearchInProgress = true;
  Type('k');
  kx::SearchHelp("search.hlp");
  EXPECT_TRUE(At(0).Shows(" Sorry ")) << At(0).Text();
  EXPECT_TRUE(At(0).Shows(" You are currently performing a search! "));
  EXPECT_TRUE(kx::SearchInProgress) << "the running search keeps its flag";
  kx::SearchInProgress = false;
}

TEST_F(SearchBoxes, AnEmptyNameOrAFileThatCannotBeOpened) {
  Term("word");
  Type('k');
  kx::SearchHelp("");
  EXPECT_TRUE(At(-1).Shows(" INTERNAL ERROR: FileName is not set! ")) << At(-1).Text();
  EXPECT_FALSE(kx::SearchInProgress);

  Term("word");
  Type('k');
  kx::SearchHelp("gone.hlp");
  const Snapshot& error = At(-1);
  EXPECT_TRUE(error.Shows("Error!")) << error.Text();
  EXPECT_TRUE(error.Shows(" Unable to open the help file! "));
  EXPECT_FALSE(kx::SearchInProgress);
  EXPECT_EQ(Now().video, before_.video) << "no searching box is left behind";

  // A new search runs afterwards.
  Write("search.hlp", DosText(kFile));
  Term("nowhere");
  Type('k');
  kx::SearchHelp("search.hlp");
  EXPECT_TRUE(At(-1).Shows(" No matches found! "));
}

TEST_F(TopicSearch, EachTopicFoundKnowsWhereItsHeaderStands) {
  Start();
  // Where the header lines start: the file's first line, after CR LF, after a lone CR, after
  // a line longer than is read, and far into the file, past the blocks read.
  const std::string filler = std::string(3u << 20, 'f') + "\r\n";
  const std::string text = "*One*\r\nword\r\n*END*\r\n*Two*\rword\r*END*\r" +
                           std::string(1000, 'x') + "\r\n*Three*\r\nword\r\n*END*\r\n" + filler +
                           "*Three*\r\nword\r\n*END*\r\n";
  Write("where.hlp", text);
  Open("WHERE.HLP");
  const std::vector<kx::FoundTopic> found = kx::TopicsHolding(file, "WORD");
  ASSERT_EQ(NamesOf(found), (Names{"One", "Two", "Three", "Three"}));
  for (const kx::FoundTopic& topic : found) {
    EXPECT_EQ(text.substr(topic.headerAt, topic.name.size() + 2), "*" + topic.name + "*");
    EXPECT_TRUE(topic.headerAt == 0 || text[topic.headerAt - 1] == '\r' || text[topic.headerAt - 1] == '\n');
  }
  EXPECT_NE(found[2].headerAt, found[3].headerAt);
  EXPECT_EQ(file.error, 0);
}

TEST_F(TopicSearch, AReadThatFailsEndsTheScanWithItsError) {
  Start();
  Write("search.hlp", DosText(kFile));
  Open("SEARCH.HLP");
  dos::FailNext(dos::Op::Read, dos::ReadFault);
  EXPECT_EQ(kx::TopicsHolding(file, "SAVE"), std::vector<kx::FoundTopic>{});
  EXPECT_EQ(file.error, dos::ReadFault);
}

TEST_F(SearchBoxes, AHelpFileThatCannotBeReadIsSaidAndTheSearchEnds) {
  ASSERT_EQ(symlink("/proc/self/mem", HostPath("mem.hlp").c_str()), 0);
  Term("word");
  Type('k');
  kx::SearchHelp("mem.hlp");
  const Snapshot& box = At(-1);
  EXPECT_TRUE(box.Shows("\xDA\xC4 Read Error \xC4")) << box.Text();
  EXPECT_TRUE(box.Shows(" Cannot read MEM.HLP "));
  EXPECT_TRUE(box.Shows(" Read fault "));
  EXPECT_FALSE(box.Shows("No matches found"));
  EXPECT_FALSE(kx::SearchInProgress);
  EXPECT_EQ(Now().video, before_.video) << "no searching box is left behind";
}

// Each line of the list stands for its own topic: one whose name the list shows cut, and each
// of two that share a name, opens as itself; so does a page reached back through the history.
TEST_F(SearchBoxes, EachEntryOpensTheTopicItStandsFor) {
  const std::string longName = "A topic whose name runs on " + std::string(70, 'x') + " to here";
  Write("search.hlp", DosText({
                          "*Same*", "[Go on^Other]", "first of the name: needle", "*END*",
                          "*Same*", "[Go on^Other]", "second of the name: needle", "*END*",
                          "*" + longName + "*", "the long one: needle", "*END*",
                          "*Other*", "the page a hot spot leads to", "*END*",
                      }));
  Term("needle");       // 0-5: the term, 6: F10
  Enter();              // 7: the long name, first in the list
  Esc();                // 8: closes it
  Ext(scan::Down);      // 9
  Enter();              // 10: the first Same
  Esc();                // 11
  Ext(scan::Down);      // 12
  Enter();              // 13: the second Same
  Enter();              // 14: its hot spot to Other
  Backspace();          // 15: back
  Esc();                // 16: closes the second Same
  Esc();                // 17: leaves the list
  kx::SearchHelp("search.hlp");
  const Snapshot& list = At(7);
  EXPECT_TRUE(list.Shows(longName.substr(0, kx::kSearchListNameMax) + "\xB3")) << list.Text();
  EXPECT_TRUE(At(8).Shows(" the long one: needle ")) << At(8).Text();
  EXPECT_TRUE(At(8).Shows(" " + longName.substr(0, 60))) << "titled with its name";
  EXPECT_TRUE(At(11).Shows(" first of the name: needle ")) << At(11).Text();
  EXPECT_TRUE(At(14).Shows(" second of the name: needle ")) << At(14).Text();
  EXPECT_TRUE(At(15).Shows(" the page a hot spot leads to ")) << At(15).Text();
  EXPECT_TRUE(At(16).Shows(" second of the name: needle ")) << At(16).Text();
  for (int k = 7; k <= 17; ++k) EXPECT_FALSE(At(k).Shows("Missing Topic")) << At(k).Text();
  EXPECT_EQ(Now().video, before_.video);
}

TEST_F(SearchBoxes, ATopicThatMovedSinceTheSearchOpensByItsName) {
  Write("search.hlp", DosText({"*Target*", "the needle", "*END*"}));
  // Once the list shows, the file is written anew: the topic now stands further on, and its
  // old place holds a line that is no header.
  bool rewritten = false;
  host.onPresent = [&](const pc::Machine& m) {
    if (rewritten || !help_test::SnapshotOf(m).Shows("Help Search Results")) return;
    Write("search.hlp", DosText({"a longer first line than before", "*Other*", "x", "*END*",
                                 "*Target*", "the needle, moved", "*END*"}));
    rewritten = true;
  };
  Term("needle");   // 0-5, 6: F10
  Enter();          // 7: opens it
  Esc();            // 8
  Esc();            // 9: leaves the list
  kx::SearchHelp("search.hlp");
  host.onPresent = nullptr;
  ASSERT_TRUE(rewritten);
  EXPECT_TRUE(At(8).Shows(" the needle, moved ")) << At(8).Text();
  EXPECT_FALSE(At(8).Shows("Missing Topic"));
  EXPECT_EQ(Now().video, before_.video);
}

}  // namespace

namespace {

TEST_F(SearchBoxes, OneMatchAndThousandsOfMatchesAreCounted) {
  Write("search.hlp", DosText(kFile));
  Term("load");
  Esc();
  kx::SearchHelp("search.hlp");
  const Snapshot& one = At(-1);
  EXPECT_EQ(one.Row(6, 11, 66), " Please select the help topic (1 match) or press escape ")
      << one.Text();
  EXPECT_EQ(one.Attr(12, 6), kx::SearchBox.bg * 16 + kx::SearchBox.fg);
  EXPECT_TRUE(one.Shows("Help Search Results"));
  EXPECT_TRUE(one.Shows("Make a Selection or Press Escape to Abort"));
  EXPECT_EQ(one.Char(2, 4), 0xDA);
  EXPECT_EQ(one.Char(78, 22), 0xD9);
  EXPECT_EQ(Now().video, before_.video);

  std::vector<std::string> many;
  for (int i = 1; i <= 1234; ++i) {
    many.push_back("*Topic " + std::to_string(i) + "*");
    many.push_back("the word");
    many.push_back("*END*");
  }
  Write("many.hlp", DosText(many));
  Term("WORD");
  Esc();
  kx::SearchHelp("many.hlp");
  EXPECT_TRUE(At(-1).Shows("Please select a help topic (1,234 matches) or press escape"))
      << At(-1).Text();
  EXPECT_FALSE(kx::SearchInProgress);
}

TEST_F(SearchBoxes, TheListComesBackAfterEachTopicUntilEsc) {
  Write("search.hlp", DosText(kFile));
  Term("save");               // 0-3: the term, 4: F10
  Ext(scan::Down);            // 5: the bar to the second line
  Enter();                    // 6: opens it
  Ext(scan::F3);              // 7: no search inside the search
  Esc();                      // 8: closes the topic
  Esc();                      // 9: leaves the list
  kx::SearchHelp("search.hlp");
  // Three topics, in the list's order: "*Starred*" first, then the two Saving Files.
  const Snapshot& list = At(5);
  const int column = 39 - 12 / 2 + 1;  // the longest name has 12 characters
  EXPECT_EQ(list.Row(9, column, column + 11), "*Starred*   ") << list.Text();
  EXPECT_EQ(list.Row(10, column, column + 11), "Saving Files");
  EXPECT_EQ(list.Row(11, column, column + 11), "Saving Files");
  EXPECT_EQ(list.Attr(column, 10), 3 * 16 + 14);
  const Snapshot& topic = At(7);
  EXPECT_TRUE(topic.Shows("\xDA\xC4 Saving Files \xC4")) << topic.Text();
  EXPECT_FALSE(topic.Shows("F3=Search"));
  EXPECT_TRUE(topic.Shows(" F2=Contents "));
  EXPECT_EQ(At(8).video, topic.video) << "F3 does nothing inside the search";
  const Snapshot& again = At(9);
  EXPECT_EQ(again.Row(10, column, column + 11), "Saving Files") << again.Text();
  EXPECT_EQ(again.Attr(column, 10), kx::ListBar.bg * 16 + kx::ListBar.fg) << "the bar stayed";
  EXPECT_FALSE(kx::SearchInProgress);
  EXPECT_EQ(Now().video, before_.video);
}

class SearchFromHelp : public SearchBoxes {};

TEST_F(SearchFromHelp, TheHelpWindowOffersTheSearchAgainAfterwards) {
  Write("search.hlp", DosText(kFile));
  Ext(scan::F3);              // 0: from the contents page
  Term("load");               // 1-4: the term, 5: F10
  Enter();                    // 6: Opening Files
  Esc();                      // 7: closes it
  Esc();                      // 8: leaves the list
  Ext(scan::F3);              // 9: the search again
  Esc();                      // 10: leaves its form
  Esc();                      // 11: closes the help
  kx::ShowHelp("search.hlp", "Contents");
  EXPECT_TRUE(At(0).Shows(" F3=Search "));
  EXPECT_TRUE(At(7).Shows("\xDA\xC4 Opening Files \xC4")) << At(7).Text();
  EXPECT_FALSE(At(7).Shows("F3=Search"));
  EXPECT_TRUE(At(9).Shows("\xDA\xC4 Contents \xC4")) << At(9).Text();
  EXPECT_TRUE(At(9).Shows(" F3=Search "));
  EXPECT_FALSE(At(9).Shows("Help Search Results"));
  EXPECT_TRUE(At(10).Shows("Search The Help")) << At(10).Text();
  EXPECT_EQ(Now().video, before_.video);
}

}  // namespace

namespace {

// F1 in a form opens help, and F3 there the search, whose own form must not take the place
// of the one the user was filling in.
TEST_F(SearchFromHelp, ASearchFromAFormsHelpLeavesThatFormAsItWas) {
  Write("search.hlp", DosText(kFile));
  kx::OpenForm(4, 3, 60, 10, " Outer ", "", 0, 15, 1, 0, 3, "search.hlp");
  kx::AddFormField("First:", "one", 2, 2, 12, 2, 10, ' ', " first", "", false, "Contents");
  kx::AddFormField("Second:", "two", 2, 3, 12, 3, 10, ' ', " second", "", true, "Contents");
  Type('x');                               // 0: typed into the first field
  Ext(scan::F1);                           // 1: help
  Ext(scan::F3);                           // 2: the search
  Esc();                                   // 3: leaves its form
  Esc();                                   // 4: closes the help
  Tab();                                   // 5: to the second field
  Type('y');                               // 6
  Ext(scan::F10);                          // 7: saved
  EXPECT_TRUE(kx::RunForm(false));
  EXPECT_TRUE(At(3).Shows("Search The Help")) << At(3).Text();
  EXPECT_EQ(kx::Form.itemCount, 2);
  EXPECT_EQ(kx::Form.title, " Outer ");
  EXPECT_EQ(kx::GetFieldText(1), "xne");
  EXPECT_EQ(kx::GetFieldText(2), "ywo");
}

}  // namespace
