#include "platform/terminal/screen_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "platform/headless/headless_host.h"
#include "platform/terminal/colour_map.h"
#include "platform/cp437.h"
#include "tests/platform/terminal/vterm_screen.h"

namespace pc {
namespace {

using testing::VtermScreen;

TerminalCaps Caps(ColourDepth depth, bool bce = true) {
  TerminalCaps caps;
  caps.depth = depth;
  caps.backColourErase = bce;
  caps.cursorShapes = true;
  return caps;
}

struct Fixture {
  explicit Fixture(ColourDepth colours, int termRows = 25, int termColumns = 80, int rows = 25)
      : depth(colours), machine((host.caps.rows = rows, host)), screen(termRows, termColumns) {
    renderer.Configure(Caps(colours));
    renderer.Resize(termRows, termColumns);
  }
  void Put(int row, int column, uint8_t ch, uint8_t attribute) {
    size_t at = (size_t(row) * kColumns + size_t(column)) * 2;
    machine.video[at] = ch;
    machine.video[at + 1] = attribute;
  }
  std::string Frame() {
    std::string bytes = renderer.Frame(machine);
    screen.Feed(bytes);
    return bytes;
  }
  // The terminal shows colour `value` of a pen at the fixture's depth.
  bool Shows(const testing::ShownColour& shown, uint32_t value) const {
    if (value == Pen::kDefault) return shown.isDefault;
    if (shown.isDefault) return false;
    if (depth == ColourDepth::TrueColour) {
      return (uint32_t(shown.r) << 16 | uint32_t(shown.g) << 8 | shown.b) == value;
    }
    return shown.indexed && uint32_t(shown.index) == value;
  }
  // Every cell the terminal shows equals the machine's cell (the pointer's inverted): its
  // glyph, its exact colours at the fixture's depth and its attributes. Of a blank, which
  // shows only its background, the foreground and boldness are not seen.
  void ExpectScreenMatches(int visibleRows) {
    const MouseDriver& mouse = machine.mouse;
    for (int row = 0; row < visibleRows; ++row) {
      for (int c = 0; c < kColumns; ++c) {
        size_t at = (size_t(row) * kColumns + size_t(c)) * 2;
        uint8_t attribute = machine.video[at + 1];
        if (mouse.PointerVisible() && mouse.y / 8 == row && mouse.x / 8 == c) attribute ^= 0x77;
        bool invisible = false;
        const Pen pen = PenOf(attribute, depth, machine.palette, invisible);
        const char32_t ch = invisible ? U' ' : Cp437ToUnicode(machine.video[at]);
        ASSERT_EQ(screen.Char(row, c), ch) << "row " << row << " column " << c;
        ASSERT_TRUE(Shows(screen.Bg(row, c), pen.bg)) << "row " << row << " column " << c;
        ASSERT_EQ(screen.Underline(row, c), (pen.flags & Pen::kUnderline) != 0)
            << "row " << row << " column " << c;
        ASSERT_EQ(screen.Reverse(row, c), (pen.flags & Pen::kReverse) != 0)
            << "row " << row << " column " << c;
        if (ch == U' ' || ch == U'\u00A0') continue;
        ASSERT_TRUE(Shows(screen.Fg(row, c), pen.fg)) << "row " << row << " column " << c;
        ASSERT_EQ(screen.Bold(row, c), (pen.flags & Pen::kBold) != 0)
            << "row " << row << " column " << c;
      }
    }
  }
  ColourDepth depth;
  HeadlessHost host;
  Machine machine;
  ScreenRenderer renderer;
  VtermScreen screen;
};

TEST(ScreenRenderer, FirstFrameThenSmallDiffs) {
  Fixture f(ColourDepth::TrueColour);
  // Grey on cyan: the blanks below are drawn on in the same grey, whose foreground no blank
  // shows.
  for (int c = 0; c < kColumns; ++c) f.Put(0, c, uint8_t('A' + c % 26), 0x37);
  std::string first = f.Frame();
  f.ExpectScreenMatches(25);
  EXPECT_EQ(f.Frame(), "");  // nothing changed, nothing sent

  // One cell far from the cursor: one absolute move and the character, then the cursor home.
  f.Put(5, 10, 'X', 0x07);
  EXPECT_EQ(f.Frame(), "\x1b[6;11HX\x1b[H");
  // Two cells with two unchanged blanks between, same colours: the blanks are rewritten
  // (two bytes) instead of a move.
  f.Put(7, 10, 'A', 0x07);
  f.Put(7, 13, 'B', 0x07);
  EXPECT_EQ(f.Frame(), "\x1b[8;11HA  B\x1b[H");
  // A colour change costs only the SGR that differs: here the background alone.
  f.Put(5, 11, 'Y', 0x17);
  EXPECT_EQ(f.Frame(), "\x1b[48;2;0;0;170m\x1b[6;12HY\x1b[H");
  f.ExpectScreenMatches(25);
}

TEST(ScreenRenderer, RandomFramesAndDiffsShowExactlyTheMachineScreen) {
  struct Case {
    int termRows, termColumns;
    bool bce;
    ColourDepth depth;
    bool margins = false;
  } cases[] = {{25, 80, true, ColourDepth::TrueColour},  {25, 80, false, ColourDepth::TrueColour},
               {30, 100, true, ColourDepth::TrueColour}, {25, 80, true, ColourDepth::Palette256},
               {25, 80, true, ColourDepth::Eight},       {25, 80, true, ColourDepth::Monochrome},
               {30, 100, false, ColourDepth::Monochrome},
               {25, 80, true, ColourDepth::TrueColour, true},
               {30, 100, false, ColourDepth::Sixteen, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.termColumns << " columns, bce " << k.bce << ", depth "
                                    << int(k.depth) << ", margins " << k.margins);
    Fixture f(k.depth, k.termRows, k.termColumns);
    f.renderer.Configure(Caps(k.depth, k.bce));
    f.renderer.Resize(k.termRows, k.termColumns);
    if (k.margins) f.renderer.AllowMargins(false);
    std::mt19937 random(7);
    for (int round = 0; round < 75; ++round) {
      int kind = round % 5;
      // Kind 4 changes one row only (a clock, a field typed in): the other rows are not looked at.
      int changes = kind == 0 ? 2000 : kind == 1 ? 40 : kind == 2 ? 300 : kind == 3 ? 3 : 1;
      if (kind == 3) {
        // A band of rows moves by one, as a window's inserted or deleted line moves it: whole
        // rows, or the columns of a window, whose sides stay.
        int top = int(random() % 20), bottom = top + 2 + int(random() % (24 - top - 1));
        const bool whole = random() % 2;
        const int left = whole ? 0 : int(random() % 40), right = whole ? 79 : left + 2 + int(random() % 38);
        auto at = [&](int row) { return f.machine.video.begin() + (row * kColumns + left) * 2; };
        const int bytes = (right - left + 1) * 2;
        if (random() % 2) {
          for (int r = top; r < bottom; ++r) std::copy_n(at(r + 1), bytes, at(r));
        } else {
          for (int r = bottom; r > top; --r) std::copy_n(at(r - 1), bytes, at(r));
        }
      }
      for (int i = 0; i < changes; ++i) {
        int row = int(random() % 25), c = int(random() % 80);
        // Runs of one blank colour (erasable) mixed with text, box lines and glyphs.
        int len = int(random() % 30) + 1;
        uint8_t attribute = uint8_t(random() % 4 == 0 ? random() : 0x17);
        uint8_t ch = random() % 2 ? ' ' : uint8_t(random() % 256);
        for (int j = 0; j < len && c + j < 80; ++j) f.Put(row, c + j, ch, attribute);
      }
      if (round == 30) f.machine.palette[1 * 3 + 2] = 20;  // register 1 (blue) darker
      f.machine.cursorRow = uint8_t(random() % 25);
      f.machine.cursorColumn = uint8_t(random() % 80);
      f.Frame();
      f.ExpectScreenMatches(25);
      ASSERT_EQ(f.screen.CursorRow(), f.machine.cursorRow);
      ASSERT_EQ(f.screen.CursorColumn(), f.machine.cursorColumn);
    }
  }
}

TEST(ScreenRenderer, ColourDepths) {
  struct Case {
    ColourDepth depth;
    uint8_t attribute;
    const char* sgr;
  } cases[] = {
      {ColourDepth::TrueColour, 0x4F, "\x1b[0;38;2;255;255;255;48;2;170;0;0m"},
      {ColourDepth::TrueColour, 0x06, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},  // brown: register 20
      {ColourDepth::Palette256, 0x4F, "\x1b[0;38;5;231;48;5;124m"},
      {ColourDepth::Palette256, 0x18, "\x1b[0;38;5;240;48;5;19m"},
      {ColourDepth::Palette256, 0xC0, "\x1b[0;38;5;16;48;5;203m"},
      // ANSI order: DOS red (4) is ANSI 1, DOS blue (1) is ANSI 4.
      {ColourDepth::Sixteen, 0x14, "\x1b[0;31;44m"},
      {ColourDepth::Sixteen, 0x41, "\x1b[0;34;41m"},
      {ColourDepth::Sixteen, 0x1E, "\x1b[0;93;44m"},
      {ColourDepth::Sixteen, 0xC7, "\x1b[0;37;101m"},  // bright background, not blink
      {ColourDepth::Eight, 0x1E, "\x1b[0;1;33;44m"},
      {ColourDepth::Monochrome, 0x70, "\x1b[0;7m"},
      {ColourDepth::Monochrome, 0x0F, "\x1b[0;1m"},
      {ColourDepth::Monochrome, 0x01, "\x1b[0;4m"},
      {ColourDepth::Monochrome, 0x07, "\x1b[m"},
  };
  auto palette = DefaultPalette();
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.attribute));
    bool invisible = false;
    Pen pen = PenOf(k.attribute, k.depth, palette, invisible);
    EXPECT_EQ(SgrChange(Pen{}, false, pen, k.depth), k.sgr);
  }
  // Changes carry only what differs, and switch off what goes.
  bool invisible = false;
  Pen bold = PenOf(0x0F, ColourDepth::Monochrome, palette, invisible);
  Pen reverse = PenOf(0x70, ColourDepth::Monochrome, palette, invisible);
  Pen underline = PenOf(0x09, ColourDepth::Monochrome, palette, invisible);
  EXPECT_EQ(SgrChange(bold, true, reverse, ColourDepth::Monochrome), "\x1b[0;7m");  // shorter
  EXPECT_EQ(SgrChange(underline, true, bold, ColourDepth::Monochrome), "\x1b[24m");
  Pen a = PenOf(0x1F, ColourDepth::Sixteen, palette, invisible);
  Pen b = PenOf(0x1E, ColourDepth::Sixteen, palette, invisible);
  EXPECT_EQ(SgrChange(a, true, b, ColourDepth::Sixteen), "\x1b[93m");
  EXPECT_EQ(SgrChange(a, true, a, ColourDepth::Sixteen), "");
}

TEST(ScreenRenderer, NearestXterm256) {
  struct Case {
    Rgb rgb;
    int index;
  } cases[] = {{{0, 0, 0}, 16},       {{255, 255, 255}, 231}, {{170, 0, 0}, 124},
               {{85, 85, 85}, 240},   {{0, 0, 170}, 19},      {{128, 128, 128}, 244},
               {{255, 85, 255}, 207}, {{8, 8, 8}, 232}};
  for (const Case& k : cases) EXPECT_EQ(NearestXterm256(k.rgb), k.index) << int(k.rgb.r);
}

TEST(ScreenRenderer, PaletteChangeShowsInTrueColourOnly) {
  Fixture f(ColourDepth::TrueColour);
  f.Put(3, 3, 'Q', 0x1F);
  f.Frame();
  f.machine.palette[1 * 3 + 2] = 0;  // blue faded to black
  EXPECT_NE(f.Frame(), "");
  EXPECT_EQ(f.screen.Bg(3, 3).b, 0);
  EXPECT_EQ(f.screen.Fg(3, 3).r, 255);

  Fixture ansi(ColourDepth::Sixteen);
  ansi.Put(3, 3, 'Q', 0x1F);
  ansi.Frame();
  ansi.machine.palette[1 * 3 + 2] = 0;
  EXPECT_EQ(ansi.Frame(), "");
}

TEST(ScreenRenderer, MonochromeAttributes) {
  Fixture f(ColourDepth::Monochrome);
  f.Put(0, 0, 'R', 0x70);
  f.Put(0, 1, 'B', 0x0F);
  f.Put(0, 2, 'U', 0x01);
  f.Put(0, 3, 'I', 0x00);  // invisible
  f.Put(0, 4, 'N', 0x07);
  f.Frame();
  EXPECT_TRUE(f.screen.Reverse(0, 0));
  EXPECT_TRUE(f.screen.Bold(0, 1));
  EXPECT_FALSE(f.screen.Reverse(0, 1));
  EXPECT_TRUE(f.screen.Underline(0, 2));
  EXPECT_EQ(f.screen.Char(0, 3), U' ');
  EXPECT_FALSE(f.screen.Bold(0, 4) || f.screen.Underline(0, 4) || f.screen.Reverse(0, 4));
  EXPECT_TRUE(f.screen.Fg(0, 4).isDefault);
}

TEST(ScreenRenderer, GlyphsPointerAndStandIns) {
  Fixture f(ColourDepth::TrueColour);
  const uint8_t codes[] = {0xC9, 0xCD, 0xB0, 0xDB, 0x01, 0x1B, 0x7F, 0x00, 0xE1, 0xFE, 0x10};
  const char32_t glyphs[] = {U'╔', U'═', U'░', U'█', U'☺', U'←', U'⌂', U' ', U'ß', U'■', U'►'};
  for (int i = 0; i < 11; ++i) f.Put(1, i, codes[i], 0x07);
  // Loaded glyphs show the stand-ins their loader chose: here a circled C over two cells and
  // two faces; 254 is not loaded and shows its code page glyph.
  const std::pair<int, char32_t> standIns[] = {{250, U'☺'}, {251, U'☻'}, {252, U'©'}, {253, U' '}};
  for (auto [code, standIn] : standIns) {
    f.machine.glyphLoaded[size_t(code)] = true;
    f.machine.glyphStandIns[size_t(code)] = standIn;
  }
  f.Put(2, 0, 252, 0x07);
  f.Put(2, 1, 253, 0x07);
  f.Put(2, 2, 250, 0x07);
  f.Put(2, 3, 251, 0x07);
  f.Put(2, 4, 250, 0x07);
  f.Put(2, 5, 254, 0x07);
  // The pointer inverts the cell under it (pixel 80, 24 is cell column 11, row 4).
  f.machine.mouse.installed = true;
  f.machine.mouse.showCounter = 1;
  f.Put(3, 10, 'P', 0x1E);
  f.Frame();
  EXPECT_EQ(f.screen.Bg(0, 0).b, 0);  // no pointer until the terminal has reported one
  f.machine.MouseInput(80, 24, 0);
  f.Frame();
  for (int i = 0; i < 11; ++i) EXPECT_EQ(f.screen.Char(1, i), glyphs[i]) << i;
  EXPECT_EQ(f.screen.Text(2, 0, 4), "© ☺☻");
  EXPECT_EQ(f.screen.Char(2, 5), U'■');
  // 1Eh ^ 77h = 69h: bright blue (85, 85, 255) on brown (170, 85, 0).
  EXPECT_EQ(f.screen.Bg(3, 10).r, 170);
  EXPECT_EQ(f.screen.Bg(3, 10).g, 85);
  EXPECT_EQ(f.screen.Fg(3, 10).r, 85);
  EXPECT_EQ(f.screen.Fg(3, 10).b, 255);
  f.machine.mouse.showCounter = 0;  // hidden: the cell shows its own colours again
  f.Frame();
  EXPECT_EQ(f.screen.Bg(3, 10).b, 170);
  EXPECT_EQ(f.screen.Fg(3, 10).r, 255);
}

TEST(ScreenRenderer, CursorShapes) {
  struct Case {
    uint16_t shape;
    bool mono;
    bool visible;
    int vtermShape;  // 1 block, 2 underline
  } cases[] = {
      {0x0607, false, true, 2}, {0x0007, false, true, 1}, {0x0407, false, true, 1},
      {0x2607, false, false, 0}, {0x0706, false, false, 0}, {0x0B0C, true, true, 2},
      {0x060D, true, true, 1},   {0x000D, true, true, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shape);
    Fixture f(k.mono ? ColourDepth::Monochrome : ColourDepth::TrueColour);
    f.machine.crtPort = k.mono ? kMonoCrtPort : kColourCrtPort;
    f.machine.cursorShape = k.shape;
    f.machine.cursorRow = 4;
    f.machine.cursorColumn = 9;
    f.Frame();
    EXPECT_EQ(f.screen.cursorVisible, k.visible);
    if (k.visible) {
      EXPECT_EQ(f.screen.cursorShape, k.vtermShape);
      EXPECT_EQ(f.screen.CursorRow(), 4);
      EXPECT_EQ(f.screen.CursorColumn(), 9);
    }
  }
}

TEST(ScreenRenderer, TerminalSizes) {
  // Smaller than 80 x 25: one notice, then a full repaint once the window is large enough.
  Fixture f(ColourDepth::TrueColour);
  f.Put(0, 0, 'Z', 0x1F);
  f.renderer.Resize(20, 70);
  std::string notice = f.renderer.Frame(f.machine);
  EXPECT_EQ(notice.find('Z'), std::string::npos);
  EXPECT_EQ(f.renderer.Frame(f.machine), "");
  f.renderer.Resize(25, 80);
  f.screen.Feed(notice);
  f.Frame();
  f.ExpectScreenMatches(25);

  // A terminal taller than the machine's rows: the rows below are cleared in the terminal's
  // own colours, at the start and whenever the terminal grows (which fills its new rows with
  // the last pen, or with a stale copy of a row), and nothing is drawn there afterwards.
  Fixture tall(ColourDepth::TrueColour, 25, 80, 25);
  for (int c = 0; c < kColumns; ++c) tall.Put(24, c, 'S', 0x30);
  tall.Frame();
  tall.screen.Resize(30, 100);
  tall.screen.Feed("\x1b[41m\x1b[26;1Hshell\x1b[K\x1b[30;1HSSSS\x1b[K");
  tall.renderer.Resize(30, 100);
  for (int step = 0; step < 3; ++step) {
    tall.Put(10, step, 'x', 0x1F);
    tall.Frame();
    tall.ExpectScreenMatches(25);
    for (int row = 25; row < 30; ++row) {
      for (int c = 0; c < 100; ++c) {
        ASSERT_EQ(tall.screen.Char(row, c), U' ') << "row " << row << " column " << c;
        ASSERT_TRUE(tall.screen.Bg(row, c).isDefault) << "row " << row << " column " << c;
      }
    }
  }
  // A machine of 50 rows in a terminal that shrank to 30: the notice instead of a screen
  // cut off at its bottom, and no cursor.
  Fixture shorter(ColourDepth::TrueColour, 30, 80, 50);
  shorter.Put(45, 0, 'Q', 0x07);
  shorter.machine.cursorRow = 4;
  std::string bytes = shorter.Frame();
  EXPECT_EQ(bytes.find('Q'), std::string::npos);
  EXPECT_EQ(shorter.screen.Text(0, 0, 80).substr(0, 53),
            "Please make this window at least 80 columns by 50 row");
  EXPECT_FALSE(shorter.screen.cursorVisible);
}

// A framed window of numbered text lines on rows 2-22 under a menu line and over a status
// line, showing the document from line `firstLine`.
void ShowTextWindow(Fixture& f, int firstLine) {
  for (int row = 2; row <= 22; ++row) {
    f.Put(row, 0, 0xB3, 0x1F);
    // Lines that differ all along, so that no shortcut of the diff hides a wrong scroll.
    const int n = firstLine + row - 2;
    for (int c = 0; c < 78; ++c) f.Put(row, c + 1, uint8_t('a' + (n * 31 + c * (n % 7 + 3)) % 26), 0x1F);
    f.Put(row, 79, 0xB3, 0x1F);
  }
}

void ShowMenuAndStatus(Fixture& f, uint8_t menu, uint8_t status) {
  for (int c = 0; c < kColumns; ++c) {
    f.Put(0, c, menu, 0x30);
    f.Put(24, c, status, 0x70);
  }
}

TEST(ScreenRenderer, ALineMovedByOneScrollsTheTerminal) {
  // Deleting or inserting a line in the window moves every line by one: the terminal scrolls
  // that band, and only the line that comes in is written.
  Fixture f(ColourDepth::TrueColour);
  ShowMenuAndStatus(f, 'M', 'S');
  int first = 10;
  auto show = [](Fixture& g, int firstLine) { ShowTextWindow(g, firstLine); };
  show(f, first);
  f.Frame();
  for (int step : {1, -1, 1, 1, -1}) {
    SCOPED_TRACE(step);
    first += step;
    show(f, first);
    std::string bytes = f.Frame();
    f.ExpectScreenMatches(25);
    EXPECT_NE(bytes.find(step > 0 ? "\n" : "\x1bM"), std::string::npos);
    EXPECT_LT(bytes.size(), 160u) << "about one line's worth";
  }
}

TEST(ScreenRenderer, TheScrollRegionStaysSetBetweenScrollsAndIsNeverCrossedByRelativeMoves) {
  Fixture f(ColourDepth::TrueColour);
  ShowMenuAndStatus(f, 'M', 'S');
  ShowTextWindow(f, 1);
  f.machine.cursorShape = 0x2000;
  f.Frame();
  ShowTextWindow(f, 2);
  std::string bytes = f.Frame();
  EXPECT_NE(bytes.find("\x1b[3;23r"), std::string::npos);
  f.ExpectScreenMatches(25);
  // The band scrolls again, either way: no new region, and no more than the row that comes in
  // (78 letters between two 3-byte frame lines) and a line feed or a reverse index.
  for (int firstLine : {3, 4, 3, 2, 3}) {
    SCOPED_TRACE(firstLine);
    ShowTextWindow(f, firstLine);
    bytes = f.Frame();
    f.ExpectScreenMatches(25);
    EXPECT_FALSE(std::regex_search(bytes, std::regex("\x1b\\[[0-9;]*r"))) << "no region set";
    EXPECT_LE(bytes.size(), 84u + 2u + 40u) << "a line's worth, and one colour change";
  }
  // The cursor was left on the region's bottom row, where a line feed would scroll the band
  // and a cursor-down stops: rows below the band are reached by absolute moves. The same for
  // the rows above it, from the top row of the band.
  ShowMenuAndStatus(f, 'N', 'T');
  bytes = f.Frame();
  f.ExpectScreenMatches(25);
  EXPECT_EQ(bytes.find('\n'), std::string::npos);
  EXPECT_EQ(bytes.find('B'), std::string::npos);
  ShowTextWindow(f, 2);  // a scroll down leaves the cursor on the band's top row
  f.Frame();
  f.Put(0, 5, 'x', 0x30);
  f.Put(1, 5, 'y', 0x30);
  bytes = f.Frame();
  f.ExpectScreenMatches(25);
  EXPECT_EQ(bytes.find('A'), std::string::npos);
  // The cursor placed below the band, then the shell: the whole screen scrolls again.
  f.machine.cursorShape = 0x0607;
  f.machine.cursorRow = 24;
  f.machine.cursorColumn = 3;
  f.Frame();
  EXPECT_EQ(f.screen.CursorRow(), 24);
  EXPECT_EQ(f.screen.CursorColumn(), 3);
  f.screen.Feed(f.renderer.Leave(25));
  EXPECT_EQ(f.screen.Char(23, 0), U'T');  // the status row moved up with everything else
  EXPECT_EQ(f.screen.Char(0, 0), U' ');   // the menu row went off the top
}

TEST(ScreenRenderer, ATerminalWithoutScrollRegionsHasTheMovedRowsRedrawn) {
  Fixture f(ColourDepth::TrueColour);
  TerminalCaps caps = Caps(ColourDepth::TrueColour);
  caps.scrollRegion = false;
  f.renderer.Configure(caps);
  ShowMenuAndStatus(f, 'M', 'S');
  f.machine.cursorShape = 0x0607;
  f.machine.cursorRow = 24;
  f.machine.cursorColumn = 3;
  for (int firstLine : {1, 2, 3, 2}) {
    SCOPED_TRACE(firstLine);
    ShowTextWindow(f, firstLine);
    std::string bytes = f.Frame();
    EXPECT_FALSE(std::regex_search(bytes, std::regex("\x1b\\[[0-9;]*r"))) << "no region set";
    EXPECT_EQ(bytes.find("\x1bM"), std::string::npos);
    f.ExpectScreenMatches(25);
    EXPECT_EQ(f.screen.CursorRow(), 24);
    EXPECT_EQ(f.screen.CursorColumn(), 3);
  }
  EXPECT_FALSE(f.renderer.RegionKept());
}

TEST(ScreenRenderer, SettleGivesBackTheWholeScreenWithTheCursorInPlace) {
  Fixture f(ColourDepth::TrueColour);
  ShowMenuAndStatus(f, 'M', 'S');
  ShowTextWindow(f, 1);
  f.machine.cursorShape = 0x0607;
  f.machine.cursorRow = 24;
  f.machine.cursorColumn = 3;
  f.Frame();
  EXPECT_FALSE(f.renderer.RegionKept());
  EXPECT_EQ(f.renderer.Settle(), "");
  ShowTextWindow(f, 2);
  f.Frame();
  ASSERT_TRUE(f.renderer.RegionKept());
  f.screen.Feed(f.renderer.Settle());
  EXPECT_FALSE(f.renderer.RegionKept());
  EXPECT_EQ(f.renderer.Settle(), "");
  EXPECT_EQ(f.screen.CursorRow(), 24);
  EXPECT_EQ(f.screen.CursorColumn(), 3);
  f.ExpectScreenMatches(25);
  // The renderer knows the region is gone: the next scroll sets it again and shows right.
  ShowTextWindow(f, 3);
  f.Frame();
  f.ExpectScreenMatches(25);
  ShowTextWindow(f, 2);
  f.Frame();
  f.ExpectScreenMatches(25);
  // What the shell would write after a kill now scrolls every row.
  f.screen.Feed(f.renderer.Settle());
  f.screen.Feed("\r\nafter");
  EXPECT_EQ(f.screen.Char(23, 0), U'S');  // the status row moved up with everything else
  EXPECT_EQ(f.screen.Char(0, 0), U' ');   // and the menu row left the top
  EXPECT_EQ(f.screen.Text(24, 0, 5), "after");
}

// A terminal wider than the screen: the row a scroll brings in is blanked by the terminal
// in the pen of that moment where it erases with the background colour, also right of the
// screen, where no frame draws again.
TEST(ScreenRenderer, ScrollsLeaveNoColourRightOfAWideScreen) {
  for (bool bce : {true, false}) {
    SCOPED_TRACE(bce);
    Fixture f(ColourDepth::TrueColour, 30, 100);
    f.renderer.Configure(Caps(ColourDepth::TrueColour, bce));
    f.renderer.Resize(30, 100);
    ShowMenuAndStatus(f, 'M', 'S');
    f.machine.cursorShape = 0x2000;
    for (int firstLine : {1, 2, 3, 2, 1, 2}) {
      SCOPED_TRACE(firstLine);
      ShowTextWindow(f, firstLine);
      f.Frame();
      f.ExpectScreenMatches(25);
      for (int row = 0; row < 30; ++row) {
        for (int c = kColumns; c < 100; ++c) {
          ASSERT_TRUE(f.screen.Bg(row, c).isDefault) << "row " << row << " column " << c;
          ASSERT_EQ(f.screen.Char(row, c), U' ') << "row " << row << " column " << c;
        }
      }
    }
  }
}

// A document in a framed window on a desktop: rows 3-21 of text in black on cyan in columns
// 3-75 between frame lines, the desktop's blanks (white on blue) at both sides and above and
// below, under a menu line and over a status line. The lines are of every length, some empty
// or indented, with blanks between words.
void ShowDocumentWindow(Fixture& f, int firstLine) {
  for (int row = 1; row < 24; ++row) {
    for (int c = 0; c < kColumns; ++c) f.Put(row, c, ' ', 0x1F);
  }
  for (int c = 2; c <= 76; ++c) {
    f.Put(2, c, 0xC4, 0x30);
    f.Put(22, c, 0xC4, 0x30);
  }
  for (int row = 3; row <= 21; ++row) {
    f.Put(row, 2, 0xB3, 0x30);
    f.Put(row, 76, 0xB3, 0x30);
    const int n = firstLine + row - 3;
    const int indent = n % 5 == 0 ? 4 : 0, length = n % 7 == 3 ? 0 : (n * 37) % 74;
    for (int c = 0; c < 73; ++c) {
      const bool letter = c >= indent && c < length && (c + n) % 6 != 0;
      f.Put(row, 3 + c, letter ? uint8_t('a' + (n * 7 + c) % 26) : uint8_t(' '), 0x30);
    }
  }
}

// Scrolled line by line, down and back up, every frame shows the machine's screen; where the
// terminal erases in the background colour, a row that comes in costs one colour change, as
// the desktop's blanks and the window's come in turn: blanked in one, it is drawn in the other.
TEST(ScreenRenderer, AWindowOverADesktopScrolledLineByLine) {
  struct Case {
    ColourDepth depth;
    int columns;
    bool bce, pointer;
    bool margins = false;
  } cases[] = {
      {ColourDepth::TrueColour, 80, true, false}, {ColourDepth::Palette256, 80, true, false},
      {ColourDepth::Sixteen, 80, true, false},    {ColourDepth::TrueColour, 80, false, false},
      {ColourDepth::TrueColour, 100, true, false}, {ColourDepth::TrueColour, 80, true, true},
      {ColourDepth::Monochrome, 80, true, false},
      {ColourDepth::TrueColour, 80, true, false, true}, {ColourDepth::TrueColour, 100, true, false, true},
      {ColourDepth::TrueColour, 80, false, false, true}, {ColourDepth::TrueColour, 80, true, true, true},
      {ColourDepth::Monochrome, 80, true, false, true},
  };
  const std::regex sgr("\x1b\\[[0-9;]*m");
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "depth " << int(k.depth) << ", " << k.columns
                                      << " columns, bce " << k.bce << ", pointer " << k.pointer
                                      << ", margins " << k.margins);
    Fixture f(k.depth, 25, k.columns);
    f.renderer.Configure(Caps(k.depth, k.bce));
    f.renderer.Resize(25, k.columns);
    if (k.margins) f.renderer.AllowMargins(false);
    f.machine.cursorShape = 0x2000;
    ShowMenuAndStatus(f, 'M', 'S');
    if (k.pointer) {
      // Over the band that scrolls: its row is drawn afresh every frame.
      f.machine.mouse.installed = true;
      f.machine.mouse.showCounter = 1;
      f.machine.MouseInput(40 * 8, 10 * 8, 0);
    }
    int firstLine = 1;
    ShowDocumentWindow(f, firstLine);
    f.Frame();
    f.ExpectScreenMatches(25);
    for (int step = 0; step < 80; ++step) {
      SCOPED_TRACE(step);
      firstLine += step < 60 ? 1 : -1;
      ShowDocumentWindow(f, firstLine);
      const std::string bytes = f.Frame();
      f.ExpectScreenMatches(25);
      if (k.depth == ColourDepth::Monochrome) continue;  // one pen for everything
      EXPECT_EQ(f.renderer.Scrolled(), true);
      const auto changes = std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), sgr),
                                         std::sregex_iterator());
      // After the first scroll, which starts from the status line's pen, and with a terminal
      // that blanks the incoming row in its pen's background across the whole row.
      if (k.margins && k.bce && !k.pointer && step > 1) {
        // Between the window's sides the row comes in blank in the window's colours: once the
        // text's colours are set, only its text is written, and not the sides.
        EXPECT_EQ(changes, 0) << ::testing::PrintToString(bytes);
        EXPECT_EQ(bytes.find("\u2502"), std::string::npos) << ::testing::PrintToString(bytes);
      } else if (k.bce && k.columns == kColumns && !k.pointer && step != 0) {
        EXPECT_LE(changes, 1) << "colour changes in one line's scroll: "
                              << ::testing::PrintToString(bytes);
      }
    }
  }
}

// Where the terminal takes margins, they are on only while a band keeps scrolling between
// them: once the screen is still, and when the shell takes over, whole rows scroll again.
TEST(ScreenRenderer, MarginsAreOnOnlyWhileABandScrollsBetweenThem) {
  Fixture f(ColourDepth::TrueColour);
  f.renderer.AllowMargins(false);
  ShowMenuAndStatus(f, 'M', 'S');
  f.machine.cursorShape = 0x0607;
  f.machine.cursorRow = 24;
  f.machine.cursorColumn = 3;
  ShowDocumentWindow(f, 1);
  EXPECT_EQ(f.Frame().find("69"), std::string::npos) << "nothing scrolled: no margins";
  ShowDocumentWindow(f, 2);
  EXPECT_NE(f.Frame().find("\x1b[?69h\x1b[4;76s"), std::string::npos);
  f.ExpectScreenMatches(25);
  ASSERT_TRUE(f.renderer.RegionKept());
  const std::string settle = f.renderer.Settle();
  EXPECT_NE(settle.find("\x1b[?69l"), std::string::npos);
  f.screen.Feed(settle);
  EXPECT_FALSE(f.renderer.RegionKept());
  EXPECT_EQ(f.screen.CursorRow(), 24);
  EXPECT_EQ(f.screen.CursorColumn(), 3);
  // A killed program's shell scrolls every row, the window's sides too.
  f.screen.Feed("\r\nafter");
  EXPECT_EQ(f.screen.Char(23, 0), U'S');
  EXPECT_EQ(f.screen.Char(1, 2), U'\u2500');  // the window's top left of its old margin
  f.screen.Feed("\x1b[H\x1b[2J");
  f.renderer.Invalidate();
  f.Frame();
  // A whole-row scroll after one between margins turns them off first.
  ShowDocumentWindow(f, 3);
  f.Frame();
  auto showWholeRows = [&](int firstLine) {
    for (int row = 2; row <= 22; ++row) {
      for (int c = 0; c < kColumns; ++c) f.Put(row, c, uint8_t('a' + (firstLine + row + c) % 26), 0x1F);
    }
  };
  showWholeRows(1);
  f.Frame();
  showWholeRows(2);
  EXPECT_NE(f.Frame().find("\x1b[?69l"), std::string::npos);
  f.ExpectScreenMatches(25);
  ShowDocumentWindow(f, 4);
  f.Frame();
  ShowDocumentWindow(f, 5);
  f.Frame();
  f.ExpectScreenMatches(25);
  f.screen.Feed(f.renderer.Leave(25));  // its last line feed scrolls the screen
  EXPECT_EQ(f.screen.Char(23, 0), U'S');
  EXPECT_EQ(f.screen.Char(1, 2), U'\u2500');  // the window's top left of its old margin
}

// Margins set for one scroll serve the next only while nothing changes outside them: marks
// beside the window that scroll with its lines scroll too.
TEST(ScreenRenderer, MarginsServeAgainOnlyWhileNothingChangesOutsideThem) {
  Fixture f(ColourDepth::TrueColour);
  f.renderer.AllowMargins(false);
  f.machine.cursorShape = 0x2000;
  ShowMenuAndStatus(f, 'M', 'S');
  ShowDocumentWindow(f, 1);
  f.Frame();
  for (int line = 2; line < 30; ++line) {
    SCOPED_TRACE(line);
    ShowDocumentWindow(f, line);
    for (int row = 3; line >= 6 && row <= 21; ++row) {
      if ((line + row) % 4 == 0) f.Put(row, 78, 0xB2, 0x1F);
    }
    const std::string bytes = f.Frame();
    f.ExpectScreenMatches(25);
    if (line > 2 && line < 6) {
      EXPECT_EQ(bytes.find("\x1b[4;76s"), std::string::npos) << "the margins already set serve";
    }
  }
}

// A terminal that had the mode on already (another program left it so) has shown the frames
// before its answer wrongly: the next frame turns the mode off and draws everything.
TEST(ScreenRenderer, MarginsFoundOnAlreadyRepaintTheScreen) {
  Fixture f(ColourDepth::TrueColour);
  f.machine.cursorShape = 0x2000;
  ShowMenuAndStatus(f, 'M', 'S');
  f.Frame();
  f.renderer.AllowMargins(true);
  const std::string bytes = f.Frame();
  EXPECT_LT(bytes.find("\x1b[?69l"), bytes.find("MMMMMMMM")) << ::testing::PrintToString(bytes);
  EXPECT_NE(bytes.find("MMMMMMMM"), std::string::npos);
}

// A blank shows its background alone: a blank of another foreground on the same background
// is no change, and neither is the foreground a blank was drawn in.
TEST(ScreenRenderer, BlanksThatShowTheirBackgroundAreNotRedrawn) {
  Fixture f(ColourDepth::TrueColour);
  f.machine.cursorShape = 0x2000;
  for (int c = 0; c < kColumns; ++c) {
    f.Put(5, c, ' ', 0x1F);
    f.Put(6, c, 0xFF, 0x1F);  // the other blank, a no-break space
  }
  f.Frame();
  for (int c = 0; c < kColumns; ++c) {
    f.Put(5, c, ' ', 0x1E);
    f.Put(6, c, 0xFF, 0x14);
  }
  EXPECT_EQ(f.Frame(), "");
  f.ExpectScreenMatches(25);
  // A letter among them is written alone, and blanks that show another background are drawn.
  f.Put(5, 40, 'x', 0x1E);
  std::string bytes = f.Frame();
  EXPECT_EQ(bytes.find(' '), std::string::npos) << bytes;
  f.ExpectScreenMatches(25);
  for (int c = 10; c < 14; ++c) f.Put(6, c, 0xFF, 0x2E);
  bytes = f.Frame();
  EXPECT_NE(bytes.find("48;2;0;170;0"), std::string::npos);
  f.ExpectScreenMatches(25);
}

// An underline or reverse shows on a blank: such blanks are no plain blanks, either way.
TEST(ScreenRenderer, UnderlinedAndReverseBlanksShowWhatTheyAre) {
  Fixture f(ColourDepth::Monochrome);
  f.machine.cursorShape = 0x2000;
  for (int c = 0; c < kColumns; ++c) f.Put(3, c, ' ', 0x07);
  f.Frame();
  for (int c = 10; c < 15; ++c) f.Put(3, c, ' ', 0x70);  // reverse
  for (int c = 20; c < 25; ++c) f.Put(3, c, ' ', 0x01);  // underline
  for (int c = 30; c < 35; ++c) f.Put(3, c, ' ', 0x0F);  // bold, which a blank does not show
  f.Frame();
  f.ExpectScreenMatches(25);
  EXPECT_TRUE(f.screen.Reverse(3, 12));
  EXPECT_TRUE(f.screen.Underline(3, 22));
  for (int c = 0; c < kColumns; ++c) f.Put(3, c, ' ', 0x07);
  f.Frame();
  f.ExpectScreenMatches(25);
  EXPECT_FALSE(f.screen.Reverse(3, 12));
  EXPECT_FALSE(f.screen.Underline(3, 22));
}

TEST(ScreenRenderer, ScatteredChangesAreDrawnWithoutScrolling) {
  Fixture f(ColourDepth::TrueColour);
  for (int row = 0; row < 25; ++row) {
    for (int c = 0; c < kColumns; ++c) f.Put(row, c, uint8_t('A' + (row * 7 + c) % 26), 0x07);
  }
  f.Frame();
  // Two rows change to what their neighbours showed, but not as one band moving.
  for (int c = 0; c < kColumns; ++c) {
    f.Put(3, c, uint8_t('A' + (4 * 7 + c) % 26), 0x07);
    f.Put(10, c, uint8_t('A' + (9 * 7 + c) % 26), 0x07);
  }
  std::string bytes = f.Frame();
  EXPECT_EQ(bytes.find("r\x1b"), std::string::npos);
  f.ExpectScreenMatches(25);
}

TEST(ScreenRenderer, TooSmallNoticeWrapsToTheWindowAndSaysBothSizes) {
  struct Case {
    int needRows, rows, columns;
    std::vector<std::string> lines;
  } cases[] = {
      {25, 24, 80,
       {"Please make this window at least 80 columns by 25 rows. It is now 80 columns by",
        "24 rows."}},
      {25, 10, 40,
       {"Please make this window at least 80", "columns by 25 rows. It is now 40 columns",
        "by 10 rows."}},
      {30, 3, 12, {"Please make", "this window", "at least 80"}},  // cut to the height
      {25, 2, 4, {"Plea", "se"}},                                // a word wider than the window
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = ScreenRenderer::NoticeLines(c.needRows, c.rows, c.columns);
    EXPECT_EQ(lines, c.lines) << c.rows << "x" << c.columns;
    for (const std::string& line : lines) EXPECT_LE(int(line.size()), c.columns);
  }
}

TEST(ScreenRenderer, LeavePlacesTheCursorForTheShell) {
  Fixture f(ColourDepth::TrueColour, 25, 80);
  f.machine.cursorShape = 0x2000;
  f.Put(0, 0, 'A', 0x4F);
  f.Frame();
  f.screen.Feed(f.renderer.Leave(23));
  EXPECT_TRUE(f.screen.cursorVisible);
  EXPECT_EQ(f.screen.CursorRow(), 23);
  EXPECT_EQ(f.screen.CursorColumn(), 0);
  f.screen.Feed("x");
  EXPECT_TRUE(f.screen.Bg(23, 0).isDefault);  // the pen is reset
  // Below the last row: the terminal scrolls one line so the prompt starts on a fresh one.
  f.screen.Feed(f.renderer.Leave(25));
  EXPECT_EQ(f.screen.CursorRow(), 24);
  EXPECT_EQ(f.screen.Char(22, 0), U'x');  // everything moved up one row
}

// The closing screen of a program on the alternate screen, written again on the normal one:
// what is not blank in the cleared attribute, from the line after the shell's cursor, each
// row's cells at their columns in their colours and the rest of the line the terminal's own.
TEST(ScreenRenderer, TheClosingBlockComesBelowTheShellsLines) {
  Fixture f(ColourDepth::TrueColour, 25, 80);
  for (int i = 0; i < 25 * kColumns; ++i) f.Put(i / kColumns, i % kColumns, ' ', 0x07);
  // A box on rows 3-5 (0-based), columns 17-19, its shadow one column right and one row down.
  for (int row = 3; row <= 5; ++row) {
    for (int c = 17; c <= 19; ++c) f.Put(row, c, row == 4 && c == 18 ? 'B' : 0xC4, 0x30);
    f.Put(row + 1, 20, ' ', 0x08);
  }
  for (int c = 18; c <= 20; ++c) f.Put(6, c, ' ', 0x08);
  f.Put(5, 2, 0xFE, 0x07);  // a character in the cleared colours counts too

  VtermScreen shell(25, 80);
  shell.Feed("one\r\ntwo\r\n\x1b[44m\x1b[J\x1b[m");  // the lines below in some colour
  const std::string block = f.renderer.ClosingBlock(f.machine, 0x07);
  shell.Feed(block);
  EXPECT_EQ(shell.Text(0, 0, 3), "one");
  EXPECT_EQ(shell.Text(1, 0, 3), "two");
  // The shell's cursor line (row 2) stays, the block's rows 3-6 follow on rows 3-6 (0-based).
  const int at = 3;
  EXPECT_EQ(shell.Text(at, 17, 3), "───");
  EXPECT_EQ(shell.Text(at + 1, 17, 3), "─B─");
  EXPECT_EQ(shell.Text(at + 2, 2, 1), "■");
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 80; ++c) {
      size_t cell = (size_t(row + 3) * kColumns + size_t(c)) * 2;
      const uint8_t attribute = f.machine.video[cell + 1];
      const bool drawn = attribute != 0x07 || f.machine.video[cell] != ' ';
      auto bg = shell.Bg(at + row, c);
      if (!drawn) {
        ASSERT_TRUE(bg.isDefault) << "row " << row << " column " << c;
      } else {
        Rgb want = TextColourRgb(f.machine.palette, attribute >> 4);
        ASSERT_EQ(Rgb(bg.r, bg.g, bg.b), want) << "row " << row << " column " << c;
      }
    }
  }
  EXPECT_EQ(shell.Bg(2, 40).index, 4) << "the shell's cursor line is the shell's";
  // The prompt on the line below the block, in the terminal's own colours.
  EXPECT_EQ(shell.CursorRow(), at + 4);
  EXPECT_EQ(shell.CursorColumn(), 0);
  shell.Feed("$");
  EXPECT_TRUE(shell.Bg(at + 4, 0).isDefault);
  EXPECT_TRUE(shell.Fg(at + 4, 0).isDefault);

  // A screen with nothing on it but blanks leaves nothing.
  Fixture empty(ColourDepth::TrueColour, 25, 80);
  for (int i = 0; i < 25 * kColumns; ++i) empty.Put(i / kColumns, i % kColumns, ' ', 0x1F);
  EXPECT_EQ(empty.renderer.ClosingBlock(empty.machine, 0x1F), "");
  EXPECT_NE(empty.renderer.ClosingBlock(empty.machine, 0x07), "");
}

// A fade: every step dims the palette, and every cell of every attribute must show its new
// colours, also where two attributes come to look alike and back.
TEST(ScreenRenderer, EveryCellFollowsAFadingPalette) {
  Fixture f(ColourDepth::TrueColour);
  for (int i = 0; i < 25 * kColumns; ++i) {
    f.Put(i / kColumns, i % kColumns, uint8_t('a' + i % 26), uint8_t(i * 7));
  }
  f.Frame();
  f.ExpectScreenMatches(25);
  const auto saved = f.machine.palette;
  for (int step : {1, 3, 51, 97, 99, 0}) {
    SCOPED_TRACE(step);
    for (size_t i = 0; i < saved.size(); ++i) {
      f.machine.palette[i] = uint8_t(saved[i] * (100 - step) / 100);
    }
    EXPECT_NE(f.Frame(), "");
    f.ExpectScreenMatches(25);
  }
}

}  // namespace
}  // namespace pc
