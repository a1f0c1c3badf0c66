#include "platform/dos/text_file.h"

#include "temp_dir.h"

namespace {

using dos_test::TempDirTest;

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
};

using LineList = std::vector<std::string>;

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
