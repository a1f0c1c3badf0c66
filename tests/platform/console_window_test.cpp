#include "platform/console_window.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_machine.h"

namespace {

using testing_support::TestMachine;

// Fills the whole screen with `ch` in attribute 0x1F, so untouched cells are easy to tell.
void FillScreen(pc::Machine& m, char ch) {
  for (int i = 0; i < pc::kVideoBytes; i += 2) {
    m.video[size_t(i)] = uint8_t(ch);
    m.video[size_t(i) + 1] = 0x1F;
  }
}

TEST(ConsoleWindowTest, FreshMachineHasWholeScreenWindowAndDefaultAttribute) {
  {
    TestMachine t;
    t.Start();
    pc::Window(5, 5, 10, 10);
    pc::SetTextAttr(0x4E);
  }
  TestMachine t;
  t.host.caps.rows = 50;
  t.Start();
  EXPECT_EQ(pc::WindowLeft(), 0);
  EXPECT_EQ(pc::WindowTop(), 0);
  EXPECT_EQ(pc::WindowRight(), 79);
  EXPECT_EQ(pc::WindowBottom(), 49);
  EXPECT_EQ(pc::TextAttr(), 0x07);
  EXPECT_FALSE(pc::StreamOutput());
}

TEST(ConsoleWindowTest, WindowSetsBoundsAndHomesCursorBadRectanglesAreIgnored) {
  TestMachine t;
  pc::Machine& m = t.Start();
  pc::Window(11, 6, 20, 8);
  EXPECT_EQ(pc::WindowLeft(), 10);
  EXPECT_EQ(pc::WindowRight(), 19);
  EXPECT_EQ(pc::WindowTop(), 5);
  EXPECT_EQ(pc::WindowBottom(), 7);
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 1);
  EXPECT_EQ(m.cursorColumn, 10);
  EXPECT_EQ(m.cursorRow, 5);

  const int bad[][4] = {{0, 1, 10, 10}, {5, 1, 4, 10}, {1, 1, 81, 10},
                        {1, 0, 10, 10}, {1, 6, 10, 5}, {1, 1, 80, 26}};
  for (const auto& r : bad) {
    pc::Window(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(pc::WindowLeft(), 10) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
    EXPECT_EQ(pc::WindowBottom(), 7) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
  }

  pc::GotoXY(10, 3);
  EXPECT_EQ(pc::WhereX(), 10);
  EXPECT_EQ(pc::WhereY(), 3);
  pc::GotoXY(11, 1);  // past the right edge: ignored
  pc::GotoXY(1, 4);   // past the bottom: ignored
  pc::GotoXY(0, 1);
  EXPECT_EQ(pc::WhereX(), 10);
  EXPECT_EQ(pc::WhereY(), 3);
  EXPECT_EQ(m.cursorColumn, 19);
  EXPECT_EQ(m.cursorRow, 7);
}

TEST(ConsoleWindowTest, WriteWrapsAtRightEdgeAndScrollsOnlyTheWindow) {
  TestMachine t;
  pc::Machine& m = t.Start();
  FillScreen(m, '.');
  pc::Window(11, 6, 15, 7);
  pc::SetTextAttr(0x2A);
  pc::Write("ABCDEFG");
  EXPECT_EQ(t.Row(6, 10, 16), ".ABCDE.");
  EXPECT_EQ(t.Row(7, 10, 16), ".FG....");
  EXPECT_EQ(t.Attr(11, 6), 0x2A);
  EXPECT_EQ(t.Attr(13, 7), 0x1F);
  EXPECT_EQ(pc::WhereX(), 3);
  EXPECT_EQ(pc::WhereY(), 2);

  // Filling the bottom row wraps and scrolls: the window moves up by one, a blank row enters.
  pc::Write("HIJKL");
  EXPECT_EQ(t.Row(6, 10, 16), ".FGHIJ.");
  EXPECT_EQ(t.Row(7, 10, 16), ".KL   .");
  EXPECT_EQ(t.Attr(14, 7), 0x2A);
  EXPECT_EQ(t.Row(5, 10, 16), ".......");
  EXPECT_EQ(t.Row(8, 10, 16), ".......");
  EXPECT_EQ(pc::WhereX(), 3);
  EXPECT_EQ(pc::WhereY(), 2);
}

TEST(ConsoleWindowTest, CarriageReturnLineFeedAndBackspace) {
  TestMachine t;
  pc::Machine& m = t.Start();
  FillScreen(m, '.');
  pc::Window(21, 2, 30, 4);
  pc::Write("abc\bX\r\nline2\n!");
  EXPECT_EQ(t.Row(2, 21, 30), "abX.......");
  EXPECT_EQ(t.Row(3, 21, 30), "line2.....");
  EXPECT_EQ(t.Row(4, 21, 30), ".....!....");
  pc::Write("\r\b");  // backspace at the left edge stays there
  EXPECT_EQ(pc::WhereX(), 1);
  pc::Write("\n");  // a line feed on the bottom row scrolls the window
  EXPECT_EQ(t.Row(2, 21, 30), "line2.....");
  EXPECT_EQ(t.Row(4, 21, 30), "          ");
  EXPECT_EQ(pc::WhereY(), 3);
  EXPECT_EQ(t.Char(20, 4), '.');
  EXPECT_EQ(t.Char(31, 4), '.');
}

TEST(ConsoleWindowTest, ClrScrAndClrEolStayInsideTheWindow) {
  TestMachine t;
  pc::Machine& m = t.Start();
  FillScreen(m, 'x');
  pc::Window(5, 3, 10, 5);
  pc::SetTextAttr(0x70);
  pc::GotoXY(3, 2);
  pc::ClrEol();
  EXPECT_EQ(t.Row(4, 1, 12), "xxxxxx    xx");
  EXPECT_EQ(t.Attr(7, 4), 0x70);
  EXPECT_EQ(t.Attr(11, 4), 0x1F);
  EXPECT_EQ(pc::WhereX(), 3);  // the cursor does not move

  pc::ClrScr();
  EXPECT_EQ(t.Row(2, 1, 12), "xxxxxxxxxxxx");
  for (int row = 3; row <= 5; ++row) EXPECT_EQ(t.Row(row, 1, 12), "xxxx      xx") << row;
  EXPECT_EQ(t.Row(6, 1, 12), "xxxxxxxxxxxx");
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 1);
}

TEST(ConsoleWindowTest, InsLineAndDelLineScrollFromTheCursorRow) {
  TestMachine t;
  pc::Machine& m = t.Start();
  FillScreen(m, '#');
  pc::Window(3, 2, 6, 5);
  pc::Write("aaaabbbbccccdddd");  // four full rows; the last wrap scrolls once
  // After the scroll the window holds b, c, d and a blank row.
  EXPECT_EQ(t.Row(2, 3, 6), "bbbb");
  EXPECT_EQ(t.Row(5, 3, 6), "    ");
  pc::GotoXY(2, 2);
  pc::SetTextAttr(0x30);
  pc::InsLine();
  EXPECT_EQ(t.Row(2, 1, 8), "##bbbb##");
  EXPECT_EQ(t.Row(3, 1, 8), "##    ##");
  EXPECT_EQ(t.Row(4, 1, 8), "##cccc##");
  EXPECT_EQ(t.Row(5, 1, 8), "##dddd##");
  EXPECT_EQ(t.Row(6, 1, 8), "########");
  EXPECT_EQ(t.Attr(3, 3), 0x30);
  EXPECT_EQ(pc::WhereX(), 2);
  EXPECT_EQ(pc::WhereY(), 2);

  pc::GotoXY(1, 1);
  pc::DelLine();
  EXPECT_EQ(t.Row(2, 1, 8), "##    ##");
  EXPECT_EQ(t.Row(3, 1, 8), "##cccc##");
  EXPECT_EQ(t.Row(4, 1, 8), "##dddd##");
  EXPECT_EQ(t.Row(5, 1, 8), "##    ##");
  EXPECT_EQ(t.Attr(4, 5), 0x30);
  EXPECT_EQ(t.Row(1, 1, 8), "########");

  // At the bottom row both just clear that row.
  pc::GotoXY(1, 3);
  pc::DelLine();
  EXPECT_EQ(t.Row(4, 1, 8), "##    ##");
  pc::GotoXY(1, 4);
  pc::Write("zz");
  pc::InsLine();
  EXPECT_EQ(t.Row(5, 1, 8), "##    ##");
  EXPECT_EQ(t.Row(6, 1, 8), "########");
}

TEST(ConsoleWindowTest, CursorPutElsewhereIsTakenBackIntoTheWindow) {
  TestMachine t;
  pc::Machine& m = t.Start();
  FillScreen(m, '.');
  pc::Window(10, 10, 12, 11);
  m.cursorColumn = 70;  // another routine moved the machine's cursor away
  m.cursorRow = 2;
  EXPECT_EQ(pc::WhereX(), 3);
  EXPECT_EQ(pc::WhereY(), 1);
  pc::Write("Q");
  EXPECT_EQ(t.Char(12, 10), 'Q');
  EXPECT_EQ(t.Char(71, 3), '.');
}

// The progress line of a command-line program: a prefix, then names rewritten after it.
void WriteProgress() {
  pc::Write("Now stamping : ");
  const int column = pc::WhereX();
  const int row = pc::WhereY();
  for (const char* name : {"A.TXT", "B\x01\x1b[2J.C"}) {
    pc::GotoXY(column, row);
    pc::ClrEol();
    pc::Write(name);
  }
  pc::GotoXY(1, row);
  pc::ClrEol();
  pc::Write("Ok.\r\n");
}

TEST(ConsoleWindowStreamTest, TerminalRewritesTheLineInPlace) {
  TestMachine t;
  t.host.caps.stdoutIsTerminal = true;
  pc::Machine& m = t.Start();
  pc::UseStreamOutput();
  EXPECT_TRUE(pc::StreamIsTerminal());
  WriteProgress();
  EXPECT_EQ(t.host.StandardOutput(),
            "Now stamping : "
            "\rNow stamping : \x1b[K" "A.TXT"
            "\rNow stamping : \x1b[K" "B??[2J.C"
            "\r\x1b[K" "Ok.\r\n");
  EXPECT_EQ(m.video[0], ' ');  // the screen is not written
  EXPECT_EQ(pc::WhereY(), 2);
}

TEST(ConsoleWindowStreamTest, PipeGetsNoControlSequences) {
  TestMachine t;
  t.Start();
  pc::UseStreamOutput();
  EXPECT_FALSE(pc::StreamIsTerminal());
  WriteProgress();
  pc::ClrScr();
  pc::InsLine();
  pc::DelLine();
  EXPECT_EQ(t.host.StandardOutput(), "Now stamping : A.TXTB??[2J.COk.\n");
}

TEST(ConsoleWindowStreamTest, ClearingPastTheWrittenTextPadsWithSpaces) {
  TestMachine t;
  t.host.caps.stdoutIsTerminal = true;
  t.Start();
  pc::UseStreamOutput();
  pc::Write("ab\rX");
  pc::GotoXY(5, 1);
  pc::ClrEol();
  pc::Write("Y");
  pc::GotoXY(2, 1);
  pc::ClrEol();
  EXPECT_EQ(t.host.StandardOutput(), "ab\rX\rXb  \x1b[KY\rX\x1b[K");
  EXPECT_EQ(pc::WhereX(), 2);
}

TEST(ConsoleWindowStreamTest, UpperHalfGoesOutAsTheCharactersItShows) {
  // 9Bh is a control introducer to some terminals when sent raw; in the code page it is a cent.
  for (bool terminal : {true, false}) {
    TestMachine t;
    t.host.caps.stdoutIsTerminal = terminal;
    t.Start();
    pc::UseStreamOutput();
    pc::Write("CAF\x82\x9B.TXT");
    EXPECT_EQ(t.host.StandardOutput(), "CAF\xC3\xA9\xC2\xA2.TXT") << terminal;
  }
}

}  // namespace
