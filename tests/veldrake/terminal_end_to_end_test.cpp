// The built editor in a real pseudo-terminal (tmux): what a person sees, with the colours, a
// mouse click, a definition created and saved, and the closing box left above the prompt.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process_watch.h"
#include "tests/support/temp_dir.h"
#include "tests/veldrake/shell.h"
#include "tests/veldrake/tmux_session.h"

namespace {

using veldrake_test::Cell;
using veldrake_test::CellAt;
using veldrake_test::Cells;
using veldrake_test::Quoted;
using veldrake_test::RowText;
using veldrake_test::RowWith;
using veldrake_test::ShellOutput;
using veldrake_test::TmuxSession;

const char* const kWhite = "255;255;255";
const char* const kBlue = "0;0;170";
const char* const kBlack = "0;0;0";
const char* const kCyan = "0;170;170";
const char* const kYellow = "255;255;85";

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ShellOutput("tmux -V 2>/dev/null").empty()) GTEST_SKIP() << "tmux is not installed";
    temp = std::make_unique<testing_support::TempDirectory>();
    directory = temp->path();
    program = std::string(PROGRAM_DIR) + "/veldrake";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
  }

  // The editor in the scratch directory, then `after` in its shell.
  void Start(const std::string& after) {
    session = std::make_unique<TmuxSession>("cd " + Quoted(directory) +
                                            " && TERM=tmux-256color COLORTERM=truecolor " +
                                            Quoted(program) + "; " + after);
  }
  // After the editor ends the shell writes a prompt line of its own below it.
  void StartWithPrompt() { Start("echo \"PROMPT exit=$?\"; sleep 600"); }

  // Each key, text or click once the editor waits with everything before it read and acted
  // on, as a person types after seeing the screen.
  void Send(const std::string& keys) {
    WaitIdle();
    session->Send(keys);
  }
  void SendText(const std::string& text) {
    WaitIdle();
    session->SendText(text);
  }
  // Several keys in one write, once the editor waits: they reach it in one read, as keys
  // typed faster than a slow link carries them, pasted or sent by a script do.
  void SendTogether(const std::string& keys) {
    WaitIdle();
    session->Send(keys);
  }
  void Click(int column, int row) {
    WaitIdle();
    session->Click(column, row);
  }
  Cells Screen() { return session->Screen(); }
  Cells WaitFor(const std::string& text, int row = 0) { return session->WaitFor(text, row); }
  // Everything sent so far has been read and acted on.
  void WaitIdle() { session->WaitIdle("veldrake"); }

  std::unique_ptr<testing_support::TempDirectory> temp;
  std::string directory, program;
  std::unique_ptr<TmuxSession> session;
};

// A line of the terminal without its trailing blanks.
std::string Line(const Cells& cells, int row) {
  std::string text = RowText(cells, row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The closing box as the normal screen shows it once the editor has ended: its top frame line
// on row `top`, below the shell's lines; its nineteen rows black on cyan at columns 18-62, its
// shadow one column right and one row down in black, the rest of every line in the
// terminal's own colours.
void ExpectClosingBox(const Cells& cells, int top) {
  EXPECT_NE(RowText(cells, top).find("Program Information"), std::string::npos);
  EXPECT_EQ(CellAt(cells, 18, top).text, "┌");
  EXPECT_NE(RowText(cells, top + 2).find("VELDRAKE"), std::string::npos);
  EXPECT_NE(RowText(cells, top + 18).find("Program Information"), std::string::npos);
  EXPECT_EQ(CellAt(cells, 62, top + 18).text, "┘");
  EXPECT_EQ(CellAt(cells, 20, top + 6).fg, kBlack);
  for (int r = top; r <= top + 19; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool box = r <= top + 18 && c >= 18 && c <= 62;
      const bool shadow = (c == 63 && r > top) || (r == top + 19 && c >= 19 && c <= 63);
      const std::string want = box ? kCyan : shadow ? kBlack : "";
      ASSERT_EQ(CellAt(cells, c, r).bg, want) << "column " << c << " row " << r;
    }
  }
  EXPECT_EQ(RowText(cells, top + 19).find_first_not_of(' '), std::string::npos) << "the shadow";
}

}  // namespace

TEST_F(TerminalEndToEnd, CreateASavedDefinitionWithKeysAndClicksThenQuitToThePrompt) {
  StartWithPrompt();
  Cells start = WaitFor("Press ALT+Highlighted Character", 25);
  EXPECT_EQ(RowText(start, 1).substr(0, 16), " File Menu  Help");
  const Cell& hot = CellAt(start, 2, 1);
  EXPECT_EQ(hot.text, "F");
  EXPECT_EQ(hot.fg, kYellow);
  EXPECT_EQ(hot.bg, kCyan);
  EXPECT_EQ(CellAt(start, 3, 1).fg, kBlack);
  EXPECT_EQ(CellAt(start, 3, 1).bg, kCyan);
  EXPECT_EQ(CellAt(start, 2, 25).bg, kCyan);  // the status line
  EXPECT_EQ(CellAt(start, 40, 12).bg, kBlue);  // the desktop
  int title = 0;
  for (int r = 2; r <= 24 && !title; ++r) {
    if (RowText(start, r).find("VELDRAKE.EXE") != std::string::npos) title = r;
  }
  ASSERT_NE(title, 0);
  int column = int(RowText(start, title).find("VELDRAKE.EXE")) + 1;
  EXPECT_EQ(CellAt(start, column, title).fg, kYellow);
  EXPECT_EQ(CellAt(start, column, title).bg, kBlue);
  EXPECT_NE(RowText(start, title - 2).find("Printer Definition Utility"), std::string::npos);
  EXPECT_EQ(CellAt(start, column, title - 2).fg, kWhite);

  Click(4, 1);
  Cells menu = WaitFor("New Definition File   Alt+N", 3);
  EXPECT_NE(RowText(menu, 2).find("┌"), std::string::npos);
  Click(5, 3);
  WaitFor("New File Name:");
  SendText("tty");
  Send("F10");
  WaitFor("Printer Codes - Enter 'esc' for Escape Code", 2);
  SendText("Terminal Printer");
  Send("Tab");
  SendText("esc(s1S");
  WaitFor("esc(s1S", 6);
  Send("F10");
  WaitFor("Press ALT+Highlighted Character", 25);
  Send("M-x");

  // The shell's screen is back, its cursor was on row 1: the box from row 2, the prompt on
  // the line below its shadow.
  WaitFor("PROMPT exit=0");
  Cells end = session->History();
  ExpectClosingBox(end, 2);
  EXPECT_EQ(Line(end, 22), "PROMPT exit=0");

  std::ifstream in(directory + "/tty.def", std::ios::binary);
  std::vector<unsigned char> record((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(record.size(), 2301u);
  EXPECT_EQ(std::string(record.begin() + 1, record.begin() + 1 + record[0]), "Terminal Printer");
  EXPECT_EQ(std::string(record.begin() + 105, record.begin() + 105 + record[104]),
            "\x1b(s1S");
}

TEST_F(TerminalEndToEnd, HelpFromTheMenuBarFollowsHotSpotsSearchesAndGivesTheScreenBack) {
  StartWithPrompt();
  Cells start = WaitFor("Press ALT+Highlighted Character", 25);
  Send("F1");
  Cells contents = WaitFor("┌─ Contents ─");
  int top = 0;
  for (int r = 2; r <= 24 && !top; ++r)
    if (RowText(contents, r).find("┌─ Contents ─") != std::string::npos) top = r;
  ASSERT_NE(top, 0);
  EXPECT_NE(RowText(contents, top + 1).find("VELDRAKE Help Contents"), std::string::npos);
  // The first hot spot has the cursor, light green on red; Tab moves to the next.
  int spotRow = 0;
  for (int r = top + 1; r <= 24 && !spotRow; ++r)
    if (RowText(contents, r).find("Definition files") != std::string::npos) spotRow = r;
  ASSERT_NE(spotRow, 0);
  const Cells spot = WaitFor("Definition files", spotRow);
  int spotColumn = 1;
  while (spotColumn < 80 && CellAt(spot, spotColumn, spotRow).text != "D") ++spotColumn;
  EXPECT_EQ(CellAt(spot, spotColumn, spotRow).fg, "85;255;85");
  EXPECT_EQ(CellAt(spot, spotColumn, spotRow).bg, "170;0;0");
  Send("Tab");
  Send("Enter");
  WaitFor("┌─ Escape Codes ─");
  WaitFor("[Back]");
  Send("BSpace");
  Cells back = WaitFor("┌─ Contents ─");
  EXPECT_EQ(RowText(back, top).find("[Back]"), std::string::npos);

  Send("F3");
  WaitFor("Search The Help");
  SendText("landscape");
  Send("F10");
  Cells results = WaitFor("Please select a help topic (");
  int listRow = 0;
  for (int r = 8; r <= 20 && !listRow; ++r)
    if (RowText(results, r).find("Landscape") != std::string::npos) listRow = r;
  ASSERT_NE(listRow, 0) << "the topic Landscape is among the results";
  int column = int(std::string(RowText(results, listRow)).find("Landscape"));
  // Down to the Landscape line, and open it.
  for (int r = 9; r < listRow; ++r) Send("Down");
  Send("Enter");
  Cells topic = WaitFor("┌─ Landscape ─");
  int bottom = 0;
  for (int r = 2; r <= 24; ++r)
    if (RowText(topic, r).find("┌─ Landscape ─") != std::string::npos) bottom = r;
  while (bottom < 25 && RowText(topic, bottom).find(" F2=Contents ") == std::string::npos) ++bottom;
  ASSERT_LT(bottom, 25);
  EXPECT_EQ(RowText(topic, bottom).find("F3=Search"), std::string::npos)
      << "no search inside the search";
  Send("Escape");
  Cells again = session->WaitGone("┌─ Landscape ─");
  EXPECT_NE(RowText(again, listRow).find("Landscape"), std::string::npos);
  EXPECT_EQ(int(std::string(RowText(again, listRow)).find("Landscape")), column);
  Send("Escape");
  WaitFor("F3=Search");
  Send("Escape");

  // Everything closed: the screen is the one the menu bar showed (the clock aside).
  WaitFor("Press ALT+Highlighted Character", 25);
  Cells end = session->WaitGone("Contents", top);
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(RowText(end, r), RowText(start, r)) << "row " << r;
  EXPECT_EQ(RowText(end, 1).substr(0, 16), " File Menu  Help");
  Send("M-x");
  WaitFor("PROMPT exit=0");
}

// The time stamp the details panel shows for a host file: local time, two-second steps.
std::string ShownTimeStamp(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return "";
  tm local{};
  localtime_r(&st.st_mtime, &local);
  int hour = local.tm_hour > 12 ? local.tm_hour - 12 : local.tm_hour == 0 ? 12 : local.tm_hour;
  char text[96];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d%s %02d/%02d/%04d", hour, local.tm_min,
                local.tm_sec / 2 * 2, local.tm_hour >= 12 ? "pm" : "am", local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900);
  return text;
}

TEST_F(TerminalEndToEnd, OpenShowsTheSampleDefinitionsWithTheirDetailsAndOpensOne) {
  StartWithPrompt();
  WaitFor("Press ALT+Highlighted Character", 25);
  // The clock in the top right corner of the menu bar: " h:mm:ss" and am or pm.
  std::string top = RowText(WaitFor("m", 1), 1);
  ASSERT_GE(top.size(), 79u) << top;
  EXPECT_EQ(top.substr(71, 1) + top.substr(74, 1), "::") << top;
  EXPECT_TRUE(top.substr(77, 2) == "am" || top.substr(77, 2) == "pm") << top;
  Send("M-o");
  // The footer is among the last rows of the frame to reach the terminal: once it shows, the
  // rows above it have come too.
  Cells picker = WaitFor(" ENTER to select, ESC aborts ", 23);
  EXPECT_NE(RowText(picker, 5).find("Selection Details"), std::string::npos);
  EXPECT_NE(RowText(picker, 3).find(" Press ALT-[drive letter] to log drive "), std::string::npos);
  // The program directory: "..", then the two samples in lower case.
  EXPECT_EQ(CellAt(picker, 7, 4).text + CellAt(picker, 8, 4).text + CellAt(picker, 9, 4).text, ".. ");
  EXPECT_NE(RowText(picker, 5).find("dotmatrx.def"), std::string::npos);
  EXPECT_NE(RowText(picker, 6).find("laser.def"), std::string::npos);
  EXPECT_NE(RowText(picker, 18).find("Total Files : 2"), std::string::npos) << RowText(picker, 18);

  SendText("l");
  Cells laser = WaitFor("LASER.DEF", 11);
  EXPECT_NE(RowText(laser, 12).find("Size : 2,301 bytes"), std::string::npos) << RowText(laser, 12);
  std::string stamp = ShownTimeStamp(std::string(PROGRAM_DIR) + "/laser.def");
  ASSERT_FALSE(stamp.empty());
  EXPECT_NE(RowText(laser, 13).find("Date : " + stamp), std::string::npos) << RowText(laser, 13);
  EXPECT_EQ(CellAt(laser, 7, 6).fg, kBlack) << "the highlight bar";
  EXPECT_EQ(CellAt(laser, 7, 6).bg, "0;170;0");

  Send("Enter");
  Cells form = WaitFor("Printer Codes - Enter 'esc' for Escape Code", 2);
  bool named = false;
  for (int r = 3; r <= 24; ++r) named = named || RowText(form, r).find("PCL Laser Printer") != std::string::npos;
  EXPECT_TRUE(named);
  Send("Escape");
  WaitFor("Press ALT+Highlighted Character", 25);
  Send("M-x");
  WaitFor("PROMPT exit=0");
}

TEST_F(TerminalEndToEnd, ViewDocumentationShowsTheManualAndEscReturnsToTheMenu) {
  StartWithPrompt();
  // The first lines of the documentation beside the program, as the viewer's 73 columns show
  // them.
  std::ifstream doc(std::string(PROGRAM_DIR) + "/VELDRAKE.DOC", std::ios::binary);
  ASSERT_TRUE(doc) << "VELDRAKE.DOC is installed beside the program";
  std::vector<std::string> lines;
  for (std::string line; lines.size() < 30 && std::getline(doc, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(0, 73));
  }
  ASSERT_EQ(lines.size(), 30u);
  ASSERT_EQ(lines[6], "  Contents");

  WaitFor("Press ALT+Highlighted Character", 25);
  Send("M-h");
  Cells menu = WaitFor("View Documentation");
  int row = 0;
  for (int r = 2; r <= 24 && !row; ++r) {
    if (RowText(menu, r).find("View Documentation") != std::string::npos) row = r;
  }
  Click(int(RowText(menu, row).find("View Documentation")) + 1, row);
  Cells shown = WaitFor("Cursor Up/Dn/Lt/Rt, Page Up/Dn, Home/End", 25);
  EXPECT_EQ(CellAt(shown, 3, 3).text, "┌");
  EXPECT_EQ(CellAt(shown, 77, 23).text, "┘");
  // The window's 19 text rows show the manual from line `top` (0-based) in its frame.
  auto expectPage = [&](const Cells& cells, size_t top) {
    for (int r = 4; r <= 22; ++r) {
      std::string text = RowText(cells, r);
      // Row 4 holds "│" then the line from column 4; compare the line's own characters.
      std::string expected = lines[top + size_t(r - 4)];
      size_t bar = text.find("│");
      ASSERT_NE(bar, std::string::npos) << text;
      std::string inside = text.substr(bar + std::string("│").size(), expected.size());
      EXPECT_EQ(inside, expected) << "row " << r;
      EXPECT_EQ(CellAt(cells, 77, r).text, "│") << "row " << r;
    }
    EXPECT_EQ(CellAt(cells, 77, 23).text, "┘");
    EXPECT_NE(RowText(cells, 25).find("Cursor Up/Dn/Lt/Rt"), std::string::npos);
  };
  expectPage(shown, 0);
  // Line by line down and back: the terminal scrolls the window's rows, and only those.
  for (int step = 1; step <= 6; ++step) {
    Send("Down");
    WaitFor("Contents", 10 - step);
  }
  Send("Up");
  WaitFor("Contents", 5);
  Send("Up");
  expectPage(WaitFor("Contents", 6), 4);

  Send("Escape");
  Cells back = WaitFor("Press ALT+Highlighted Character", 25);
  EXPECT_EQ(RowText(back, 25).find("Cursor Up/Dn"), std::string::npos);
  // The manual's text is gone: its first line that the menu screen never shows.
  std::string heading;
  const Cells before = menu;
  for (size_t i = 0; i < lines.size() && heading.empty(); ++i) {
    size_t from = lines[i].find_first_not_of(' ');
    if (from == std::string::npos) continue;
    std::string text = lines[i].substr(from);
    bool onMenuScreen = false;
    for (int r = 1; r <= 25; ++r) onMenuScreen |= RowText(before, r).find(text) != std::string::npos;
    if (!onMenuScreen) heading = text;
  }
  ASSERT_FALSE(heading.empty());
  for (int r = 2; r <= 24; ++r) {
    EXPECT_EQ(RowText(back, r).find(heading), std::string::npos) << "row " << r;
  }
  Send("M-x");
  // The shell has its screen again: the closing box, then its prompt.
  Cells end = WaitFor("PROMPT exit=0");
  EXPECT_EQ(RowWith(end, "Cursor Up/Dn"), 0);
  EXPECT_NE(RowText(end, 22).find("PROMPT exit=0"), std::string::npos);
}

// The text of the help hot spot that has the cursor (light green on red); empty for none.
std::string HighlightedSpot(const Cells& cells) {
  std::string text;
  for (int r = 2; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c)
      if (CellAt(cells, c, r).fg == "85;255;85" && CellAt(cells, c, r).bg == "170;0;0")
        text += CellAt(cells, c, r).text;
  return text;
}

TEST_F(TerminalEndToEnd, KeysThatArriveTogetherAreAllActedOn) {
  StartWithPrompt();
  WaitFor("Press ALT+Highlighted Character", 25);
  // At the menu bar: Alt+H drops the Help menu, and the h with it chooses Help Contents.
  SendTogether("M-h h");
  Cells contents = WaitFor("VELDRAKE Help Contents");
  EXPECT_EQ(HighlightedSpot(contents), "Definition files");
  // In help: three Tabs in one write move three hot spots on; three Shift+Tabs, each typed
  // after the last was acted on, come back to the first.
  SendTogether("Tab Tab Tab");
  const Cells moved = session->WaitUntil(
      [](const Cells& cells) {
        const std::string spot = HighlightedSpot(cells);
        return !spot.empty() && spot != "Definition files";
      },
      "the cursor on another hot spot");
  WaitIdle();
  const std::string third = HighlightedSpot(Screen());
  EXPECT_EQ(HighlightedSpot(moved), third) << "the Tabs were acted on one by one";
  for (int i = 0; i < 3; ++i) Send("BTab");
  WaitIdle();
  EXPECT_EQ(HighlightedSpot(Screen()), "Definition files") << "moved from " << third;

  // A pick list: the search results, three lines down and chosen in one write.
  Send("F3");
  WaitFor("Search The Help");
  SendText("landscape");
  Send("F10");
  Cells results = WaitFor("Please select a help topic (");
  const int first = RowWith(results, "│Contents ");
  ASSERT_NE(first, 0);
  std::string fourth = RowText(results, first + 3);
  fourth = fourth.substr(fourth.find("│", fourth.find("│", fourth.find("│") + 1) + 1) + 3);
  fourth = fourth.substr(0, fourth.find("  "));
  ASSERT_FALSE(fourth.empty());
  SendTogether("Down Down Down Enter");
  WaitFor("┌─ " + fourth + " ─");
  Send("Escape");
  WaitFor("Please select a help topic (");
  Send("Escape");
  WaitFor("F3=Search");
  Send("Escape");
  WaitFor("Press ALT+Highlighted Character", 25);

  // The picker: Down Down to the second sample, the details follow.
  Send("M-o");
  WaitFor(" ENTER to select, ESC aborts ", 23);
  SendTogether("Down Down");
  WaitFor("LASER.DEF", 11);
  Send("Escape");
  WaitFor("Press ALT+Highlighted Character", 25);

  // The viewer: v in the Help menu opens it, and the End with it shows the manual's end.
  std::ifstream doc(std::string(PROGRAM_DIR) + "/VELDRAKE.DOC", std::ios::binary);
  ASSERT_TRUE(doc);
  std::string last;
  for (std::string line; std::getline(doc, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t from = line.find_first_not_of(' ');
    if (from != std::string::npos) last = line.substr(from, 40);
  }
  ASSERT_FALSE(last.empty());
  Send("M-h");
  WaitFor("View Documentation");
  SendTogether("v End");
  WaitFor(last);
  EXPECT_NE(RowText(Screen(), 25).find("Cursor Up/Dn/Lt/Rt"), std::string::npos);
  Send("Escape");
  WaitFor("Press ALT+Highlighted Character", 25);
  Send("M-x");
  WaitFor("PROMPT exit=0");
}

TEST_F(TerminalEndToEnd, TheKeyThatEndsALostButtonHoldIsActedOn) {
  StartWithPrompt();
  // Terminals lose a release when the pointer leaves the window with the button down. The
  // next key ends the hold and is then acted on, at the menu bar, in the picker and in a form,
  // though each of them empties the keyboard after handling a click.
  WaitFor("Press ALT+Highlighted Character", 25);
  SendText("\x1b[<0;40;12M");  // on the desktop: a click on nothing
  Send("M-n");
  WaitFor("New File Name:");

  SendText("\x1b[<0;70;20M");  // outside the form
  SendText("held");
  WaitFor("held");
  Send("Escape");
  WaitFor("Press ALT+Highlighted Character", 25);

  Send("M-o");
  WaitFor("ENTER to select, ESC aborts");
  SendText("\x1b[<0;40;24M");  // the picker's bottom frame line, right of the list
  Send("Escape");
  session->WaitGone("ENTER to select");
  // The picker empties the keyboard once it has closed: a key typed meanwhile would go too.
  Send("M-x");
  WaitFor("PROMPT exit=0");
}

TEST_F(TerminalEndToEnd, AProgramKilledOutrightAfterAScrollLeavesTheShellTheWholeScreen) {
  // SIGKILL cannot be caught: whatever scroll region the viewer's scrolling set must have been
  // given back once the screen was still, or the shell's lines stay inside that band. The
  // shell puts the line settings back first, so that where the kill left the cursor does not
  // matter.
  Start("stty sane; seq 40; echo KILLED; sleep 600");
  WaitFor("Press ALT+Highlighted Character", 25);
  Send("M-h");
  WaitFor("View Documentation", 6);
  Send("Down");
  Send("Down");
  Send("Enter");
  WaitFor("Cursor Up/Dn/Lt/Rt", 25);
  Send("Down");
  WaitFor("Contents", 9);
  Send("Down");
  WaitFor("Contents", 8);
  // The screen has been still long enough for the band to be given back.
  session->WaitWholeScrollRegion();
  const int pid = session->ProgramPid("veldrake");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid_t(pid), SIGKILL), 0);
  // 41 lines from the shell: the whole screen scrolled, the menu line off the top and the
  // status line up with everything else.
  Cells shown = WaitFor("KILLED");
  ASSERT_GE(shown.size(), 25u);
  EXPECT_EQ(RowText(shown, 1).find("File Menu"), std::string::npos) << RowText(shown, 1);
  EXPECT_EQ(RowText(shown, 25).find("Cursor Up/Dn"), std::string::npos) << RowText(shown, 25);
  EXPECT_NE(RowText(shown, 24).find("KILLED"), std::string::npos) << RowText(shown, 24);
}

// Lines the shell showed before the editor started are there after it ends, also in the
// scroll-back; the closing box follows them, the prompt follows the box. Suspended from
// outside and brought back with fg, it gives the shell its screen while stopped and takes its
// own again.
TEST_F(TerminalEndToEnd, TheShellsLinesStayAboveTheClosingBoxThroughASuspend) {
  session = std::make_unique<TmuxSession>(
      "cd " + Quoted(directory) + " && PS1='$ ' exec bash --norc --noprofile -i");
  // The shell waits for a command: its last line is its prompt.
  auto prompt = [](const Cells& cells) {
    int last = int(cells.size());
    while (last > 0 && Line(cells, last).empty()) --last;
    return Line(cells, last) == "$";
  };
  session->WaitUntil(prompt, "the shell's prompt");
  session->SendToShell("seq 1 40; TERM=tmux-256color COLORTERM=truecolor " + Quoted(program));
  WaitFor("Press ALT+Highlighted Character", 25);
  Send("M-f");
  WaitFor("New Definition File   Alt+N", 3);
  const int pid = session->ProgramPid("veldrake");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid_t(pid), SIGTSTP), 0);
  Cells stopped = WaitFor("Stopped");
  EXPECT_EQ(RowWith(stopped, "File Menu"), 0) << "the shell's screen while stopped";
  EXPECT_NE(RowWith(stopped, "40"), 0);
  session->SendToShell("fg");
  // Back on its own screen as it was, the menu still open.
  WaitFor("New Definition File   Alt+N", 3);
  Send("Escape");
  WaitFor("Press ALT+Highlighted Character", 25);
  Send("M-x");
  WaitFor("Program Information");
  session->WaitUntil(prompt, "the prompt after the box");
  session->SendToShell("echo AFTER");
  WaitFor("AFTER");

  const Cells all = session->History();
  int first = 1;
  while (first <= int(all.size()) && Line(all, first) != "1") ++first;
  ASSERT_LE(first, int(all.size())) << "the shell's first line is gone";
  for (int n = 1; n <= 40; ++n) {
    EXPECT_EQ(Line(all, first + n - 1), std::to_string(n)) << "the shell's line " << n;
  }
  const int top = RowWith(all, "Program Information");
  ASSERT_GT(top, first + 40);
  EXPECT_EQ(RowWith(all, "File Menu"), 0) << "nothing of the program's screen is left";
  ExpectClosingBox(all, top);
  EXPECT_EQ(RowText(all, top - 1).find_first_not_of(' '), std::string::npos)
      << "the shell's cursor line before the box";
  EXPECT_EQ(Line(all, top + 20), "$ echo AFTER");
  EXPECT_EQ(Line(all, top + 21), "AFTER");
}

// Ended by a signal, the editor leaves the shell its lines and writes no box.
TEST_F(TerminalEndToEnd, ASignalEndGivesTheShellItsScreenWithoutTheBox) {
  session = std::make_unique<TmuxSession>(
      "cd " + Quoted(directory) + " && seq 1 3 && TERM=tmux-256color COLORTERM=truecolor " +
      Quoted(program) + "; echo \"PROMPT exit=$?\"; sleep 600");
  WaitFor("Press ALT+Highlighted Character", 25);
  const int pid = session->ProgramPid("veldrake");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid_t(pid), SIGTERM), 0);
  Cells end = WaitFor("PROMPT exit=143");
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(RowText(end, n), std::to_string(n));
  // The shell's cursor was on row 4; its report of the signal may come first.
  const int promptRow = RowWith(end, "PROMPT exit=143");
  EXPECT_TRUE(promptRow == 4 || (promptRow == 5 && Line(end, 4) == "Terminated")) << promptRow;
  EXPECT_EQ(RowWith(session->History(), "Program Information"), 0);
  EXPECT_EQ(RowWith(session->History(), "File Menu"), 0);
}

// Typed UTF-8: what code page 437 has arrives as its code and is stored so; what it lacks
// rings the bell once for the write that held it and is stored as nothing.
TEST_F(TerminalEndToEnd, EveryCodePageCharacterCanBeTypedAndTheRestRings) {
  StartWithPrompt();
  const std::string log = directory + "/output.log";
  session->LogOutput(log);
  auto bells = [&] {
    std::ifstream in(log, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return std::count(bytes.begin(), bytes.end(), '\a');
  };
  WaitFor("Press ALT+Highlighted Character", 25);
  Send("M-n");
  WaitFor("New File Name:");
  SendText("caf\xc3\xa9");
  WaitFor("café");
  Send("F10");
  WaitFor("Printer Codes - Enter 'esc' for Escape Code", 2);
  // One write each: characters to keep and, among them, characters to drop.
  SendText("Caf\xc3\xa9 \xc2\xa3\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x82\xacx");
  WaitFor("Café £üx", 4);
  WaitIdle();
  EXPECT_TRUE(testing_support::PollUntil([&] { return bells() == 1; })) << bells() << " bells";
  Send("Tab");
  SendText("esc(s\xe2\x82\xac" "3B\xc3\x9f");
  WaitFor("esc(s3Bß", 6);
  WaitIdle();
  EXPECT_TRUE(testing_support::PollUntil([&] { return bells() == 2; })) << bells() << " bells";
  Send("F10");
  WaitFor("Press ALT+Highlighted Character", 25);
  Send("M-x");
  WaitFor("PROMPT exit=0");
  EXPECT_EQ(bells(), 2);

  // The new file has the name as typed, in the host's UTF-8; the record the code page's bytes.
  std::ifstream in(directory + "/caf\xc3\xa9.def", std::ios::binary);
  std::vector<unsigned char> record((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(record.size(), 2301u);
  EXPECT_EQ(std::string(record.begin() + 1, record.begin() + 1 + record[0]),
            "Caf\x82 \x9c\x81x");
  EXPECT_EQ(std::string(record.begin() + 105, record.begin() + 105 + record[104]),
            "\x1b(s3B\xe1");
}
