// Bytes the terminal host writes for a typical screen (menu line, blue desktop, a framed form
// with fields, a status line) and for closing a message box over it, against curses' own
// optimised output of the same two screens and the same change; and for a one-line scroll of
// a text window (the console's delete line), against curses with its line scrolling on.
// Targets: a ratio of at most 1 for the first frame, closing the box and each scroll.
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/terminal/colour_map.h"
#include "platform/console_window.h"
#include "platform/cp437.h"
#include "platform/terminal/screen_renderer.h"

namespace {

using pc::Machine;

void Text(Machine& m, int row, int column, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size() && column + int(i) < pc::kColumns; ++i) {
    size_t at = (size_t(row) * pc::kColumns + size_t(column) + i) * 2;
    m.video[at] = uint8_t(text[i]);
    m.video[at + 1] = attribute;
  }
}

void Box(Machine& m, int x1, int y1, int x2, int y2, uint8_t attribute, bool doubled) {
  std::string top(size_t(x2 - x1 + 1), char(doubled ? 0xCD : 0xC4));
  top.front() = char(doubled ? 0xC9 : 0xDA);
  top.back() = char(doubled ? 0xBB : 0xBF);
  std::string bottom(size_t(x2 - x1 + 1), char(doubled ? 0xCD : 0xC4));
  bottom.front() = char(doubled ? 0xC8 : 0xC0);
  bottom.back() = char(doubled ? 0xBC : 0xD9);
  std::string middle(size_t(x2 - x1 + 1), ' ');
  middle.front() = middle.back() = char(doubled ? 0xBA : 0xB3);
  Text(m, y1, x1, top, attribute);
  for (int y = y1 + 1; y < y2; ++y) Text(m, y, x1, middle, attribute);
  Text(m, y2, x1, bottom, attribute);
  // The shadow: the cells keep their characters and turn dark grey on black.
  for (int y = y1 + 1; y <= y2 + 1; ++y) {
    for (int x = x2 + 1; x <= x2 + 2; ++x) m.video[(size_t(y) * 80 + size_t(x)) * 2 + 1] = 0x08;
  }
  for (int x = x1 + 2; x <= x2 + 2; ++x) m.video[(size_t(y2 + 1) * 80 + size_t(x)) * 2 + 1] = 0x08;
}

void TypicalScreen(Machine& m) {
  for (int row = 0; row < 25; ++row) Text(m, row, 0, std::string(80, ' '), 0x1F);
  Text(m, 0, 0, std::string(80, ' '), 0x30);
  int column = 1;
  for (std::string title : {"File", "Edit", "Options", "Help"}) {
    Text(m, 0, column, title, 0x30);
    Text(m, 0, column, title.substr(0, 1), 0x3E);
    column += int(title.size()) + 3;
  }
  Box(m, 8, 3, 71, 20, 0x30, true);
  Text(m, 3, 10, " Printer codes ", 0x30);
  const char* labels[] = {"Printer name", "Reset",     "Portrait",    "Landscape",
                          "Italic on",    "Italic off", "Bold on",     "Bold off",
                          "Underline on", "Underline off", "Fixed font", "Proportional"};
  const char* values[] = {"Laser 4", "esc E", "esc&l0O", "esc&l1O", "esc(s1S", "esc(s0S",
                          "esc(s3B", "esc(s0B", "esc&d0D", "esc&d@", "esc(s0P", "esc(s1P"};
  for (int i = 0; i < 12; ++i) {
    Text(m, 5 + i, 11, labels[i], 0x30);
    Text(m, 5 + i, 28, std::string(40, ' '), 0x1F);
    Text(m, 5 + i, 28, values[i], 0x1F);
  }
  Text(m, 24, 0, std::string(80, ' '), 0x30);
  Text(m, 24, 1, "F1 Help  F10 Save  Esc Cancel", 0x30);
  m.cursorShape = 0x2000;  // hidden
}

void MessageBox(Machine& m) {
  Box(m, 20, 9, 59, 14, 0x4F, false);
  Text(m, 11, 30, "Definition saved.", 0x4F);
  Text(m, 12, 35, "[ OK ]", 0x4F);
}

// Curses, drawing the same cells with the same 16 colours.
struct CursesPeer {
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  SCREEN* screen = nullptr;
  long mark = 0;

  explicit CursesPeer(bool scrolling = false) {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    screen = newterm("xterm-256color", out, in);
    set_term(screen);
    if (scrolling) idlok(stdscr, TRUE);  // may scroll the terminal instead of redrawing
    start_color();
    for (int a = 0; a < 256; ++a) {
      init_pair(short(a + 1), short(pc::AnsiColourOf(a & 15) + (a & 8)),
                short(pc::AnsiColourOf(a >> 4) + (a >> 4 & 8)));
    }
    fflush(out);
    mark = std::ftell(out);
  }
  ~CursesPeer() {
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
  }
  // Bytes written since the last call.
  long Taken() {
    fflush(out);
    long now = std::ftell(out);
    long bytes = now - mark;
    mark = now;
    return bytes;
  }
  void Draw(const Machine& m, bool first) {
    if (first) curs_set(0);
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        size_t at = (size_t(row) * 80 + size_t(column)) * 2;
        wchar_t text[2] = {wchar_t(pc::Cp437ToUnicode(m.video[at])), 0};
        cchar_t cell;
        setcchar(&cell, text, 0, short(m.video[at + 1] + 1), nullptr);
        mvadd_wch(row, column, &cell);
      }
    }
    refresh();
  }
};

// A line of the document the text window shows: 78 characters that differ all along.
std::string DocumentLine(int n) {
  std::string text;
  for (int c = 0; c < 78; ++c) {
    int k = (n * 31 + c * (n % 7 + 3)) % 29;
    text += k >= 26 ? ' ' : char('a' + k);
  }
  return text;
}

// The text window: a frame around rows 3-23 (1-based) showing document lines from `first`.
void TextWindow(Machine& m, int first) {
  for (int row = 0; row < 25; ++row) Text(m, row, 0, std::string(80, ' '), 0x1F);
  Text(m, 0, 0, " VELDRAKE.DOC", 0x30);
  // The frame, without a shadow: it spans the whole width.
  std::string edge(78, char(0xCD));
  Text(m, 1, 0, char(0xC9) + edge + char(0xBB), 0x1F);
  for (int row = 2; row <= 22; ++row) Text(m, row, 0, char(0xBA) + std::string(78, ' ') + char(0xBA), 0x1F);
  Text(m, 23, 0, char(0xC8) + edge + char(0xBC), 0x1F);
  for (int row = 2; row <= 22; ++row) Text(m, row, 1, DocumentLine(first + row - 2), 0x1F);
  Text(m, 24, 0, std::string(80, ' '), 0x70);
  m.cursorShape = 0x2000;
}

void Report(const char* what, size_t ours, long peer) {
  std::printf("%-28s ours %6zu bytes   curses %6ld bytes   ratio %.3f\n", what, ours, peer,
              peer > 0 ? double(ours) / double(peer) : 0.0);
}

// The bytes as C escapes, for reading what a frame sends.
std::string Escaped(const std::string& bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7f) {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // --show prints the bytes of our scroll frame.
  const bool show = argc > 1 && std::string(argv[1]) == "--show";
  std::setlocale(LC_ALL, "C.UTF-8");
  pc::HeadlessHost host;
  Machine machine(host);
  TypicalScreen(machine);
  auto under = machine.video;

  pc::TerminalCaps caps;
  caps.depth = pc::ColourDepth::Sixteen;
  caps.backColourErase = true;
  pc::ScreenRenderer renderer;
  renderer.Configure(caps);
  renderer.Resize(25, 80);

  CursesPeer peer;
  size_t oursFirst = renderer.Frame(machine).size();
  peer.Draw(machine, true);
  long peerFirst = peer.Taken();

  MessageBox(machine);
  size_t oursOpen = renderer.Frame(machine).size();
  peer.Draw(machine, false);
  long peerOpen = peer.Taken();

  machine.video = under;  // the saved screen comes back
  size_t oursClose = renderer.Frame(machine).size();
  peer.Draw(machine, false);
  long peerClose = peer.Taken();

  std::printf("16 colours, xterm-256color, 80 x 25\n");
  Report("first frame", oursFirst, peerFirst);
  Report("opening the message box", oursOpen, peerOpen);
  Report("closing the message box", oursClose, peerClose);

  // The same screens in 24-bit colour (no curses peer: it has no direct colour pairs here).
  caps.depth = pc::ColourDepth::TrueColour;
  renderer.Configure(caps);
  renderer.Resize(25, 80);
  size_t trueFirst = renderer.Frame(machine).size();
  MessageBox(machine);
  renderer.Frame(machine);
  machine.video = under;
  size_t trueClose = renderer.Frame(machine).size();
  std::printf("24-bit colour: first frame %zu bytes, closing the message box %zu bytes\n",
              trueFirst, trueClose);

  // One line of the text window scrolls, three times: the console deletes the window's first line
  // and the viewer writes the line that comes in at the bottom.
  caps.depth = pc::ColourDepth::Sixteen;
  renderer.Configure(caps);
  renderer.Resize(25, 80);
  TextWindow(machine, 0);
  renderer.Frame(machine);
  CursesPeer scrollingPeer(true);
  scrollingPeer.Draw(machine, true);
  scrollingPeer.Taken();
  pc::InstallMachine(&machine);
  pc::Window(2, 3, 79, 23);
  pc::SetTextAttr(0x1F);
  // The third scroll comes after a pause: the host has given the whole screen back to scroll
  // (Settle) in between, so it sets the band's region again.
  std::string oursScroll[3];
  long cursesScroll[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    if (k == 2) oursScroll[k] = renderer.Settle();
    pc::GotoXY(1, 1);
    pc::DelLine();
    Text(machine, 22, 1, DocumentLine(21 + k), 0x1F);
    oursScroll[k] += renderer.Frame(machine);
    scrollingPeer.Draw(machine, false);
    cursesScroll[k] = scrollingPeer.Taken();
  }
  pc::InstallMachine(nullptr);
  if (show) std::printf("our scroll:  %s\n", Escaped(oursScroll[0]).c_str());
  std::printf("one-line scroll of a framed 78 x 21 text window (16 colours; the row that comes in"
              " is 78 characters between two frame lines, 84 bytes of UTF-8)\n");
  bool scrollMet = true;
  const char* names[3] = {"first scroll", "second scroll", "after a pause"};
  for (int k = 0; k < 3; ++k) {
    const size_t ours = oursScroll[k].size();
    std::printf("%-14s ours %4zu bytes   curses %4ld bytes (ratio %.3f)\n", names[k], ours,
                cursesScroll[k], double(ours) / double(cursesScroll[k]));
    scrollMet = scrollMet && ours <= size_t(cursesScroll[k]);
  }
  std::printf("(the viewer's scrolling against less itself: bench_viewer_scroll)\n");

  bool met = oursFirst <= size_t(peerFirst) && oursClose <= size_t(peerClose) && scrollMet;
  std::printf("targets (ratio <= 1.0 for the first frame, closing the box and the scrolls): %s\n",
              met ? "met" : "MISSED");
  return met ? 0 : 1;
}
