#include "platform/dos/text_file.h"

#include <random>

#include "temp_dir.h"

namespace {

using dos_test::TempDirTest;
using LineList = std::vector<std::string>;

class DosText : public TempDirTest {
 protected:
  std::vector<std::string> Lines(const std::string& content) {
    Write("t.txt", content);
    dos::TextFile t;
    std::vector<std::string> lines;
    EXPECT_EQ(dos::OpenText("T.TXT", t), 0);
    std::string line;
    while (!dos::TextEof(t)) {
      EXPECT_TRUE(dos::ReadLine(t, line));
      lines.push_back(line);
    }
    EXPECT_FALSE(dos::ReadLine(t, line));
    EXPECT_EQ(line, "");
    dos::CloseText(t);
    return lines;
  }
  LineList Starting(const std::string& content, char first);
  LineList ReadOneByOne(const std::string& content, char first);
};


TEST_F(DosText, LineEndsAsDosReadsThem) {
  EXPECT_EQ(Lines("one\r\ntwo\r\n"), (LineList{"one", "two"}));
  EXPECT_EQ(Lines("one\rtwo"), (LineList{"one", "two"}));             // CR alone, no end at the end
  EXPECT_EQ(Lines("a\nb\r\nc"), (LineList{"a\nb", "c"}));             // a lone LF is a character
  EXPECT_EQ(Lines("\r\n\r\nx\r\n"), (LineList{"", "", "x"}));
  EXPECT_EQ(Lines("a\r\r\nb"), (LineList{"a", "", "b"}));
  EXPECT_EQ(Lines(""), (LineList{}));
  EXPECT_EQ(Lines("top\r\nend\x1a" "after\r\nmore\r\n"), (LineList{"top", "end"}));   // Ctrl-Z ends
  EXPECT_EQ(Lines("\x1a" "hidden"), (LineList{}));
}

TEST_F(DosText, LongLinesKeep255AndSkipTheRest) {
  std::string longLine(300, 'x');
  longLine[254] = 'E';
  auto lines = Lines(longLine + "\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].back(), 'E');
  EXPECT_EQ(lines[1], "next");
}

TEST_F(DosText, LinesAcrossBufferBoundaries) {
  // Lines of every length around the buffer size, so that CR and LF fall on either side.
  std::string content;
  LineList expected;
  for (int i = 0; i < 3000; ++i) {
    std::string line(size_t(i % 37), char('a' + i % 26));
    content += line + (i % 5 == 0 ? "\r" : "\r\n");
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(content), expected);
}

// The lines SkipToLineStarting stops at, each as the ReadLine after it gives it.
LineList DosText::Starting(const std::string& content, char first) {
  Write("t.txt", content);
  dos::TextFile t;
  EXPECT_EQ(dos::OpenText("T.TXT", t), 0);
  LineList lines;
  std::string line;
  while (dos::SkipToLineStarting(t, first)) {
    EXPECT_TRUE(dos::ReadLine(t, line));
    lines.push_back(line);
  }
  EXPECT_TRUE(dos::TextEof(t));
  EXPECT_FALSE(dos::ReadLine(t, line));
  dos::CloseText(t);
  return lines;
}

// The lines of a reading line by line that begin with `first`.
LineList DosText::ReadOneByOne(const std::string& content, char first) {
  LineList lines;
  for (const std::string& line : Lines(content))
    if (!line.empty() && line.front() == first) lines.push_back(line);
  return lines;
}

TEST_F(DosText, SkippingStopsAtTheLinesThatBeginWithTheCharacter) {
  const std::string longLine = "*" + std::string(299, 'x');
  struct Case {
    std::string content;
    LineList lines;
  } cases[] = {
      {"*a\r\nb\r\n*c", {"*a", "*c"}},
      {"x*y\r\n*z\r\n", {"*z"}},             // one within a line is passed over
      {"a\n*b\r\n", {}},                      // after a lone LF: still within the line
      {"a\r*b", {"*b"}},                       // a CR alone ends a line
      {"a\r\n\n*b\r\n", {}},                  // the second LF begins the line
      {"a\r\r\n*b", {"*b"}},
      {"\r\n*", {"*"}},
      {"*", {"*"}},
      {"**\r\n***\r\n", {"**", "***"}},
      {"*top\r\n\x1a*hidden\r\n", {"*top"}}, // Ctrl-Z ends the text
      {"", {}},
      {"no star at all\r\n", {}},
      {longLine + "\r\n*next", {longLine.substr(0, 255), "*next"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Starting(c.content, '*'), c.lines) << "«" << c.content << "»";
}

TEST_F(DosText, SkippingAcrossTheBlocksReadFindsWhatReadingEveryLineFinds) {
  // The line end before a line that begins with "*", and stars within lines, on every place
  // around the ends of the first blocks read: a CR, a CR LF (split or not), a lone LF.
  for (size_t boundary : {dos::kTextBlockBytes, 2 * dos::kTextBlockBytes}) {
    for (const char* end : {"\r", "\r\n", "\n"}) {
      for (size_t at = boundary - 3; at <= boundary + 3; ++at) {
        SCOPED_TRACE("line end «" + std::string(end == std::string("\n") ? "LF" : end[1] ? "CR LF" : "CR") +
                     "» at " + std::to_string(at));
        std::string content = "*first\r\n";
        while (content.size() + 82 < at) content += std::string(40, 'y') + "*" + std::string(39, 'y') + "\r\n";
        content += std::string(at - content.size(), 'y') + end + "*after\r\nz*\r\n*last";
        const LineList found = Starting(content, '*');
        EXPECT_EQ(found, ReadOneByOne(content, '*'));
        EXPECT_EQ(found.back(), "*last");
      }
    }
  }
}

TEST_F(DosText, SkippingRandomTextFindsWhatReadingEveryLineFinds) {
  std::mt19937 rng(6401);
  const char alphabet[] = {'*', '\r', '\n', 'a', ' ', '*', '\r'};
  std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
  for (int round = 0; round < 40; ++round) {
    // Up to a few blocks, with runs of plain text so that lines come long and short.
    const size_t size = std::uniform_int_distribution<size_t>(0, 3 * dos::kTextBlockBytes)(rng);
    std::string content;
    while (content.size() < size) {
      if (rng() % 8 == 0) content += std::string(rng() % 400, 'w');
      content += alphabet[pick(rng)];
    }
    EXPECT_EQ(Starting(content, '*'), ReadOneByOne(content, '*')) << "round " << round;
  }
}

TEST_F(DosText, OpenFailuresAreReported) {
  dos::TextFile t;
  EXPECT_EQ(dos::OpenText("none.txt", t), dos::FileNotFound);
  EXPECT_TRUE(dos::TextEof(t));
  std::string line;
  EXPECT_FALSE(dos::ReadLine(t, line));
  MakeDir("sub");
  EXPECT_EQ(dos::OpenText("sub", t), dos::AccessDenied);
  Write("sub/in.txt", "in\r\n");
  ASSERT_EQ(dos::OpenText("SUB\\IN.TXT", t), 0);
  EXPECT_TRUE(dos::ReadLine(t, line));
  EXPECT_EQ(line, "in");
  dos::CloseText(t);
  EXPECT_EQ(t.fd, -1);
}

}  // namespace
