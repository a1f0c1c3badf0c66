// Pick lists run on the headless machine with scripted keys and clicks. F2 is bound to a probe
// that records the bar's line and what the screen shows at that point.
#include "toolbox/forms/pick_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolbox/console/colours.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/help_hook.h"
#include "tests/support/test_machine.h"
#include "toolbox/startup.h"

namespace {

namespace scan = pc::scan;

std::string LineName(int n) {
  std::string s = "Line ";
  if (n < 10) s += '0';
  return s + std::to_string(n);
}

// What F2 saw while the window stood open. It has to be copied out at that moment, because the run
// gives the screen back before the test gets to its assertions.
struct Snapshot {
  uint16_t bar = 0, top = 0;
  std::vector<std::string> rows;  // the text area's rows
  std::string above, below;       // the marker cells
  uint8_t barAttr = 0, lineAttr = 0;
};

// The tests queue their keys and clicks first and then call Run, which works through them in that
// order. A script therefore has to finish with something that closes the list, such as Enter, Esc,
// Tab or a click on a line. Snapshots collect in script order, one for each F2 that the run
// reaches.
class PickListTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart(); }
  void TearDown() override { kx::FreePickList(list); }

  // Gives a test, or the next case of a loop, a new machine, a newly started toolbox and an empty
  // list, so that no line, mark or snapshot carries over. Anything set on the list or the host
  // before this call has to be set again after it.
  void Restart(bool mouse = true) {
    // The lines are freed while the machine they were added on is still there. On the first call
    // there is no machine, and the list has not been through InitPickList yet, so there is nothing
    // to free.
    if (machine_) kx::FreePickList(list);
    machine_ = std::make_unique<testing_support::TestMachine>();
    t().host.caps.mouse = mouse;
    t().Start();
    kx::StartToolbox();
    kx::InitPickList(list);
    snapshots.clear();
    // Slot 0 belongs to F2, since F1 is kept for help; slot k belongs to F(k+2).
    list.onFunctionKey[0] = [this](uint16_t line) { Snap(line); };
  }
  testing_support::TestMachine& t() { return *machine_; }

  // A failed ASSERT leaves this helper but not the test that called it, so the test goes on with
  // the lines that were added up to then.
  void Fill(int n) {
    for (int i = 1; i <= n; ++i) ASSERT_TRUE(kx::AddPickItem(list, LineName(i)));
  }
  // Sends keys that have a scan code and no character. Typed characters go through Type instead,
  // and the list can treat the two differently even when the byte is the same.
  void Keys(std::initializer_list<uint8_t> scans) {
    for (uint8_t s : scans) t().host.Extended(s);
  }
  // Queues F2 rather than taking the snapshot now: the picture is taken when the run reaches this
  // place in the script.
  void Probe() { t().host.Extended(scan::F2); }

  // The list's window of most tests: frame corner (10, 4), 11 rows, single frame.
  std::string Run(int height = 11, int frameType = 0) {
    return kx::RunPickList(list, 10, 4, height, frameType, 0, "", "");
  }

  // Runs inside RunPickList as the action of F2, when the record's position and size fields
  // describe the open window.
  void Snap(uint16_t line) {
    Snapshot s;
    s.bar = line;
    s.top = list.top;
    for (int r = 0; r < list.height; ++r) {
      // Row takes its first and last column, both included, hence the - 1: a text area at column
      // 11 that is 7 wide is read from 11 to 17.
      s.rows.push_back(t().Row(list.firstRow + r, list.column, list.column + list.maxWidth - 1));
    }
    // The marker cells, where the screen has them.
    if (list.firstRow > 1) s.above = t().Row(list.firstRow - 1, list.column, list.column);
    // Screen rows run from 1 to 25. A window without a frame that fills the screen has firstRow 1
    // and height 25, so the cell below would be in row 26 and the one above in row 0; both strings
    // then stay empty.
    if (list.firstRow + list.height <= 25) {
      s.below = t().Row(list.firstRow + list.height, list.column, list.column);
    }
    // list.row counts from 1 within the page, so a bar in row 1 of a text area starting at screen
    // row 5 is read from row 5.
    s.barAttr = t().Attr(list.column, list.firstRow + list.row - 1);
    // Reads a row the bar is not on: the second when the bar is in the first, otherwise the first.
    s.lineAttr = t().Attr(list.column, list.firstRow + (list.row == 1 ? 1 : 0));
    snapshots.push_back(s);
  }

  kx::PickList list;
  std::vector<Snapshot> snapshots;
  std::unique_ptr<testing_support::TestMachine> machine_;
};

// Packs a colour pair into a text attribute byte, background in the upper four bits: foreground 14
// on background 3 gives 3 * 16 + 14 = 0x3E.
uint8_t Attr(kx::ColourPair p) { return uint8_t(p.bg * 16 + p.fg); }

}  // namespace

TEST_F(PickListTest, LinesAreKeptInByteOrderWhateverOrderTheyCameIn) {
  const struct {
    const char* name;
    std::vector<std::string> added, shown;
  } cases[] = {
      {"capitals before small letters", {"b", "A", "a", "B"}, {"A", "B", "a", "b"}},
      {"a start sorts first", {"abc", "ab", "a", "abd"}, {"a", "ab", "abc", "abd"}},
      {"high characters last", {"\x82t\xe9", "zeta", "Zeta"}, {"Zeta", "zeta", "\x82t\xe9"}},
      {"equal lines kept", {"x", "y", "x", "x"}, {"x", "x", "x", "y"}},
      {"blanks first", {"b", " c", "a"}, {" c", "a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    for (const auto& s : c.added) ASSERT_TRUE(kx::AddPickItem(list, s));
    ASSERT_EQ(list.count, c.shown.size());
    for (size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(kx::PickLine(list, uint16_t(i + 1))->text, c.shown[i]) << i;
    }
    EXPECT_EQ(kx::PickLine(list, 0), nullptr);
    EXPECT_EQ(kx::PickLine(list, uint16_t(c.shown.size() + 1)), nullptr);
  }
}

TEST_F(PickListTest, LinesAddedToAKeptListMergeInAfterTheFirstEqualLine) {
  for (const char* s : {"m", "d", "m"}) kx::AddPickItem(list, s);
  // Without this the run would free the lines when Esc closes it, and there would be nothing left
  // to merge into.
  kx::KeepPickList(list);
  t().host.Type(" ");  // mark the first line: "d"
  t().host.Extended(scan::Down);
  t().host.Type(" ");  // and the first "m"
  t().host.Type("\x1b");
  Run();
  for (const char* s : {"a", "m", "z"}) kx::AddPickItem(list, s);
  const std::vector<std::pair<std::string, int>> expected = {
      {"a", 0}, {"d", 1}, {"m", 1}, {"m", 0}, {"m", 0}, {"z", 0}};
  ASSERT_EQ(list.count, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const kx::PickItem* item = kx::PickLine(list, uint16_t(i + 1));
    EXPECT_EQ(item->text, expected[i].first) << i;
    EXPECT_EQ(item->marked, expected[i].second) << i;
  }
}

// Cutting is not a failure: the call still returns true and the line is kept with its first 80
// characters.
TEST_F(PickListTest, AddingALineCutsItTo80Characters) {
  ASSERT_TRUE(kx::AddPickItem(list, std::string(120, 'q')));
  EXPECT_EQ(kx::PickLine(list, 1)->text, std::string(80, 'q'));
}

TEST_F(PickListTest, TheWindowShowsThePageTheBarAndTheScrollMarkers) {
  Fill(30);
  Probe();
  t().host.Extended(scan::PgDn);
  t().host.Extended(scan::PgDn);
  Probe();
  t().host.Extended(scan::End);
  Probe();
  t().host.Type("\x1b");
  // Taken after the script is queued but before the list opens, so it is the screen that the run
  // has to restore.
  const std::string before = t().Dump();
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(t().Dump(), before) << "the screen is given back";
  EXPECT_EQ(list.chosen, 0);

  // Frame from (10, 4) to (18, 16): text area 11 x 7 from (11, 5).
  ASSERT_EQ(snapshots.size(), 3u);
  const Snapshot& first = snapshots[0];
  EXPECT_EQ(first.bar, 1);
  EXPECT_EQ(first.rows.front(), "Line 01");
  EXPECT_EQ(first.rows.back(), "Line 11");
  EXPECT_EQ(first.above, "\xC4") << "nothing above: the frame line";
  EXPECT_EQ(first.below, "\x1F");
  EXPECT_EQ(first.barAttr, Attr(kx::Colours().ListBar));
  EXPECT_EQ(first.lineAttr, Attr(kx::Colours().ListText));

  const Snapshot& paged = snapshots[1];
  EXPECT_EQ(paged.bar, 21);
  EXPECT_EQ(paged.top, 11);
  EXPECT_EQ(paged.rows.front(), "Line 11");
  EXPECT_EQ(paged.rows.back(), "Line 21");
  EXPECT_EQ(paged.above, "\x1E");
  EXPECT_EQ(paged.below, "\x1F");

  const Snapshot& end = snapshots[2];
  EXPECT_EQ(end.bar, 30);
  EXPECT_EQ(end.rows.front(), "Line 20");
  EXPECT_EQ(end.rows.back(), "Line 30");
  EXPECT_EQ(end.below, "\xC4");
}

// Enter returns the text under the bar, which checks the bar, and the snapshot taken just before
// it checks the top line. Paging up mirrors paging down: End gives bar 30 and top 20, Page Up
// moves the bar to 20, the next one gives bar 10 and top 10, and Up then scrolls to 9 and 9.
TEST_F(PickListTest, MovementKeysPlaceTheBar) {
  // 30 lines in 11 rows. Each case: keys from the top, then the bar's line and the top line.
  const struct {
    const char* name;
    // A 0 is not a key: it switches the rest of the case from scan codes to typed characters.
    std::vector<uint8_t> keys;
    uint16_t bar, top;
  } cases[] = {
      {"Page Down keeps the page", {scan::PgDn}, 11, 1},
      {"second Page Down scrolls", {scan::PgDn, scan::PgDn}, 21, 11},
      {"Page Down stops at the end", {scan::PgDn, scan::PgDn, scan::PgDn, scan::PgDn}, 30, 20},
      {"Down past the page", {scan::End, scan::Home, scan::PgDn, scan::Down}, 12, 2},
      {"Up at the top does nothing", {scan::Up}, 1, 1},
      {"Down at the end does nothing", {scan::End, scan::Down}, 30, 20},
      {"Up from the page top scrolls", {scan::End, scan::PgUp, scan::PgUp, scan::Up}, 9, 9},
      {"Page Up keeps the page", {scan::End, scan::PgUp}, 20, 20},
      {"Home", {scan::End, scan::Home}, 1, 1},
      // Characters whose codes equal the movement keys' scan codes move alike.
      {"P is Down", {0, 'P'}, 2, 1},
      {"Q is Page Down", {0, 'Q'}, 11, 1},
      {"O is End", {0, 'O'}, 30, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Fill(30);
    // Set by a 0 and not cleared again within a case, so each case has to start with it false.
    bool typed = false;
    for (uint8_t k : c.keys) {
      if (k == 0) {
        typed = true;
      } else if (typed) {
        t().host.Type(std::string(1, char(k)));
      } else {
        t().host.Extended(k);
      }
    }
    Probe();
    t().host.Type("\r");
    EXPECT_EQ(Run(), LineName(c.bar));
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].top, c.top);
    EXPECT_EQ(snapshots[0].rows.front(), LineName(c.top));
  }
}

TEST_F(PickListTest, FewerLinesThanRowsShowBlankRowsAndNeverScroll) {
  Fill(3);
  Keys({scan::PgDn, scan::Down, scan::End});
  Probe();
  t().host.Type("\r");
  EXPECT_EQ(Run(), "Line 03");
  const Snapshot& s = snapshots.at(0);
  EXPECT_EQ(s.top, 1);
  EXPECT_EQ(s.rows[3], "       ");
  EXPECT_EQ(s.rows[10], "       ");
  EXPECT_EQ(s.below, "\xC4");
}

// Letters are compared without regard to case, but the bar goes to the first match in the list's
// byte order, which is "  Tea", "  peach", "Pear", "alpha", "plum", "tEnt", "team", "tell",
// "xerox". That is why p stops at "  peach" and not at "Pear", and why ten passes over "  Tea" to
// reach "tEnt".
TEST_F(PickListTest, TypeAheadFindsTheFirstLineByItsLeadingLetters) {
  const std::vector<std::string> lines = {"alpha",  "  Tea",   "team",  "tEnt", "tell",
                                          "Pear",   "plum",    "xerox", "  peach"};
  // Typed text, then the line the bar stands on.
  const struct {
    const char* typed;
    const char* bar;
  } cases[] = {
      {"t", "  Tea"},
      {"te", "  Tea"},
      {"ten", "tEnt"},
      {"tel", "tell"},
      {"p", "  peach"},          // leading blanks are left out; lower case p searches
      {"pl", "plum"},
      {"tx", "xerox"},           // no line starts TX: the search starts again from X
      {"tk", "  Tea"},           // nor TK nor K: the bar stays where T put it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Restart();
    for (const auto& s : lines) kx::AddPickItem(list, s);
    t().host.Type(c.typed);
    t().host.Type("\r");
    EXPECT_EQ(Run(), c.bar);
  }
}

TEST_F(PickListTest, ACapitalPMovesDownWhileASmallPSearches) {
  for (const char* s : {"apple", "banana", "cherry", "pear"}) kx::AddPickItem(list, s);
  t().host.Type("P\r");
  EXPECT_EQ(Run(), "banana");
  Restart();
  for (const char* s : {"apple", "banana", "cherry", "pear"}) kx::AddPickItem(list, s);
  t().host.Type("p\r");
  EXPECT_EQ(Run(), "pear");
}

TEST_F(PickListTest, TypeAheadMovesThePageAndAMoveKeyStartsTheSearchAfresh) {
  Fill(30);
  for (int i = 0; i < 5; ++i) kx::AddPickItem(list, "zz" + std::to_string(i));
  t().host.Type("zz3");
  Probe();
  t().host.Extended(scan::Up);
  t().host.Type("z\r");  // a fresh search for Z, not ZZ3Z
  EXPECT_EQ(Run(), "zz0");
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].bar, 34);
  // Shorter lines are filled up with blanks to the text width of seven.
  EXPECT_EQ(snapshots[0].rows.back(), "zz3    ");
}

// With one line the bar has nowhere to go, so the typed letter does not reach the search text at
// all.
TEST_F(PickListTest, ASingleLineIsNeverSearched) {
  kx::AddPickItem(list, "only");
  t().host.Type("o");
  Probe();
  t().host.Type("\r");
  EXPECT_EQ(Run(), "only");
  EXPECT_EQ(list.search, "");
}

// A line is reported when its mark changes, not when a key touches it. Space reports 2; Alt+A then
// reports 1, 3, 4 and 5, leaving out 2 because it was marked already; Alt+N reports all five as it
// clears them. The list is kept so that the marks can be read after the run.
TEST_F(PickListTest, SpaceAndAltAAndAltNMarkLinesAndReportEachChange) {
  Fill(5);
  std::vector<uint16_t> changes;
  list.onMarkChange = [&](uint16_t line) { changes.push_back(line); };
  kx::KeepPickList(list);
  t().host.Extended(scan::Down);
  t().host.Type(" ");
  Probe();
  t().host.Extended(0x1E);  // Alt+A
  Probe();
  t().host.Extended(0x31);  // Alt+N
  t().host.Type("\x1b");
  Run();
  EXPECT_EQ(changes, (std::vector<uint16_t>{2, 1, 3, 4, 5, 1, 2, 3, 4, 5}));
  ASSERT_EQ(snapshots.size(), 2u);
  // The mark is drawn over the line's first character on the screen; the text itself is not
  // changed.
  EXPECT_EQ(snapshots[0].rows[1], "*ine 02");
  EXPECT_EQ(snapshots[0].rows[0], "Line 01");
  EXPECT_EQ(snapshots[1].bar, 1) << "Alt+A goes Home";
  EXPECT_EQ(snapshots[1].rows[4], "*ine 05");
  for (uint16_t i = 1; i <= 5; ++i) EXPECT_EQ(kx::PickLine(list, i)->marked, 0);
}

// The character 1 has code 49, or 0x31, the same byte as the scan code of Alt+N. For marking,
// unlike for the movement keys, the byte alone is not enough: the key must also have come without
// a character.
TEST_F(PickListTest, TypedCharactersThirtyAndFortyNineSearchRatherThanMark) {
  kx::AddPickItem(list, "0 zero");
  kx::AddPickItem(list, "1 one");
  kx::AddPickItem(list, "2 two");
  t().host.Type("1\r");
  EXPECT_EQ(Run(), "1 one");
}

TEST_F(PickListTest, AKeptListReopensWhereItsBarWas) {
  Fill(30);
  kx::KeepPickList(list);
  Keys({scan::PgDn, scan::PgDn, scan::Up});
  t().host.Type("\x1b");
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(list.count, 30) << "kept";
  EXPECT_EQ(list.savedTop, 11);
  EXPECT_EQ(list.savedRow, 10);
  Probe();
  t().host.Type("\r");
  EXPECT_EQ(Run(), "Line 20");
  EXPECT_EQ(snapshots.at(0).rows.front(), "Line 11");
  // A list that is not kept starts at the top and is freed after its run.
  list.freeOnExit = true;
  t().host.Type("\r");
  EXPECT_EQ(Run(), "Line 01");
  EXPECT_EQ(list.count, 0);
  // The machine's heap count is back at zero, so the thirty lines were all given back.
  EXPECT_EQ(t().machine().heapUsed, 0u);
}

TEST_F(PickListTest, EnterChoosesOrCallsTheChooseAction) {
  Fill(5);
  kx::KeepPickList(list);
  t().host.Extended(scan::Down);
  t().host.Type("\r");
  EXPECT_EQ(Run(), "Line 02");
  EXPECT_EQ(list.chosen, 2);

  std::vector<uint16_t> chosen;
  list.onChoose = [&](uint16_t line) { chosen.push_back(line); };
  t().host.Type("\r");
  t().host.Extended(scan::Down);
  t().host.Type("\r\t");
  EXPECT_EQ(Run(), "") << "Tab closes without a choice";
  EXPECT_EQ(chosen, (std::vector<uint16_t>{2, 3}));
}

TEST_F(PickListTest, FunctionKeysCallTheirActionsAndF1ShowsHelp) {
  Fill(5);
  std::vector<std::string> calls;
  for (int k = 1; k < 9; ++k) {
    // k is captured by value because it changes while the loop fills the slots; calls is shared by
    // reference so that all the actions write to one list in the order they are called.
    list.onFunctionKey[size_t(k)] = [&calls, k](uint16_t line) {
      calls.push_back("F" + std::to_string(k + 2) + "@" + std::to_string(line));
    };
  }
  kx::HelpRoute().HelpHook = [&](const std::string& file, const std::string& topic) {
    calls.push_back(file + "|" + topic);
  };
  t().host.Extended(scan::Down);
  Keys({scan::F3, scan::F10, scan::F1});
  t().host.Type(";=\x1b");  // ";" acts as F1 and "=" as F3: the list looks at the byte alone
  EXPECT_EQ(kx::RunPickList(list, 10, 4, 11, 0, 0, "LIST.HLP", "Lists"), "");
  EXPECT_EQ(calls, (std::vector<std::string>{"F3@2", "F10@2", "LIST.HLP|Lists", "LIST.HLP|Lists",
                                             "F3@2"}));
  // Without a help file F1 does nothing.
  calls.clear();
  Restart();
  Fill(2);
  kx::HelpRoute().HelpHook = [&](const std::string& file, const std::string&) {
    calls.push_back(file);
  };
  t().host.Extended(scan::F1);
  t().host.Type("\x1b");
  Run();
  EXPECT_TRUE(calls.empty());
}

TEST_F(PickListTest, MouseClicksChooseCloseOrDoNothing) {
  // Frame (10, 4)-(18, 16); text rows 5..15. Five lines: rows 5..9.
  const struct {
    const char* name;
    int col, row, button;
    const char* result;
  } cases[] = {
      {"a line", 12, 7, 0, "Line 03"},
      {"first column of a line", 11, 5, 0, "Line 01"},
      {"right button", 12, 7, 1, ""},
      {"outside the window", 40, 7, 0, ""},
      {"empty row below the lines", 12, 12, 0, "Line 01"},
      {"the frame's side", 10, 7, 0, "Line 01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Fill(5);
    t().host.Click(c.col, c.row, c.button);
    t().host.Type("\r");  // ends the run when the click did nothing
    EXPECT_EQ(Run(), c.result);
  }
}

TEST_F(PickListTest, AClickOnTheBottomFrameScrollsByPages) {
  Fill(30);
  t().host.Click(14, 16);
  Probe();
  t().host.Type("\r");
  EXPECT_EQ(Run(), "Line 11");
}

// A window that would leave the screen is moved first and cut only if it cannot fit. Asked for
// column 76, seven characters and two frame columns need nine, so the frame moves to 72 and the
// text starts at 73. A height of 40 is cut to 23, since the frame takes two of the 25 rows.
TEST_F(PickListTest, TheWindowKeepsOnTheScreen) {
  const struct {
    const char* name;
    int column, row, height, frameType, lineLength;
    int textColumn, textRow, rows;
  } cases[] = {
      {"as asked", 10, 4, 11, 0, 7, 11, 5, 11},
      {"moved left", 76, 4, 5, 0, 7, 73, 5, 5},
      {"moved up", 10, 22, 5, 1, 7, 11, 20, 5},
      {"cut to the screen's height", 10, 1, 40, 0, 7, 11, 2, 23},
      {"without a frame, as asked", 10, 4, 5, 2, 7, 10, 4, 5},
      {"without a frame, into the corner", 79, 24, 5, 2, 7, 74, 21, 5},
      {"without a frame, the whole height", 1, 1, 60, 2, 7, 1, 1, 25},
      {"the widest lines with a frame", 30, 4, 5, 0, 80, 2, 5, 5},
      {"the widest lines without a frame", 30, 4, 5, 2, 80, 1, 4, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // Two digits complete each line to exactly lineLength characters, and thirty lines are more
    // than the screen has rows, so the height found comes from the screen and not from the number
    // of lines.
    for (int i = 0; i < 30; ++i) {
      kx::AddPickItem(list, std::string(size_t(c.lineLength - 2), char('a' + i % 26)) +
                                std::to_string(10 + i));
    }
    kx::KeepPickList(list);  // so the record still tells where the window stood
    Probe();
    t().host.Type("\x1b");
    kx::RunPickList(list, c.column, c.row, c.height, c.frameType, 1, "", "");
    EXPECT_EQ(list.column, c.textColumn);
    EXPECT_EQ(list.firstRow, c.textRow);
    EXPECT_EQ(list.height, c.rows);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].rows[0].substr(0, 3), "aaa");
    if (c.frameType == 0) {
      // The frame's corners stand just outside the text area.
      const int width = std::min(c.lineLength, 78);
      EXPECT_EQ(list.maxWidth, width);
      EXPECT_LE(list.column + width, 80);
      EXPECT_LE(list.firstRow + list.height, 25);
    }
  }
}

// No key is scripted: the run has to come back by itself, without waiting for input.
TEST_F(PickListTest, AnEmptyListRingsTheBellAndOpensNoWindow) {
  const std::string before = t().Dump();
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(t().Dump(), before);
  EXPECT_EQ(t().host.tones, (std::vector<unsigned>{750, 0})) << "one beep";
}

TEST_F(PickListTest, WhenMemoryRunsOutTheNoticeIsShownOnceAndTheListShowsWhatFitted) {
  // Room for two lines above the reserve.
  t().machine().heapBudget = t().machine().heapUsed + kx::kPickItemReserve + 2 * kx::kPickItemBytes;
  std::string popupTitle, popupText;
  // The notice appears inside the third AddPickItem, which does not return until a key closes it.
  // The screen is therefore read from the idle hook while the notice waits, and the first sight of
  // it is kept.
  kx::EventWait().IdleHook = [&] {
    if (popupTitle.empty() && t().Row(5).find("Memory Error") != std::string::npos) {
      popupTitle = t().Row(5);
      popupText = t().Row(7);
    }
  };
  kx::EnableIdleHook();
  t().host.Key('x', 0x2D, 5);  // closes the notice
  EXPECT_TRUE(kx::AddPickItem(list, "c"));
  EXPECT_TRUE(kx::AddPickItem(list, "a"));
  EXPECT_FALSE(kx::AddPickItem(list, "b"));
  EXPECT_FALSE(kx::AddPickItem(list, "d"));  // no second notice: nothing more is scripted
  EXPECT_TRUE(list.memoryNoticeShown);
  EXPECT_NE(popupTitle.find(" Memory Error "), std::string::npos) << t().Dump();
  EXPECT_NE(popupText.find(" Not enough memory to load complete list! "), std::string::npos);
  EXPECT_EQ(list.count, 2);
  // The hook refers to this test's local strings and has done its work, so it is switched off
  // before the list runs.
  kx::EventWait().IdleHookEnabled = false;
  t().host.Type("\r");
  EXPECT_EQ(Run(), "a");
}

TEST_F(PickListTest, TheLineCountStopsAtItsLargestValue) {
  // With this budget the count has to give out before the memory does.
  t().machine().heapBudget = 0xFFFFFFFF;
  for (int i = 0; i < kx::kPickMaxItems; ++i) {
    // The numbers are added from the highest down. In byte order "1000000" comes first and
    // "999999" last, which is the line End must reach in the full list.
    ASSERT_TRUE(kx::AddPickItem(list, std::to_string(1000000 - i)));
  }
  t().host.Key('x', 0x2D, 5);  // closes the notice, once its beep has ended
  EXPECT_FALSE(kx::AddPickItem(list, "0"));
  EXPECT_EQ(list.count, kx::kPickMaxItems);
  EXPECT_TRUE(list.memoryNoticeShown);
  t().host.Extended(scan::End);
  t().host.Type("\r");
  EXPECT_EQ(Run(), "999999");
}

TEST_F(PickListTest, TheCursorShapeIsGivenBack) {
  Fill(3);
  kx::SetCursorShape(0x0B0C);
  t().host.Type("\x1b");
  Run();
  EXPECT_EQ(kx::GetCursorShape(), 0x0B0C);
}

// The attribute is read from a row without the bar, because the bar has its own colours.
TEST_F(PickListTest, SetPickColoursPaintsTheLines) {
  Fill(3);
  kx::SetPickColours(list, 14, 3);
  Probe();
  t().host.Type("\x1b");
  Run();
  EXPECT_EQ(snapshots.at(0).lineAttr, 0x3E);
}

// These lists belong to the toolbox and not to the fixture, whose FreePickList call covers just
// its own list. The leftover line and the changed marker must therefore be cleared by starting the
// toolbox again.
TEST_F(PickListTest, EveryRunStartsWithTheModulesOwnListsEmpty) {
  kx::AddPickItem(kx::PickLists().ModulePickLists[0], "left over");
  kx::PickLists().PickUpMarker = '^';
  Restart();  // the next run
  EXPECT_EQ(kx::PickLists().ModulePickLists[0].count, 0);
  EXPECT_EQ(kx::PickLists().PickUpMarker, char(30));
  EXPECT_EQ(kx::PickLists().ModulePickLists[1].foreground, kx::Colours().ListText.fg);
}

TEST_F(PickListTest, TheMouseWheelMovesTheBarALineANotch) {
  Fill(30);
  for (int i = 0; i < 14; ++i) t().host.Wheel(true);
  t().host.Wheel(false);
  Probe();
  t().host.Type("\r");
  EXPECT_EQ(Run(), "Line 14");
  EXPECT_EQ(snapshots.at(0).top, 5) << "the page followed the bar down to line 15";
}
