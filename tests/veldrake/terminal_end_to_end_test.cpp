// The built editor in a real pseudo-terminal (tmux): what a person sees, with the colours, a
// mouse click, a definition created and saved, and the closing box left above the prompt.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/veldrake/shell.h"

namespace {

using veldrake_test::Quoted;
using veldrake_test::ShellOutput;

struct Cell {
  std::string text;  // one character, UTF-8
  std::string fg, bg;  // "r;g;b" of the 24-bit colours, empty for the default
};
using Cells = std::vector<std::vector<Cell>>;

// The screen of `capture-pane -p -e`: characters with the colours their SGR codes gave them.
Cells ParseCapture(const std::string& capture) {
  Cells rows(1);
  std::string fg, bg;
  for (size_t i = 0; i < capture.size();) {
    unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = capture.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') {
        std::vector<std::string> params;
        std::string params_text = capture.substr(i + 2, end - i - 2);
        size_t start = 0;
        for (;;) {
          size_t semi = params_text.find(';', start);
          params.push_back(params_text.substr(start, semi - start));
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
        for (size_t p = 0; p < params.size(); ++p) {
          if (params[p] == "0" || params[p].empty()) {
            fg.clear();
            bg.clear();
          } else if ((params[p] == "38" || params[p] == "48") && p + 4 < params.size() &&
                     params[p + 1] == "2") {
            std::string rgb = params[p + 2] + ";" + params[p + 3] + ";" + params[p + 4];
            (params[p] == "38" ? fg : bg) = rgb;
            p += 4;
          } else if (params[p] == "39") {
            fg.clear();
          } else if (params[p] == "49") {
            bg.clear();
          }
        }
      }
      i = end + 1;
    } else {
      size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      rows.back().push_back({capture.substr(i, length), fg, bg});
      i += length;
    }
  }
  return rows;
}

std::string RowText(const Cells& cells, int row) {
  std::string text;
  if (row < 1 || row > int(cells.size())) return text;
  for (const Cell& cell : cells[size_t(row - 1)]) text += cell.text;
  return text;
}

const Cell& CellAt(const Cells& cells, int column, int row) {
  static const Cell none;
  if (row < 1 || row > int(cells.size())) return none;
  const auto& line = cells[size_t(row - 1)];
  return column >= 1 && column <= int(line.size()) ? line[size_t(column - 1)] : none;
}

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
    socket = "veldrake_e2e_" + std::to_string(getpid());
    std::string program = std::string(PROGRAM_DIR) + "/veldrake";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    // After the editor ends the shell writes a prompt line of its own below it.
    std::string script = "cd " + Quoted(directory) + " && TERM=tmux-256color COLORTERM=truecolor " +
                         Quoted(program) + "; echo \"PROMPT exit=$?\"; sleep 60";
    Tmux("new-session -d -x 80 -y 25 -s vd " + Quoted(script));
  }

  void TearDown() override {
    if (socket.empty()) return;
    Tmux("kill-server");
    temp.reset();
  }

  std::string Tmux(const std::string& arguments) {
    return ShellOutput("tmux -f /dev/null -L " + socket + " " + arguments + " 2>&1");
  }
  void Send(const std::string& keys) { Tmux("send-keys -t vd " + keys); }
  void SendText(const std::string& text) { Tmux("send-keys -t vd -l " + Quoted(text)); }
  // An SGR mouse report: the left button down and up at a cell.
  void Click(int column, int row) {
    std::string at = std::to_string(column) + ";" + std::to_string(row);
    SendText("\x1b[<0;" + at + "M");
    SendText("\x1b[<0;" + at + "m");
  }

  Cells Screen() { return ParseCapture(Tmux("capture-pane -p -e -t vd")); }
  // The screen once `text` shows on `row` (0: anywhere), within ten seconds.
  Cells WaitFor(const std::string& text, int row = 0) {
    Cells cells;
    for (int attempt = 0; attempt < 200; ++attempt) {
      cells = Screen();
      for (int r = 1; r <= int(cells.size()); ++r) {
        if ((row == 0 || r == row) && RowText(cells, r).find(text) != std::string::npos) {
          return cells;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string dump;
    for (int r = 1; r <= int(cells.size()); ++r) dump += RowText(cells, r) + "\n";
    ADD_FAILURE() << "\"" << text << "\" never showed; the screen:\n" << dump;
    return cells;
  }

  // True once `text` shows anywhere within `milliseconds`.
  bool Shows(const std::string& text, int milliseconds) {
    for (int waited = 0; waited <= milliseconds; waited += 50) {
      const Cells cells = Screen();
      for (int r = 1; r <= int(cells.size()); ++r)
        if (RowText(cells, r).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Alt+X until the prompt shows: a screen that empties the keyboard as it closes may take a
  // key sent too early on a loaded machine.
  void QuitToThePrompt() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      Send("M-x");
      if (Shows("PROMPT exit=0", 2000)) return;
    }
    ADD_FAILURE() << "the editor never ended";
  }

  std::unique_ptr<testing_support::TempDirectory> temp;
  std::string directory;
  std::string socket;
};

}  // namespace

TEST_F(TerminalEndToEnd, CreateASavedDefinitionWithKeysAndClicksThenQuitToThePrompt) {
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

  Cells end = WaitFor("PROMPT exit=0");
  EXPECT_NE(RowText(end, 4).find("Program Information"), std::string::npos);
  EXPECT_NE(RowText(end, 22).find("Program Information"), std::string::npos);
  EXPECT_EQ(CellAt(end, 18, 4).text, "┌");
  EXPECT_EQ(CellAt(end, 20, 10).bg, kCyan);
  EXPECT_EQ(CellAt(end, 20, 10).fg, kBlack);
  EXPECT_EQ(RowText(end, 23).find_first_not_of(' '), std::string::npos) << "row 23 stays clear";
  EXPECT_NE(RowText(end, 24).find("PROMPT exit=0"), std::string::npos);

  std::ifstream in(directory + "/tty.def", std::ios::binary);
  std::vector<unsigned char> record((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(record.size(), 2301u);
  EXPECT_EQ(std::string(record.begin() + 1, record.begin() + 1 + record[0]), "Terminal Printer");
  EXPECT_EQ(std::string(record.begin() + 105, record.begin() + 105 + record[104]),
            "\x1b(s1S");
}

TEST_F(TerminalEndToEnd, HelpFromTheMenuBarFollowsHotSpotsSearchesAndGivesTheScreenBack) {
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
  Cells again = Screen();
  for (int attempt = 0; attempt < 200; ++attempt) {
    again = Screen();
    bool open = false;
    for (int r = 1; r <= int(again.size()); ++r)
      open |= RowText(again, r).find("┌─ Landscape ─") != std::string::npos;
    if (!open) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(RowText(again, listRow).find("Landscape"), std::string::npos);
  EXPECT_EQ(int(std::string(RowText(again, listRow)).find("Landscape")), column);
  Send("Escape");
  WaitFor("F3=Search");
  Send("Escape");

  // Everything closed: the screen is the one the menu bar showed (the clock aside).
  Cells end = WaitFor("Press ALT+Highlighted Character", 25);
  for (int attempt = 0; attempt < 100 && RowText(end, top).find("Contents") != std::string::npos;
       ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    end = Screen();
  }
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
  // The shell has the whole screen again: its prompt comes below the program's last row.
  Cells end = WaitFor("PROMPT exit=0");
  EXPECT_NE(RowText(end, 24).find("PROMPT exit=0"), std::string::npos);
}

TEST_F(TerminalEndToEnd, TheKeyThatEndsALostButtonHoldIsActedOn) {
  // Terminals lose a release when the pointer leaves the window with the button down. The
  // next key ends the hold and is then acted on, at the menu bar, in the picker and in a form,
  // though each of them empties the keyboard after handling a click.
  WaitFor("Press ALT+Highlighted Character", 25);
  SendText("\x1b[<0;40;12M");  // on the desktop: a click on nothing
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Send("M-n");
  WaitFor("New File Name:");

  SendText("\x1b[<0;70;20M");  // outside the form
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SendText("held");
  WaitFor("held");
  Send("Escape");
  WaitFor("Press ALT+Highlighted Character", 25);

  Send("M-o");
  WaitFor("ENTER to select, ESC aborts");
  SendText("\x1b[<0;40;24M");  // the picker's bottom frame line, right of the list
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Send("Escape");
  bool closed = false;
  for (int attempt = 0; attempt < 200 && !closed; ++attempt) {
    closed = RowText(Screen(), 24).find("ENTER to select") == std::string::npos;
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(closed) << "the picker stayed open";
  // The picker empties the keyboard once it has closed: a key typed meanwhile would go too.
  QuitToThePrompt();
}

TEST_F(TerminalEndToEnd, AProgramKilledOutrightAfterAScrollLeavesTheShellTheWholeScreen) {
  // SIGKILL cannot be caught: whatever scroll region the viewer's scrolling set must have been
  // given back once the screen was still, or the shell's lines stay inside that band.
  std::string program = std::string(PROGRAM_DIR) + "/veldrake";
  std::string script = "cd " + Quoted(directory) + " && TERM=tmux-256color " + Quoted(program) +
                       "; seq 40; echo KILLED; sleep 60";
  Tmux("new-session -d -x 80 -y 25 -s kd " + Quoted(script));
  auto send = [&](const std::string& keys) { Tmux("send-keys -t kd " + keys); };
  auto rows = [&] {
    Cells cells = ParseCapture(Tmux("capture-pane -p -e -t kd"));
    std::vector<std::string> text;
    for (int r = 1; r <= int(cells.size()); ++r) text.push_back(RowText(cells, r));
    return text;
  };
  auto waitFor = [&](const std::string& text, int row) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      std::vector<std::string> shown = rows();
      if (int(shown.size()) >= row && shown[size_t(row - 1)].find(text) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(waitFor("Press ALT+Highlighted Character", 25));
  send("M-h");
  ASSERT_TRUE(waitFor("View Documentation", 6));
  // The menu takes one key at a time: what is typed ahead of it is dropped.
  for (const char* key : {"Down", "Down", "Enter"}) {
    send(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(waitFor("Cursor Up/Dn/Lt/Rt", 25));
  send("Down");
  ASSERT_TRUE(waitFor("Contents", 9));
  send("Down");
  ASSERT_TRUE(waitFor("Contents", 8));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  std::string shell = Tmux("list-panes -t kd -F '#{pane_pid}'");
  std::string pid =
      ShellOutput("pgrep -P " + std::to_string(std::atoi(shell.c_str())) + " -x veldrake");
  ASSERT_GT(std::atoi(pid.c_str()), 0) << "the editor runs under the session's shell";
  ASSERT_EQ(kill(pid_t(std::atoi(pid.c_str())), SIGKILL), 0);
  bool ended = false;
  for (int attempt = 0; attempt < 200 && !ended; ++attempt) {
    for (const std::string& row : rows()) ended |= row.find("KILLED") != std::string::npos;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(ended);
  // 41 lines from the shell (in the raw mode the kill left, each a line feed alone): the whole
  // screen scrolled, the menu line off the top and the status line up with everything else.
  std::vector<std::string> shown = rows();
  ASSERT_GE(shown.size(), 25u);
  EXPECT_EQ(shown[0].find("File Menu"), std::string::npos) << shown[0];
  EXPECT_EQ(shown[24].find("Cursor Up/Dn"), std::string::npos) << shown[24];
  EXPECT_NE(shown[23].find("KILLED"), std::string::npos) << shown[23];
}
