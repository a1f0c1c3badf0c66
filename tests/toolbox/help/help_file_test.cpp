/*
 * Fixes how help text is recognised and how topics are found in it. The HelpFileLines tests give
 * single lines to the functions that sort out headers, end lines, keyword lines, see-also lists
 * and hot spots. The FindTopicTest tests write a whole file, ask for a topic and read the line
 * that follows, which shows where the search stopped. Throughout, letter case is ignored when
 * names and special words are compared, but blanks are not.
 */
#include "toolbox/help/help_file.h"

#include "tests/toolbox/help/help_fixture.h"

namespace {

using namespace std::string_literals;
using help_test::DosText;
using help_test::HelpTest;

using Names = std::vector<std::string>;

// A header starts and, after trailing blanks are dropped, ends with an asterisk; a lone "*" does
// both and has an empty name. A second asterisk at the start makes it a contents header, and one
// more pair is then taken off the name. "*END*" passes as a header too, so code that needs the
// difference has to ask IsEndLine as well.
TEST(HelpFileLines, TopicNamesOfHeaders) {
  struct Case {
    std::string line;
    bool header;
    bool contents;
    std::string name;
  } cases[] = {
      {"*Printing*", true, false, "Printing"},
      {"*Printing*   ", true, false, "Printing"},       // trailing blanks go first
      {" *Printing*", false, false, ""},                // a leading blank: ordinary text
      {"**Index**", true, true, "Index"},
      {"***Deep***", true, true, "*Deep*"},             // only one more asterisk comes off
      {"* Inner  blanks *", true, false, " Inner  blanks "},
      {"*", true, false, ""},
      {"**", true, true, ""},
      {"***", true, true, ""},
      {"*END*", true, false, "END"},
      {"*END* of the topic", false, false, ""},
      {"*open", false, false, ""},
      {"", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line «" + c.line + "»");
    EXPECT_EQ(kx::IsTopicHeader(c.line), c.header);
    EXPECT_EQ(kx::IsContentsHeader(c.line), c.contents);
    // The name is asked for only where there is a header to take it from.
    if (c.header) {
      EXPECT_EQ(kx::TopicNameOf(c.line), c.name);
    }
  }
}

// An end line is known by its start alone, so anything may follow it. The other two need their
// colon, and SEE ALSO exactly one blank between its words.
TEST(HelpFileLines, SpecialLinesCompareLettersInUpperCase) {
  EXPECT_TRUE(kx::IsEndLine("*end* anything after it"));
  EXPECT_TRUE(kx::IsEndLine("*End*"));
  EXPECT_FALSE(kx::IsEndLine(" *END*"));
  EXPECT_TRUE(kx::IsKeywordLine("keywords: load"));
  EXPECT_FALSE(kx::IsKeywordLine("KEYWORDS load"));
  EXPECT_TRUE(kx::IsSeeAlsoLine("See Also:A"));
  EXPECT_FALSE(kx::IsSeeAlsoLine("SEE  ALSO: A"));
}

// Blanks are trimmed at the two ends of the whole list but not around the bars, so "A | B" gives
// "A " and " B". An empty name at the front or in the middle is kept, while one after the last bar
// is dropped.
TEST(HelpFileLines, SeeAlsoNamesKeepTheirBlanks) {
  EXPECT_EQ(kx::SeeAlsoNames("SEE ALSO: A|B"), (Names{"A", "B"}));
  EXPECT_EQ(kx::SeeAlsoNames("SEE ALSO:  A|B  "), (Names{"A", "B"}));
  EXPECT_EQ(kx::SeeAlsoNames("SEE ALSO: A | B"), (Names{"A ", " B"}));
  EXPECT_EQ(kx::SeeAlsoNames("SEE ALSO: A||B"), (Names{"A", "", "B"}));
  EXPECT_EQ(kx::SeeAlsoNames("SEE ALSO: |A|"), (Names{"", "A"}));
  EXPECT_EQ(kx::SeeAlsoNames("SEE ALSO:"), (Names{}));
  EXPECT_EQ(kx::SeeAlsoNames("SEE ALSO:   "), (Names{}));
  EXPECT_EQ(kx::SeeAlsoNames("SEE ALSO: Printing Setup|Fonts"), (Names{"Printing Setup", "Fonts"}));
}

// Positions count from 0: in " [A^X] " the bracket is at 1, the caret at 3 and the closing bracket
// at 5. The first caret and the first closing bracket decide for the line, so a plain [note] in
// front hides a well-formed hot spot, while the same note behind it does no harm.
TEST(HelpFileLines, HotSpotsNeedTheFirstCaretBeforeTheFirstBracket) {
  kx::HotSpotText spot;
  ASSERT_TRUE(kx::NextHotSpot(" [A^X] ", spot));
  EXPECT_EQ(spot.open, 1u);
  EXPECT_EQ(spot.caret, 3u);
  EXPECT_EQ(spot.close, 5u);
  EXPECT_FALSE(kx::NextHotSpot("[A^X]", spot));                  // "[" in the first column
  EXPECT_FALSE(kx::NextHotSpot(" see [note] and [help^Topic]", spot));
  EXPECT_TRUE(kx::NextHotSpot(" see [help^Topic] and [note]", spot));
  EXPECT_FALSE(kx::NextHotSpot(" [no caret] ", spot));
  EXPECT_FALSE(kx::NextHotSpot(" [open^ended ", spot));
  EXPECT_FALSE(kx::NextHotSpot(" plain ", spot));
}

class FindTopicTest : public HelpTest {
 protected:
  // The first body line of the topic a request opens, or "(missing)".
  std::string Opened(const std::string& request) {
    // The file is opened again for each request, so each search starts from the top whatever the
    // one before has read.
    Open("TOPICS.HLP");
    if (!kx::FindTopic(file, request)) return "(missing)";
    std::string line;
    // FindTopic leaves the file just behind the header, so the next line read is the first of the
    // topic's body.
    dos::ReadLine(file, line);
    return line;
  }
};

// Requests are compared with the names as TopicNameOf gives them, in file order, and the first
// match wins. "END" therefore stops at the first *END* line and reads the header after it, and an
// empty request finds the lone "*".
TEST_F(FindTopicTest, RequestsAndTheHeadersTheyOpen) {
  Start();
  Write("topics.hlp", DosText({
                          "Notes before the first topic.",
                          " *Leading*",
                          "leading body",
                          "*END*",
                          "*printing*  ",
                          "printing body",
                          "*END* trailing comment",
                          "after the first end",
                          "**Main Menu**",
                          "main menu body",
                          "*END*",
                          "* Spaced Name*",
                          "spaced body",
                          "*END*",
                          "*Printing*",
                          "second printing body",
                          "*END*",
                          "*",
                          "unnamed body",
                          "*END*",
                      }));
  struct Case {
    std::string request, opened;
  } cases[] = {
      {"PRINTING", "printing body"},
      {"Printing", "printing body"},            // the first of two equal names wins
      {"Printing ", "(missing)"},               // blanks of the request count
      {"Leading", "(missing)"},                 // its header began with a blank
      {"Main Menu", "main menu body"},
      {"Contents", "main menu body"},           // the first contents header
      {"CONTENTS", "main menu body"},
      {" Spaced Name", "spaced body"},
      {"Spaced Name", "(missing)"},
      {"END", "*printing*  "},                  // "*END*" reads as a header naming END
      {"", "unnamed body"},
      {"Nowhere", "(missing)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Opened(c.request), c.opened) << "request «" << c.request << "»";
}

// The two ways of being the contents topic have equal weight: whichever stands first in the file
// is opened.
TEST_F(FindTopicTest, AnEarlierContentsTopicWinsOverAContentsHeader) {
  Start();
  Write("topics.hlp", DosText({"*Contents*", "named contents", "*END*", "**Main**", "main", "*END*"}));
  EXPECT_EQ(Opened("Contents"), "named contents");
  Write("topics.hlp", DosText({"**Main**", "main", "*END*", "*Contents*", "named contents", "*END*"}));
  EXPECT_EQ(Opened("Contents"), "main");
}

TEST_F(FindTopicTest, LoneLineFeedsAndBinaryBytesAreCharactersOfALine) {
  Start();
  // A file written with LF line ends is one long line to the reader: no header is found.
  Write("topics.hlp", "*Unix*\nbody\n*END*\n");
  // The whole text is one line that starts with an asterisk but ends with a line feed, so it does
  // not count as a header.
  EXPECT_EQ(Opened("Unix"), "(missing)");
  // The s suffix keeps the zero bytes; a plain literal would end at the first one and write an
  // empty file. The first line is no header because other bytes stand before its asterisk.
  Write("topics.hlp", "\0\xFF\x01*Bin*\r\n*B\0n*\r\nfound\r\n"s);
  EXPECT_EQ(Opened("B\0n"s), "found");
  // Ctrl-Z ends the file.
  Write("topics.hlp", "*A*\r\n\x1a*B*\r\nb\r\n");
  EXPECT_EQ(Opened("B"), "(missing)");
}

}  // namespace
