// The viewer runs on the headless machine over files in a fresh directory. F1 calls the help
// hook, which the tests use as a probe: it records what the window shows at that point.
#include "toolbox/files/text_viewer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "platform/console_window.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/mouse.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"
#include "toolbox/startup.h"

namespace {

namespace scan = pc::scan;

// The window of most tests: frame (3, 2)-(77, 23), so 20 text rows of 73 columns from (4, 3).
constexpr int X1 = 3, Y1 = 2, X2 = 77, Y2 = 23;
// The frame takes one cell on each side: 23 - 2 + 1 - 2 = 20 rows and 77 - 3 + 1 - 2 = 73 columns.
// Many expected numbers below, such as tops and offsets, follow from these two.
constexpr int kRows = 20, kCols = 73;
constexpr uint8_t kCtrlRight = scan::CtrlRight, kCtrlLeft = scan::CtrlLeft;

// A file's bytes as the index reads them again: `piece` at a time, from any offset.
struct TextSource final : kx::LineSource {
  // The bytes are copied, so a source stays valid when the string it was made from changes. A
  // small `piece` forces the index to put a stretch together from many short reads.
  explicit TextSource(const std::string& bytes, size_t most = 4096) : text(bytes), piece(most) {}
  std::string_view BytesFrom(uint32_t offset) override {
    ++reads;
    // The bounds check comes first because substr throws when the offset lies beyond the end; an
    // empty view tells the reader that nothing is left. The view points into `text` and lives only
    // as long as this source.
    return offset < text.size() ? std::string_view(text).substr(offset, piece) : std::string_view();
  }
  std::string text;
  size_t piece;
  // Counts the calls, empty answers included, so that a test can tell a stretch read once from one
  // read again for each line.
  int reads = 0;
};

// Three digits keep the result at eight characters for 1 to 999, which is the width that First()
// cuts from a row.
std::string Numbered(int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "Line %03d", n);
  return buffer;
}

// With the default end a line is 8 + 2 = 10 bytes, so line n starts at offset 10 * (n - 1). The
// shrinking test relies on this when it cuts the file.
std::string NumberedFile(int lines, const char* end = "\r\n") {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += Numbered(i) + end;
  return text;
}

// What one F1 press found: the viewer's own position beside the characters on the screen, so that
// a test can check that the two agree.
struct Seen {
  uint16_t top = 0;
  uint8_t offset = 0;
  std::vector<std::string> rows;  // the text area, row by row
  // One cell each, from the top and bottom frame lines just right of the corner: 0x1E or 0x1F when
  // there is more text that way, else the frame's own line, 0xC4.
  std::string upMarker, downMarker;
};

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart(); }

  // Builds a fresh machine and toolbox, so that a viewer position or a leftover key of one case
  // cannot reach the next. The capabilities are set before Start(). The hook is set again here
  // because several tests replace it.
  void Restart(int rows = 25) {
    machine_ = std::make_unique<testing_support::TestMachine>();
    t().host.caps.mouse = true;
    t().host.caps.rows = rows;
    t().Start();
    kx::StartToolbox();
    seen.clear();
    kx::HelpRoute().HelpHook = [this](const std::string&, const std::string&) { Look(); };
  }
  testing_support::TestMachine& t() { return *machine_; }

  // The stream is a temporary, so it is flushed and closed at the end of its statement, before the
  // viewer can open the file. An existing file of that name is replaced. The result is the DOS
  // path, while `host` is the same file as the host names it.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string host = dir.path() + "/" + name;
    std::ofstream(host, std::ios::binary) << bytes;
    return dos::HostPathToDosUncached(dir.path()) + "\\" + name;
  }

  // Runs inside View(), from the help hook, and reads the screen with the geometry that View()
  // stored just before. Rows and columns of the screen count from 1.
  void Look() {
    Seen s;
    s.top = kx::Viewer().topLine;
    s.offset = kx::Viewer().hOffset;
    for (int r = 0; r < rows_; ++r) s.rows.push_back(t().Row(top_ + r, left_, left_ + cols_ - 1));
    s.upMarker = t().Row(Y1, X1 + 1, X1 + 1);
    s.downMarker = t().Row(y2_, X1 + 1, X1 + 1);
    seen.push_back(s);
  }
  // Only queues the key. The snapshot is taken when the viewer reaches F1 in the script, so its
  // place among the queued keys decides which state is seen.
  void Probe() { t().host.Extended(scan::F1); }
  void Keys(std::initializer_list<uint8_t> scans) {
    for (uint8_t s : scans) t().host.Extended(s);
  }

  // The whole input must be queued before this call, as it returns only when the viewer closes; a
  // script therefore ends with something that closes it. The result is 0 or a DOS error code.
  // Frame 2 is the blank frame and gives its two rows to the text.
  uint16_t View(const std::string& file, bool anyKeyCloses = true, int y2 = Y2, int frame = 0) {
    y2_ = y2;
    rows_ = y2 - Y1 + 1 - (frame == 2 ? 0 : 2);
    const kx::ColourPair& box = kx::Colours().HelpBox;
    return kx::ViewFile(file, X1, Y1, X2, y2, box.fg, box.bg, frame, 0, anyKeyCloses, "VIEW.HLP",
                        "Viewer");
  }
  // The first characters of each text row: the lines' numbers.
  static std::string First(const Seen& s, size_t row) { return s.rows.at(row).substr(0, 8); }

  // Members are destroyed in reverse order, so the machine goes before the directory whose files
  // it may have open.
  testing_support::TempDirectory dir;
  std::vector<Seen> seen;
  std::unique_ptr<testing_support::TestMachine> machine_;
  int top_ = Y1 + 1, left_ = X1 + 1, rows_ = kRows, cols_ = kCols, y2_ = Y2;
};

}  // namespace

// With 100 lines and 20 rows the last page starts at 100 - 20 + 1 = 81, the largest top that any
// key may reach. Each case replays its keys from a fresh start and compares the whole page.
TEST_F(ViewerTest, KeysMoveThroughAHundredLineFile) {
  const std::string file = Write("HUNDRED.TXT", NumberedFile(100));
  // `top` is the expected first line. The long case goes 81, 61, 81, then ten times Up to 71, from
  // where a page down would be 91 and is held at 81. In "Page Up stops at the top" the steps are
  // 21, 20, and then 1 instead of 0.
  const struct {
    const char* name;
    std::vector<uint8_t> keys;
    int top;
  } cases[] = {
      {"opens at the top", {}, 1},
      {"End shows the last page", {scan::End}, 81},
      {"Page Up from there", {scan::End, scan::PgUp}, 61},
      {"Page Down from the top", {scan::PgDn}, 21},
      {"Page Down from 71 stops at the last page", {scan::End, scan::PgUp, scan::PgDn, scan::Up,
                                                    scan::Up, scan::Up, scan::Up, scan::Up,
                                                    scan::Up, scan::Up, scan::Up, scan::Up,
                                                    scan::Up, scan::PgDn},
       81},
      {"Down at the end does nothing", {scan::End, scan::Down}, 81},
      {"Page Up by a page", {scan::PgDn, scan::Down, scan::PgUp}, 2},
      {"Page Up stops at the top", {scan::PgDn, scan::Up, scan::PgUp}, 1},
      {"Up at the top does nothing", {scan::Up}, 1},
      {"Home", {scan::End, scan::Home}, 1},
      {"Down scrolls by one", {scan::Down, scan::Down}, 3},
      {"Up scrolls back", {scan::End, scan::Up}, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    for (uint8_t k : c.keys) t().host.Extended(k);
    Probe();
    t().host.Type("\x1b");
    ASSERT_EQ(View(file), 0);
    // One probe was queued, so one snapshot proves that no earlier key closed the viewer.
    ASSERT_EQ(seen.size(), 1u);
    const Seen& s = seen[0];
    EXPECT_EQ(s.top, c.top);
    for (int r = 0; r < kRows; ++r) EXPECT_EQ(First(s, size_t(r)), Numbered(c.top + r)) << r;
    // A marker appears only while there is text in its direction: at top 1 the upper one is
    // missing, at top 81 the lower one, and in between both show.
    EXPECT_EQ(s.upMarker, c.top > 1 ? "\x1E" : "\xC4");
    EXPECT_EQ(s.downMarker, c.top < 81 ? "\x1F" : "\xC4");
  }
}

// The whole text fits, so the last page is also the first: the three keys between the probes must
// leave the second snapshot like the first. Row index 10 is the first row below the text.
TEST_F(ViewerTest, ATenLineFileInTwentyRowsNeverScrolls) {
  const std::string file = Write("TEN.TXT", NumberedFile(10));
  Probe();
  Keys({scan::Down, scan::PgDn, scan::End});
  Probe();
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.top, 1);
    EXPECT_EQ(First(s, 9), "Line 010");
    EXPECT_EQ(s.rows[10], std::string(kCols, ' '));
    EXPECT_EQ(s.downMarker, "\xC4");
    EXPECT_EQ(s.upMarker, "\xC4");
  }
}

TEST_F(ViewerTest, HorizontalScrollingStopsAtItsLimits) {
  std::string wide;
  // The digits repeat every ten characters, so a row that is shifted by one column cannot pass for
  // the right one.
  for (int i = 0; i < 300; ++i) wide += char('0' + i % 10);
  const std::string file = Write("WIDE.TXT", wide + "\r\nshort\r\n");
  // Ctrl+Right by half the width; the last step shows the end of the 255 characters.
  for (int i = 0; i < 7; ++i) {
    t().host.Extended(kCtrlRight);
    Probe();
  }
  // Back from 183 in the same steps of 36: 147, 111, 75, 39.
  for (int i = 0; i < 4; ++i) {
    t().host.Extended(kCtrlLeft);
    Probe();
  }
  // The first of these goes from 39 to 3, and the second is held at 1 since 3 - 36 would be below
  // the first column. Left has nothing more to do there.
  t().host.Extended(kCtrlLeft);
  t().host.Extended(kCtrlLeft);
  t().host.Extended(scan::Left);
  Probe();
  for (int i = 0; i < 200; ++i) t().host.Extended(scan::Right);
  Probe();
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  std::vector<int> offsets;
  for (const Seen& s : seen) offsets.push_back(s.offset);
  // Offsets count from 1 and a step is 73 / 2 = 36, so the first five are 1 + 36 = 37 up to 181.
  // The next would be 217 but is held at 183, where the last column shows character 183 + 72 =
  // 255.
  EXPECT_EQ(offsets, (std::vector<int>{37, 73, 109, 145, 181, 183, 183, 147, 111, 75, 39, 1, 175}));
  // At 183 the row shows characters 183..255: the line's last shown character in the last column.
  const Seen& far = seen[5];
  EXPECT_EQ(far.rows[0], wide.substr(182, 73));
  EXPECT_EQ(far.rows[1], std::string(kCols, ' ')) << "a short line is blank this far right";
  // Snapshot 11 is the one after the return to offset 1, so the row starts with the first
  // character again.
  EXPECT_EQ(seen[11].rows[0], wide.substr(0, 73));
}

TEST_F(ViewerTest, EveryKindOfLineEndStartsALine) {
  // `lines` holds the text without its ends. In the mixed case CR LF closes "a", a bare LF gives
  // an empty line, CR closes "b", a second CR gives another empty one, LF closes "c", and the last
  // CR LF is one more empty line: six in all.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF alone", "one\ntwo\nthree", {"one", "two", "three"}},
      {"CR alone", "one\rtwo\r", {"one", "two"}},
      {"mixed, with empty lines", "a\r\n\nb\r\rc\n\r\n", {"a", "", "b", "", "c", ""}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"Ctrl-Z ends the text", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"control bytes are shown", "\ta\x01\x1B[2J\r\n", {"\ta\x01\x1B[2J"}},
      {"no text", "", {}},
      {"one line end", "\r\n", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    const std::string file = Write("ENDS.TXT", c.bytes);
    Probe();
    t().host.Type("\x1b");
    ASSERT_EQ(View(file), 0);
    EXPECT_EQ(kx::Viewer().lineCount, c.lines.size());
    const Seen& s = seen.at(0);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      std::string expected = c.lines[i];
      // Pads with blanks to the full width, so the comparison also proves that nothing is left
      // over to the right of the line.
      expected.resize(kCols, ' ');
      EXPECT_EQ(s.rows[i], expected) << i;
    }
    // The row after the last line is blank: a final line end closes its line and does not open
    // another, and text after a Ctrl-Z does not appear.
    EXPECT_EQ(s.rows[c.lines.size()], std::string(kCols, ' '));
  }
}

TEST_F(ViewerTest, ALongLineShowsItsFirst255CharactersAndTheNextLineStartsRight) {
  std::string longLine(400, 'x');
  // Index 254 is the 255th character, the last that may be shown, and index 255 is the first that
  // may not.
  longLine[254] = 'E';
  longLine[255] = 'Z';
  const std::string text = longLine + "\r\nnext\r\n";
  const std::string file = Write("LONG.TXT", text);
  t().host.Extended(kCtrlRight);
  // Six steps in all reach the limit of 183, which puts character 255 in the last column, where
  // row 0 must end in 'E'.
  for (int i = 0; i < 5; ++i) t().host.Extended(kCtrlRight);
  Probe();
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  EXPECT_EQ(kx::Viewer().lineCount, 2);
  const Seen& s = seen.at(0);
  EXPECT_EQ(s.rows[0].back(), 'E');
  EXPECT_EQ(s.rows[0].find('Z'), std::string::npos);
  TextSource source(text);
  // Entry 1 is the start of the second line: 400 characters and two bytes of line end. The cut at
  // 255 applies to what is shown and not to where the next line is looked for.
  EXPECT_EQ(kx::Viewer().LineIndex.At(1, source), 402u);
}

TEST_F(ViewerTest, ReopeningTheSameFileShowsTheSamePlace) {
  const std::string file = Write("SAME.TXT", NumberedFile(100));
  Keys({scan::PgDn, scan::Down, scan::Right, scan::Right});
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  t().machine().FlushKeys();  // the Esc that closed it was left for the caller
  Probe();
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].top, 22);
  EXPECT_EQ(seen[0].offset, 3);
  EXPECT_EQ(seen[0].rows[0].substr(0, 6), "ne 022");
}

TEST_F(ViewerTest, AChangedOrDifferentFileOrScreenOpensAtLineOne) {
  const struct {
    const char* name;
    int change;  // 1 new content of the same size, 2 another file of the same time, 3 rows
  } cases[] = {{"same size, new time", 1}, {"another file of the same time", 2},
               {"another screen height", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    const std::string file = Write("DOC.TXT", NumberedFile(100));
    Keys({scan::End, scan::Right});
    t().host.Type("\x1b");
    ASSERT_EQ(View(file), 0);
    // The closing Esc is still in the buffer. Without this the second View() would find it first
    // and close before the probe.
    t().machine().FlushKeys();
    std::string second = file;
    std::string host = dir.path() + "/DOC.TXT";
    struct stat before{};
    stat(host.c_str(), &before);
    // The order utimensat expects: access time first, then modification time.
    timespec times[2] = {before.st_atim, before.st_mtim};
    if (c.change == 1) {
      // Same length, other lines: the index of the old text would be wrong.
      Write("DOC.TXT", NumberedFile(50, "\r\n\r\n"));
    } else if (c.change == 2) {
      second = Write("OTHER.TXT", NumberedFile(100, "\n"));
      // Gives the other file the first one's time, down to the nanoseconds, so the time alone
      // cannot tell them apart.
      utimensat(AT_FDCWD, (dir.path() + "/OTHER.TXT").c_str(), times, 0);
    } else {
      // The field holds the last row counted from 0, so 49 makes a screen of 50 rows.
      t().machine().rowsMinusOne = 49;
    }
    Probe();
    t().host.Type("\x1b");
    ASSERT_EQ(View(second), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].top, 1);
    // The first view was left at the end and one column to the right, so both the line and the
    // column must have gone back to 1.
    EXPECT_EQ(seen[0].offset, 1);
    EXPECT_EQ(First(seen[0], 0), "Line 001");
  }
}

TEST_F(ViewerTest, WithAnyKeyClosesAnUnusedKeyClosesAndStaysForTheCaller) {
  const std::string file = Write("KEYS.TXT", NumberedFile(30));
  // `closes` tells whether the key ends the viewer, and `leftInBuffer` whether the caller then
  // still finds it there. With `anyKeyCloses` off, a letter is ignored, and Esc closes the viewer.
  const struct {
    const char* name;
    uint8_t character, scanCode;
    bool anyKeyCloses, closes, leftInBuffer;
  } cases[] = {
      {"a letter", 'q', 0x10, true, true, true},
      {"Esc", 27, scan::Esc, true, true, true},
      {"Enter", 13, scan::Enter, true, true, true},
      {"F5", 0, scan::F5, true, true, true},
      {"a letter, only Esc closes", 'q', 0x10, false, false, false},
      {"Esc, only Esc closes", 27, scan::Esc, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    t().host.Extended(scan::Down);
    t().host.Key(c.character, c.scanCode);
    Probe();
    t().host.Type("\x1b");
    ASSERT_EQ(View(file, c.anyKeyCloses), 0);
    // When the key closes the viewer, the F1 queued after it is never reached and there is no
    // snapshot. When it is ignored, the probe runs and the Esc after it closes.
    EXPECT_EQ(seen.size(), c.closes ? 0u : 1u);
    auto& m = t().machine();
    if (c.leftInBuffer) {
      ASSERT_TRUE(m.KeyWaiting());
      // Peeking leaves the key in place, so the character and the scan code can be checked one
      // after the other. F5 has character 0 and is known by its scan code alone.
      EXPECT_EQ(m.PeekKey().character, c.character);
      EXPECT_EQ(m.PeekKey().scan, c.scanCode);
    }
    EXPECT_EQ(kx::Viewer().topLine, 2) << "Down was used, and taken out of the buffer";
  }
}

TEST_F(ViewerTest, TheMouseScrollsThroughTheFrameAndTheRightButtonCloses) {
  const std::string file = Write("MOUSE.TXT", NumberedFile(100));
  // The down marker, the bottom line (a page), the top line (back a page), the up marker;
  // each click a few ticks after the one before, as a hand would.
  uint32_t tick = 0;
  // Moves, presses and releases in that order, with the release a tick later. `tick` is shared
  // with the probe below, so all events keep rising times however they are mixed.
  auto click = [&](int col, int row, int button = 0) {
    tick += 5;
    t().host.MoveTo(col, row, tick);
    t().host.Press(button, tick);
    t().host.Release(button, tick + 1);
  };
  // A key that comes while a click is acted on is emptied out with the buffer: probe later.
  auto probe = [&] {
    tick += 5;
    t().host.Key(0, scan::F1, tick);
  };
  click(X1 + 1, Y2);
  click(X1 + 1, Y2);
  probe();
  click(40, Y2);
  probe();
  click(40, Y1);
  click(X1 + 1, Y1);
  probe();
  click(30, 10);  // inside: used, nothing happens
  click(30, 30);  // outside: nothing
  probe();
  click(30, 10, 1);
  // Run with `anyKeyCloses` off and no Esc in the script, so the right button is what ends this
  // view.
  ASSERT_EQ(View(file, false), 0);
  ASSERT_EQ(seen.size(), 4u);
  // Two clicks on the down marker go from 1 to 3, and a click elsewhere on the bottom line adds a
  // page: 23. The top line takes the page off again, the up marker one line more: 2. The clicks
  // inside and outside leave it there.
  EXPECT_EQ(seen[0].top, 3);
  EXPECT_EQ(seen[1].top, 23);
  EXPECT_EQ(seen[2].top, 2);
  EXPECT_EQ(seen[3].top, 2);
  EXPECT_FALSE(kx::RightButtonDown()) << "the viewer closes once the buttons are let go";
  EXPECT_EQ(kx::Mouse().MouseShowCount, 0);
}

TEST_F(ViewerTest, AWheelNotchScrollsThreeLines) {
  const std::string file = Write("WHEEL.TXT", NumberedFile(100));
  // Both ways of waiting for a key are run, as the wheel must work the same in each.
  for (bool anyKeyCloses : {true, false}) {
    SCOPED_TRACE(anyKeyCloses ? "looking at keys" : "taking keys");
    Restart();
    t().host.Wheel(true);
    t().host.Wheel(true);
    Probe();
    t().host.Wheel(false);
    Probe();
    t().host.Extended(scan::Down);  // the key itself still scrolls by one
    Probe();
    t().host.Type("\x1b");
    ASSERT_EQ(View(file, anyKeyCloses), 0);
    ASSERT_EQ(seen.size(), 3u);
    // Two notches down give 1 + 3 + 3 = 7, one back gives 4, and the Down key 5.
    EXPECT_EQ(seen[0].top, 7);
    EXPECT_EQ(First(seen[0], 0), "Line 007");
    EXPECT_EQ(First(seen[0], 19), "Line 026");
    EXPECT_EQ(seen[1].top, 4);
    EXPECT_EQ(seen[2].top, 5);
  }
}

TEST_F(ViewerTest, OneLineScrollsMoveTheRowsAndDrawOnlyTheNewRow) {
  const std::string file = Write("SCROLL.TXT", NumberedFile(100));
  // The probe marks a row; after a scroll the mark has moved with its row.
  kx::HelpRoute().HelpHook = [this](const std::string&, const std::string&) {
    Look();
    // Writes straight into video memory, two bytes a cell and 80 cells a row. This is row index 5
    // of the text and column index 70 - 3 = 67, beyond the eight characters of a line, so a redraw
    // of the row would wipe the mark. Look() runs first, so a snapshot never holds the mark set by
    // its own probe.
    t().machine().video[size_t(((top_ + 5 - 1) * 80 + 70) * 2)] = '#';
  };
  Probe();
  t().host.Extended(scan::Down);
  Probe();
  t().host.Extended(scan::Up);
  // The second Up comes at top 1 and must change nothing; a scroll here would carry the mark away
  // from row index 5.
  t().host.Extended(scan::Up);
  Probe();
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].rows[4][67], '#') << "the row moved up one";
  EXPECT_EQ(First(seen[1], 19), "Line 021");
  EXPECT_EQ(seen[2].rows[5][67], '#') << "and down again";
  EXPECT_EQ(First(seen[2], 0), "Line 001");
  const kx::ColourPair& box = kx::Colours().HelpBox;
  EXPECT_EQ(t().Attr(left_, top_ + 19), box.bg * 16 + box.fg)
      << "the row that came in has the window's colours";
}

TEST_F(ViewerTest, LineByLineDownAndBackUpEveryRowShowsItsLineAcrossLinesOfEveryLength) {
  // Short lines, empty ones, lines past the 255 shown, and a stretch of lines longer than
  // what one read brings, so that rows come from every part of a read and from fresh ones,
  // going down and coming back up, after a page too.
  std::mt19937 random(11);
  std::vector<std::string> lines;
  std::string bytes;
  for (int n = 1; n <= 400; ++n) {
    const bool longOnes = n >= 150 && n < 190;
    const size_t length = longOnes ? 3000 + random() % 3000 : random() % 8 == 0 ? 0 : random() % 300;
    std::string line = "L" + std::to_string(n) + ":";
    while (line.size() < length) line += char('a' + random() % 26);
    // Cuts the "L<n>:" prefix as well when the length is shorter than it, which is how the empty
    // lines come about.
    line.resize(length);
    lines.push_back(line);
    bytes += line + "\r\n";
  }
  const std::string file = Write("MIXED.TXT", bytes);
  // What a row must show at offset 1: the first 73 characters of its line padded with blanks, or
  // blanks alone below the last line.
  const auto expectedRow = [&](int line) {
    std::string row = line <= int(lines.size()) ? lines[size_t(line - 1)].substr(0, kCols) : "";
    row.resize(kCols, ' ');
    return row;
  };
  for (int k = 0; k < 300; ++k) {
    t().host.Extended(scan::Down);
    if (k % 7 == 0) Probe();
  }
  t().host.Extended(scan::PgDn);
  for (int k = 0; k < 330; ++k) {
    t().host.Extended(scan::Up);
    if (k % 7 == 0) Probe();
  }
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  // Probes come at k = 0, 7, 14 and so on: up to 294 that makes 43, and up to 329 it makes 48.
  ASSERT_EQ(seen.size(), 43u + 48u);
  for (const Seen& s : seen) {
    for (int r = 0; r < kRows; ++r) {
      ASSERT_EQ(s.rows[size_t(r)], expectedRow(s.top + r)) << "top " << s.top << ", row " << r;
    }
  }
  EXPECT_EQ(seen.back().top, 1);
}

TEST_F(ViewerTest, AFileThatShrinksWhileShownShowsBlankRowsAndIsIndexedAfresh) {
  const std::string file = Write("SHRINK.TXT", NumberedFile(100));
  const std::string host = dir.path() + "/SHRINK.TXT";
  bool truncated = false;
  kx::HelpRoute().HelpHook = [&](const std::string&, const std::string&) {
    if (!truncated) {
      // Cut through the host while the viewer shows the file, at the first F1. The index still
      // holds the 100 lines, so the following page down is allowed.
      truncate(host.c_str(), 10 * 10);  // ten lines are left
      truncated = true;
    } else {
      Look();
    }
  };
  Probe();
  t().host.Extended(scan::PgDn);
  Probe();
  t().host.Extended(scan::Home);
  Probe();
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  ASSERT_EQ(seen.size(), 2u);
  // The position follows the old index, top 21, but offset 200 now lies beyond the 100 bytes left,
  // so the rows have nothing to show. Home then finds the ten lines that remain.
  EXPECT_EQ(seen[0].top, 21);
  for (const auto& row : seen[0].rows) EXPECT_EQ(row, std::string(kCols, ' '));
  EXPECT_EQ(First(seen[1], 9), "Line 010");
  EXPECT_EQ(seen[1].rows[10], std::string(kCols, ' '));
  // The next open sees the new size.
  t().machine().FlushKeys();
  kx::HelpRoute().HelpHook = [this](const std::string&, const std::string&) { Look(); };
  Probe();
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  // The changed file must be indexed again: the old count would still be 100.
  EXPECT_EQ(kx::Viewer().lineCount, 10);
}

TEST_F(ViewerTest, AFileThatCannotBeOpenedGivesItsErrorAndDrawsNothing) {
  // A plain open of a FIFO for reading waits until a writer comes, so a viewer that did not refuse
  // it would hang here.
  ASSERT_EQ(mkfifo((dir.path() + "/PIPE.TXT").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir.path() + "/SUB").c_str(), 0700), 0);
  const std::string dosDir = dos::HostPathToDosUncached(dir.path());
  // The numbers are the DOS error codes: 2 file not found, 3 path not found, 5 access denied.
  const struct {
    const char* name;
    std::string file;
    uint16_t error;
  } cases[] = {
      {"missing", dosDir + "\\NONE.TXT", 2},
      {"missing directory", dosDir + "\\NODIR\\NONE.TXT", 3},
      {"a FIFO", dosDir + "\\PIPE.TXT", 5},
      {"a directory", dosDir + "\\SUB", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // Taken after the restart and compared after the call: a failed open may not leave even part
    // of a frame on the screen.
    const std::string before = t().Dump();
    EXPECT_EQ(View(c.file), c.error);
    EXPECT_EQ(t().Dump(), before);
  }
}

TEST_F(ViewerTest, AnEmptyFileShowsAnEmptyWindowThatOnlyF1AndClosingKeysUse) {
  const std::string file = Write("EMPTY.TXT", "");
  // These are keys the viewer knows. They have no effect without text, but they do not count as
  // unused keys either, so they must not close it; the snapshot that follows proves it.
  Keys({scan::Down, scan::End, scan::PgDn, scan::Right});
  Probe();
  t().host.Type("x");
  ASSERT_EQ(View(file), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(kx::Viewer().lineCount, 0);
  for (const auto& row : seen[0].rows) EXPECT_EQ(row, std::string(kCols, ' '));
  EXPECT_EQ(seen[0].downMarker, "\xC4");
  EXPECT_TRUE(t().machine().KeyWaiting()) << "x closed it";
}

TEST_F(ViewerTest, TheLineCountStopsAt65535WithTheLowBeep) {
  std::string text;
  // Each line is its own number, so the text on the screen names the line that the index found.
  for (int i = 1; i <= 70000; ++i) text += std::to_string(i) + "\r\n";
  const std::string file = Write("HUGE.TXT", text);
  // Raises the memory limit out of the way, so that the count and not the heap is what stops the
  // index.
  t().machine().heapBudget = 0xFFFFFFFF;
  t().host.Extended(scan::End);
  Probe();
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  EXPECT_EQ(kx::Viewer().lineCount, 65535);
  ASSERT_FALSE(t().host.tones.empty());
  EXPECT_EQ(t().host.tones.front(), 100u);
  EXPECT_EQ(seen.at(0).rows[19].substr(0, 6), "65535 ");
  EXPECT_EQ(seen[0].downMarker, "\xC4");
}

TEST_F(ViewerTest, ExactlyTheLargestCountOfLinesNeedsNoBeep) {
  std::string text;
  // The last allowed line ends exactly where the file does. Nothing is cut off, so the warning
  // tone of the case above must not sound.
  for (int i = 1; i <= 65535; ++i) text += "x\n";
  const std::string file = Write("FULL.TXT", text);
  t().machine().heapBudget = 0xFFFFFFFF;
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  EXPECT_EQ(kx::Viewer().lineCount, 65535);
  EXPECT_TRUE(t().host.tones.empty());
}

TEST_F(ViewerTest, WhenMemoryRunsOutTheFileIsShownUpToTheLastIndexedLine) {
  const std::string file = Write("BIG.TXT", NumberedFile(100));
  auto& m = t().machine();
  // The index holds one entry more than there are lines, since the end of the last line is an
  // entry too; 41 entries make 40 lines. The 7 bytes on top must not yield another.
  m.heapBudget = m.heapUsed + 41 * kx::kViewerEntryBytes + 7;  // the first entry and 40 lines
  t().host.Extended(scan::End);
  Probe();
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  EXPECT_EQ(kx::Viewer().lineCount, 40);
  EXPECT_EQ(t().host.tones.front(), 100u);
  EXPECT_EQ(First(seen.at(0), 19), "Line 040");
  // The index is accounted on the heap and given back when the program ends.
  EXPECT_EQ(m.heapUsed, 41 * kx::kViewerEntryBytes);
  m.RunExitRoutines();
  EXPECT_EQ(m.heapUsed, 0u);
}

TEST_F(ViewerTest, TheStatusRowFrameAndConsoleStateAreAsTheCallerExpects) {
  const std::string file = Write("LOOK.TXT", NumberedFile(5));
  // Gives the console a window, colour and cursor of the caller's own, none of them the viewer's,
  // so the checks after View() can tell a restored state from a left-over one.
  pc::Window(5, 5, 20, 10);
  pc::SetTextAttr(0x4E);
  kx::SetCursorShape(0x0607);
  std::string status;
  uint8_t statusAttr = 0, frameAttr = 0, textAttr = 0;
  std::string topLeft;
  uint16_t cursor = 0;
  // Captures the screen while the viewer is up, as the frame and the hidden cursor cannot be
  // checked after it returns. It also checks the help file and topic passed on.
  kx::HelpRoute().HelpHook = [&](const std::string& helpFile, const std::string& topic) {
    status = t().Row(25);
    statusAttr = t().Attr(1, 25);
    frameAttr = t().Attr(X1, Y1);
    textAttr = t().Attr(left_ + 2, top_);
    topLeft = t().Row(Y1, X1, X1);
    cursor = kx::GetCursorShape();
    EXPECT_EQ(helpFile, "VIEW.HLP");
    EXPECT_EQ(topic, "Viewer");
  };
  Probe();
  t().host.Type("\x1b");
  ASSERT_EQ(View(file), 0);
  std::string expected = " Cursor Up/Dn/Lt/Rt, Page Up/Dn, Home/End";
  expected.resize(80, ' ');
  EXPECT_EQ(status, expected);
  EXPECT_EQ(statusAttr, 0x30);
  EXPECT_EQ(topLeft, "\xDA");
  EXPECT_EQ(frameAttr, kx::Colours().HelpBox.bg * 16 + kx::Colours().HelpBox.fg);
  EXPECT_EQ(textAttr, frameAttr);
  // Bit 0x2000 of a cursor shape is bit 5 of its start line, which turns the cursor off on PC text
  // screens.
  EXPECT_NE(cursor & 0x2000, 0) << "the cursor is hidden while the file is shown";
  // Window() takes corners counted from 1 while these two count from 0, so 5 and 10 come back as 4
  // and 9.
  EXPECT_EQ(pc::WindowLeft(), 4);
  EXPECT_EQ(pc::WindowBottom(), 9);
  EXPECT_EQ(pc::TextAttr(), 0x4E);
  EXPECT_EQ(t().Row(25), expected) << "the caller restores what the status row covered";
}

TEST_F(ViewerTest, WithoutHelpF1DoesNothingAndTheBlankFrameHasNoMarkers) {
  const std::string file = Write("PLAIN.TXT", NumberedFile(50));
  int calls = 0;
  kx::HelpRoute().HelpHook = [&](const std::string&, const std::string&) { ++calls; };
  t().host.Extended(scan::F1);
  t().host.Extended(scan::Down);
  t().host.Type("\x1b");
  EXPECT_EQ(kx::ViewFile(file, X1, Y1, X2, Y2, 15, 1, 2, 0, true, "", ""), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(t().Row(Y1, X1, X1 + 1), "Li") << "without a frame the text starts at the corner";
  EXPECT_EQ(t().Row(Y1, X1, X1 + 7), "Line 002");
}

TEST_F(ViewerTest, CornersOffTheScreenAreKeptOnIt) {
  const std::string file = Write("EDGE.TXT", NumberedFile(40));
  // Corners as given, and the frame's corners as drawn with what they show.
  const struct {
    int x1, y1, x2, y2, frame;
    int cornerX, cornerY;
    uint8_t corner;
    int farX, farY;
    uint8_t far;
  } cases[] = {
      {-5, -5, 200, 99, 0, 1, 1, 0xDA, 80, 25, 0xD9},
      {79, 24, 90, 30, 0, 78, 23, 0xDA, 80, 25, 0xD9},
      {50, 10, 20, 5, 1, 50, 10, 0xC9, 52, 12, 0xBC},
      {0, 0, 0, 0, 2, 1, 1, 'L', 1, 1, 'L'},  // one text cell: the last line's first letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    Restart();
    t().host.Extended(scan::End);
    t().host.Type("\x1b");
    EXPECT_EQ(kx::ViewFile(file, c.x1, c.y1, c.x2, c.y2, 15, 1, c.frame, 0, true, "", ""), 0);
    EXPECT_EQ(t().Char(c.cornerX, c.cornerY), c.corner) << t().Dump();
    EXPECT_EQ(t().Char(c.farX, c.farY), c.far);
  }
}

namespace {

// Line starts the plain way, one byte at a time: what the index must hold.
std::vector<uint32_t> ReferenceIndex(const std::string& bytes) {
  // Holds the start of each line and last the end of the text, so there is one entry more than
  // lines. "a\n\rb" gives 0, 2, 3, 4: three lines, the middle one empty.
  std::vector<uint32_t> index = {0};
  size_t end = bytes.find('\x1A');
  if (end == std::string::npos) end = bytes.size();
  // The limit of 65535 lines means at most 65536 entries. Text from the Ctrl-Z on is not looked
  // at.
  for (size_t i = 0; i < end && index.size() <= 65535; ++i) {
    if (bytes[i] == '\n') {
      index.push_back(uint32_t(i + 1));
    } else if (bytes[i] == '\r') {
      // Steps over the LF of a CR LF so that the pair counts once. An LF at or beyond the end does
      // not belong to the text and is not taken along.
      if (i + 1 < end && bytes[i + 1] == '\n') ++i;
      index.push_back(uint32_t(i + 1));
    }
  }
  // A last line without a line end still needs its closing entry. After a line end the last entry
  // already is the end, and adding it again would make an empty line too many.
  if (index.size() <= 65535 && end > index.back()) index.push_back(uint32_t(end));
  return index;
}

}  // namespace

TEST_F(ViewerTest, TheIndexAgreesWithAByteByByteReadingAcrossEveryBoundary) {
  // The index is found many bytes at a time and read in large blocks: line ends right at
  // and across those boundaries (a CR as the last byte and its LF as the first of the next),
  // runs of bare CRs, and a Ctrl-Z deep in the file must give the same starts as a plain
  // reading. Files of up to three blocks, lines from 0 to 300 characters.
  std::mt19937 random(2026);
  const char* const ends[] = {"\r\n", "\n", "\r", "\r\r", "\n\r", "\r\n\r\n"};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    const size_t size = 1 + random() % (3 * 64 * 1024 + 100);
    while (text.size() < size) {
      // Aim some line ends right at the boundaries of 64 bytes and of 64 KB.
      size_t length = random() % 4 == 0 ? (64 - text.size() % 64 + random() % 3) % 64
                                        : random() % 301;
      // Now and then fills up to a 64 KB boundary or one byte short of it; in the second case a CR
      // LF has its CR in one block and its LF in the next. The remainder is at most 65535, so the
      // subtraction does not go below 0.
      if (random() % 50 == 0) length = 64 * 1024 - text.size() % (64 * 1024) - random() % 2;
      text.append(length, char('a' + random() % 26));
      text += ends[random() % std::size(ends)];
    }
    // Cuts to the chosen size, which may leave a last line without an end or split a CR LF at the
    // end of the file.
    text.resize(size);
    if (round % 4 == 3) text[random() % text.size()] = '\x1A';
    Restart();
    const std::string file = Write("RANDOM.TXT", text);
    t().host.Type("\x1b");
    ASSERT_EQ(View(file), 0);
    const std::vector<uint32_t> expected = ReferenceIndex(text);
    const kx::ViewerState& v = kx::Viewer();
    // The entry count is compared first: the loop below may then ask for each expected entry
    // without going past the index.
    ASSERT_EQ(v.lineCount + 1u, expected.size());
    TextSource source(text);
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(v.LineIndex.At(i, source), expected[i]) << "entry " << i;
    }
  }
}

TEST_F(ViewerTest, TheIndexAgreesWithAByteByByteReadingRightAtEachBoundary) {
  // Line ends and Ctrl-Z placed exactly on both sides of each boundary of 32 and 64 bytes and
  // of the blocks the file is read in (64 KB is one of those too), a CR LF split across it,
  // and files dense with line ends.
  std::mt19937 random(11);
  // Random text from the given letters. A letter that occurs twice in the alphabet comes up twice
  // as often.
  auto text = [&](size_t n, const std::string& alphabet) {
    std::string t;
    for (size_t i = 0; i < n; ++i) t += alphabet[random() % alphabet.size()];
    return t;
  };
  std::vector<std::pair<std::string, std::string>> cases;
  for (size_t edge : {size_t(32), size_t(64), size_t(65536), size_t(131072)}) {
    for (const char* around : {"\r\n", "\r", "\n", "\n\r", "\r\r", "\x1A", "\r\x1A"}) {
      // At -1 the first byte of the pattern is the last before the edge and the second the first
      // after it. At -2 the pattern ends at the edge or before it, at 0 it starts there.
      for (int shift : {-2, -1, 0}) {
        std::string bytes = text(edge + 200, "abcdefgh\r\n\n");
        // Overwrites as many bytes as the pattern has, so the length and the bytes around it stay
        // as they were. The 200 bytes after the edge leave room for it.
        bytes.replace(size_t(int(edge) + shift), std::strlen(around), around);
        cases.push_back({std::to_string(edge) + std::to_string(shift) + around, bytes});
      }
    }
  }
  cases.push_back({"dense line ends", text(100000, "a\r\n")});
  cases.push_back({"ends on a CR", text(1000, "ab\n") + "\r"});
  // 65535 bytes and the CR fill 64 KB exactly, so there is no next byte that could be its LF.
  cases.push_back({"ends on a CR at a block's end", text(65535, "ab\n") + "\r"});
  cases.push_back({"Ctrl-Z far in", text(100000, "abc\r\n") + "\x1A" + text(1000, "a\n")});
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Restart();
    t().machine().heapBudget = 0xFFFFFFFF;
    const std::string file = Write("EDGES.TXT", bytes);
    t().host.Type("\x1b");
    ASSERT_EQ(View(file), 0);
    const std::vector<uint32_t> expected = ReferenceIndex(bytes);
    const auto& v = kx::Viewer();
    ASSERT_EQ(size_t(v.lineCount) + 1, expected.size());
    TextSource source(bytes);
    for (size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(v.LineIndex.At(k, source), expected[k]) << k;
  }
}

TEST_F(ViewerTest, AFileThatCannotBeReadIsReportedInAPopUpAndTheViewerCloses) {
  const std::string good = Write("GOOD.TXT", NumberedFile(100));
  // On Linux this file opens, but reading at its start fails because nothing is mapped at address
  // 0. That gives a real read error after a successful open.
  ASSERT_EQ(symlink("/proc/self/mem", (dir.path() + "/MEM.TXT").c_str()), 0);
  const std::string mem = dos::HostPathToDosUncached(dir.path()) + "\\MEM.TXT";
  const struct {
    const char* name;
    std::string file;
    int when;  // 0 the file itself fails, 1 a fault before the index, 2 a fault while shown
  } cases[] = {
      {"a file the host cannot read (/proc/self/mem)", mem, 0},
      {"a read fault while the index is built", good, 1},
      {"a read fault while the file is shown", good, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    auto& m = t().machine();
    const uint32_t heapBefore = m.heapUsed;
    std::string popup;
    uint8_t corner = 0;
    // The pop-up is gone by the time View() returns, so it is caught as the screen is presented.
    // Only the first screen that shows it is kept.
    t().host.onPresent = [&](const pc::Machine&) {
      if (!popup.empty() || t().Dump().find(" Read Error ") == std::string::npos) return;
      popup = t().Dump();
      corner = t().Attr(10, 5);
    };
    // Set after the file was written and just before the view, so the first read for the index is
    // the one that fails.
    if (c.when == 1) dos::FailNext(dos::Op::Read, dos::ReadFault);
    if (c.when == 2) {
      // The disk fails once the first page is on the screen; the next page needs a read.
      kx::HelpRoute().HelpHook = [](const std::string&, const std::string&) {
        dos::FailNext(dos::Op::Read, dos::ReadFault);
      };
      Probe();
      t().host.Extended(scan::PgDn);
    }
    t().host.Key('x', 0x2D, 40);  // after the pop-up's beep: it closes the pop-up
    EXPECT_EQ(View(c.file), dos::ReadFault);
    ASSERT_FALSE(popup.empty()) << t().Dump();
    EXPECT_NE(popup.find(" Cannot read " + kx::UpperCase(c.file) + " "), std::string::npos)
        << popup;
    EXPECT_NE(popup.find(" Read fault "), std::string::npos) << popup;
    const kx::ColourPair& box = kx::Colours().ErrorBox;
    EXPECT_EQ(corner, box.bg * 16 + box.fg) << "the pop-up's corner";
    EXPECT_TRUE(t().host.ScriptDone()) << "the key closed the pop-up, and with it the viewer";
    EXPECT_FALSE(m.KeyWaiting()) << "the key was the pop-up's, not left for the caller";
    // One beep is recorded as two entries.
    EXPECT_EQ(t().host.tones.size(), 2u) << "the pop-up beeps once";
    EXPECT_EQ(pc::WindowLeft(), 0) << "the console window is given back";
    // In the third case the index was complete before the fault and is kept, so the heap use
    // differs there.
    if (c.when != 2) {
      EXPECT_EQ(m.heapUsed, heapBefore) << "no index is kept of a failed read";
    }

    if (c.when == 0) continue;
    // The file, once it can be read again, shows in full.
    kx::HelpRoute().HelpHook = [this](const std::string&, const std::string&) { Look(); };
    t().host.onPresent = nullptr;
    seen.clear();
    Probe();
    t().host.Type("\x1b");
    {
      ASSERT_EQ(View(good), 0);
      EXPECT_EQ(kx::Viewer().lineCount, 100);
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(First(seen[0], 0), Numbered(c.when == 2 ? 21 : 1));
    }
  }
}

TEST(LineIndex, FindsEveryEntryAgainFromTheFileInAnyOrderAndKeepsFewOfThem) {
  // Lines of every length, empty ones and ones far longer than a stretch among many short
  // ones, with each kind of line end; appended in runs of any length, as the viewer appends a
  // slice of the file at a time; read back in order, backwards and at random, from a file
  // that gives a few bytes a read or many.
  std::mt19937 random(5);
  const char* const ends[] = {"\r\n", "\n", "\r"};
  std::string text;
  for (int k = 0; k < 3000; ++k) {
    const int kind = int(random() % 50);
    const size_t length = kind == 0 ? 4000 + random() % 20000 : kind == 1 ? 0 : random() % 120;
    text.append(length, 'x');
    text += ends[random() % std::size(ends)];
  }
  text += "no end";
  const std::vector<uint32_t> expected = ReferenceIndex(text);
  kx::LineIndex index;
  for (size_t k = 0; k < expected.size();) {
    // Runs of 1 to 200 entries, cut at the end of the list, so that the index is handed its
    // entries at uneven places.
    const size_t run = std::min<size_t>(random() % 200 + 1, expected.size() - k);
    index.Append(expected.data() + k, run);
    k += run;
  }
  ASSERT_EQ(index.size(), expected.size());
  EXPECT_EQ(index.back(), expected.back());
  // The answers may not depend on how much a read brings; with one byte a read, even a CR and its
  // LF arrive apart.
  for (size_t piece : {size_t(1), size_t(7), size_t(4096), text.size()}) {
    SCOPED_TRACE(piece);
    TextSource source(text, piece);
    for (size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(index.At(k, source), expected[k]) << k;
    // Counts down to 0 inclusive: the test uses k before the decrement, so the unsigned value is
    // not compared after it wraps.
    for (size_t k = expected.size(); k-- > 0;) ASSERT_EQ(index.At(k, source), expected[k]) << k;
    for (int n = 0; n < 2000; ++n) {
      const size_t k = random() % expected.size();
      ASSERT_EQ(index.At(k, source), expected[k]) << k;
    }
  }
  // Stepping through the lines reads each stretch of the file once, not once a line.
  TextSource source(text);
  for (size_t k = 0; k < expected.size(); ++k) index.At(k, source);
  // Walking forward must stay below one read for 20 entries, which fails if a stretch is read
  // again for each line.
  EXPECT_LT(source.reads, int(expected.size() / 20));

  // Emptied, it starts afresh.
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  // The largest count of lines of a manual, some 80 bytes each: about 8 kB.
  for (uint32_t k = 0; k <= 65535; ++k) index.Append(k * 80);
  TextSource none("");
  // This source has no bytes, so the answer must come from the index itself, as the last entry
  // does here. 65535 * 80 is 5242800, well within 32 bits.
  EXPECT_EQ(index.At(65535, none), 65535u * 80);
  EXPECT_EQ(index.At(64 * 1000, none), 64u * 80 * 1000) << "a kept entry needs no reading";
  // The 65536 entries at four bytes each would take 256 KB; the bound allows a sixteenth of that.
  EXPECT_LT(index.Bytes(), size_t(16 * 1024));
}

TEST(LineIndex, AFileChangedOrUnreadableSinceItWasIndexedStillGivesRisingEntries) {
  std::string text;
  std::vector<uint32_t> entries = {0};
  for (int k = 0; k < 1000; ++k) {
    text += "line " + std::to_string(k) + "\r\n";
    entries.push_back(uint32_t(text.size()));
  }
  // `now` is what the source gives, while the index was filled from the text as it was before. So
  // what it reads no longer matches the entries it keeps.
  const struct {
    const char* name;
    std::string now;
  } cases[] = {
      {"cut short", text.substr(0, text.size() / 3)},
      {"its line ends gone", std::string(text.size(), 'x')},
      {"twice as many line ends", std::string(text.size() / 2, '\n')},
      {"a Ctrl-Z early on", "abc\n\x1A" + text},
      {"unreadable", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextSource source(c.now, 100);
    kx::LineIndex index;
    index.Append(entries.data(), entries.size());
    uint32_t before = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
      const uint32_t at = index.At(k, source);
      // Equal neighbours are allowed, falling ones are not, so the length between two entries
      // cannot wrap below zero. The values may be wrong for the changed file but must stay within
      // the old end.
      ASSERT_GE(at, before) << k;
      ASSERT_LE(at, entries.back()) << k;
      before = at;
    }
  }
}
