// Forms run on the headless machine with scripted keys and clicks. F1 calls the help hook,
// which the tests use as a probe: it records what the screen and the cursor show at that point.
#include "toolbox/forms/forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/console_window.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/mouse.h"
#include "tests/support/screen_copy.h"
#include "tests/support/test_machine.h"
#include "toolbox/startup.h"

namespace {

namespace scan = pc::scan;

// The form window of most tests, and where its fields stand on the screen.
constexpr int kLeft = 11, kTop = 3, kRight = 70, kBottom = 14;
constexpr int kLabelColumn = 2, kFieldColumn = 15;
constexpr int kFieldScreenColumn = kLeft + kFieldColumn;
// Form positions count from the frame itself: row 2 stands on screen row 3 + 2 = 5, and field
// column 15 on screen column 11 + 15 = 26.
int FieldScreenRow(int relativeRow) { return kTop + relativeRow; }

// The high byte is the first scan line of the cursor and the low byte the last, so 0x0607 is a
// thin line and 0x0007 the full cell.
constexpr uint16_t kLineCursor = 0x0607, kBlockCursor = 0x0007;
constexpr uint8_t kAltA = pc::LetterKeyScanCode('A');

// The help hook fills this by position in a braced list, so a change to the order of the members
// must be made there too.
struct Probe : testing_support::ScreenCopy {
  std::string helpFile, topic;
  uint16_t cursorShape = 0;
  int cursorColumn = 0, cursorRow = 0;  // 1-based screen cell
};

class FormTest : public ::testing::Test {
 public:
  void SetUp() override { Restart(); }

  // A fresh machine with the toolbox started, for the next case of a table whose cases may
  // leave input unread.
  void Restart() {
    // The old machine is destroyed before the new one is built. With the assignment alone, both
    // would exist for a moment.
    machine_.reset();
    machine_ = std::make_unique<testing_support::TestMachine>();
    // Set before Start and StartToolbox, so that both find a machine that has a mouse.
    tm().host.caps.mouse = true;
    tm().Start();
    kx::StartToolbox();
    kx::EventWait().SaverTimeout = 0;
    // The hook adds to the fixture's own list, which Restart does not clear, so probes go on
    // gathering across restarts within a test.
    kx::HelpRoute().HelpHook = [this](const std::string& file, const std::string& topic) {
      pc::Machine& m = tm().machine();
      // The machine counts cursor cells from 0, and the added 1 makes them match the screen
      // columns and rows used in the checks.
      probes.push_back({{m.video}, file, topic, m.cursorShape, m.cursorColumn + 1, m.cursorRow + 1});
    };
  }
  testing_support::TestMachine& tm() { return *machine_; }

  void Open(const std::string& prefix = "", const std::string& helpFile = "TEST.HLP") {
    // The pair 15, 1 is the frame's text and background colour and 0, 3 that of the fields. As
    // attributes they are 1 * 16 + 15 = 0x1F and 3 * 16 + 0 = 0x30.
    kx::OpenForm(kLeft, kTop, kRight, kBottom, " Test ", prefix, 0, 15, 1, 0, 3, helpFile);
  }
  // A field whose label and cells stand on form row `row`.
  void Add(const std::string& picture, int width, const std::string& initial = "", int row = 2,
           bool required = false, const std::string& topic = "") {
    kx::AddFormField("Label " + std::to_string(row), initial, kLabelColumn, row, kFieldColumn,
                     row, width, '_', " Help for row " + std::to_string(row), picture, required,
                     topic);
  }
  // This and the helpers below just queue input. Nothing is handled until RunForm reads it, so a
  // test scripts the whole session first and then runs it.
  void Keys(const std::string& text) { tm().host.Type(text); }
  void Key(uint8_t character, uint8_t scanCode, uint32_t atTick = 0) {
    tm().host.Key(character, scanCode, atTick);
  }
  void Ext(uint8_t scanCode) { tm().host.Extended(scanCode); }
  void ExtKeys(std::initializer_list<uint8_t> scanCodes) {
    for (uint8_t s : scanCodes) Ext(s);
  }
  void Tab() { Key(9, scan::Tab); }
  void Look() { Ext(scan::F1); }  // records a probe
  // F10 is queued last, behind everything the test has scripted. If the form ends earlier, that
  // F10 stays unread and would reach the next run on the same machine.
  bool RunSaved(bool exitOnFunctionKeys = false) {
    Ext(scan::F10);
    return kx::RunForm(exitOnFunctionKeys);
  }

  std::vector<Probe> probes;

 private:
  std::unique_ptr<testing_support::TestMachine> machine_;
};

// ---- Pictures and typing ----

TEST_F(FormTest, TypedCharactersAreKeptOnlyWhereThePictureTakesThem) {
  // Refused characters are dropped without moving the cursor. "12a34" leaves 1234, which the date
  // picture shows as "12/34/", and "ab12" becomes "ab-12" without the dash being typed.
  struct Case {
    std::string picture;
    int width;
    std::string typed, result;
  } cases[] = {
      {"A", 10, "a B~{} 9", "a B~{} 9"},
      {"L", 10, "a1b-C z.", "abCz"},
      {"1", 10, "-1.5 +x9e", "-1.5 +9"},
      {"F", 12, "READ ME.TXT", "READMETXT"},
      {"f", 16, "C:\\DOS\\A B.EXE", "C:\\DOS\\AB.EXE"},
      {"11/11/11", 8, "12a34", "12/34/"},
      {"LL-11", 5, "ab12", "ab-12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture + " typed " + c.typed);
    Open();
    Add(c.picture, c.width);
    Keys(c.typed);
    ASSERT_TRUE(RunSaved());
    EXPECT_EQ(kx::GetFieldText(1), c.result);
  }
}

TEST_F(FormTest, LiteralsShowAndFillCharactersMarkEmptyPositions) {
  Open();
  Add("11/11/11", 8);
  Keys("1234");
  Look();
  ASSERT_TRUE(RunSaved());
  ASSERT_EQ(probes.size(), 1u);
  const int row = FieldScreenRow(2);
  EXPECT_EQ(probes[0].Row(row, kFieldScreenColumn, kFieldScreenColumn + 7), "12/34/__");
  EXPECT_EQ(probes[0].Attr(kFieldScreenColumn, row), 0x30);          // field colours
  EXPECT_EQ(probes[0].Attr(kFieldScreenColumn + 7, row), 0x30);
  EXPECT_EQ(probes[0].Row(row, kLeft + kLabelColumn, kLeft + kLabelColumn + 6), "Label 2");
  EXPECT_EQ(probes[0].Attr(kLeft + kLabelColumn, row), 0x1F);       // frame colours
  // The cursor waits on the next input position, past the literal.
  EXPECT_EQ(probes[0].cursorColumn, kFieldScreenColumn + 6);
  EXPECT_EQ(probes[0].cursorRow, row);
  EXPECT_EQ(kx::GetFieldText(1), "12/34/");
}

TEST_F(FormTest, PasswordFieldShowsMarksButKeepsTheText) {
  Open();
  Add("P", 6);
  Keys("s3cr");
  Look();
  ASSERT_TRUE(RunSaved());
  ASSERT_EQ(probes.size(), 1u);
  const int row = FieldScreenRow(2);
  EXPECT_EQ(probes[0].Row(row, kFieldScreenColumn, kFieldScreenColumn + 5), "####__");
  EXPECT_EQ(kx::GetFieldText(1), "s3cr");
}

TEST_F(FormTest, AFullFieldOverwritesItsLastCharacterOrRefusesInInsertMode) {
  // Eight letters fill the field and the ninth, "i", finds no room. Overwriting puts it in place
  // of "h", while inserting would have to push a character out and so refuses it.
  struct Case {
    bool insert;
    std::string result;
  } cases[] = {{false, "abcdefgi"}, {true, "abcdefgh"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.insert ? "insert" : "overwrite");
    // The cases share one machine, so the flag is written for both modes and does not carry over
    // from the case before.
    tm().machine().keyboardFlags = c.insert ? pc::kInsertFlag : 0;
    Open();
    Add("A", 8);
    Keys("abcdefghi");
    ASSERT_TRUE(RunSaved());
    EXPECT_EQ(kx::GetFieldText(1), c.result);
  }
}

TEST_F(FormTest, InsertKeySwitchesBetweenInsertingAndOverwritingWithTheCursorShape) {
  Open();
  Add("A", 10, "abc");
  Look();                 // overwrite: block cursor
  // From here "abc" becomes "Xabc" with the cursor on "a". The second Insert goes back to
  // overwriting, so "Y" replaces that "a" and gives "XYbc".
  Ext(scan::Insert);
  Keys("X");              // inserted before "a"
  Look();                 // insert: line cursor
  Ext(scan::Insert);
  Keys("Y");              // overwrites "a"
  Look();
  ASSERT_TRUE(RunSaved());
  EXPECT_EQ(kx::GetFieldText(1), "XYbc");
  ASSERT_EQ(probes.size(), 3u);
  EXPECT_EQ(probes[0].cursorShape, kBlockCursor);
  EXPECT_EQ(probes[1].cursorShape, kLineCursor);
  EXPECT_EQ(probes[2].cursorShape, kBlockCursor);
  EXPECT_EQ(probes[1].cursorColumn, kFieldScreenColumn + 1);
}

TEST_F(FormTest, MonochromeLineCursorUsesTheLowerScanLines) {
  tm().machine().crtPort = pc::kMonoCrtPort;
  // SetUp has already started the toolbox with the former port, so the screen is set up again for
  // the monochrome one.
  kx::InitScreen();
  tm().machine().keyboardFlags = pc::kInsertFlag;
  Open();
  Add("A", 4);
  Look();
  ASSERT_TRUE(RunSaved());
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].cursorShape, 0x0C0D);
}

// ---- Editing keys ----

TEST_F(FormTest, EditingKeysWithinAField) {
  // A typed "Z" shows where the cursor stood. In overwrite mode it replaces the character there,
  // so "abZdef" means that the cursor was on "c".
  struct Case {
    const char* name;
    std::string picture;
    bool insert;
    std::string initial;
    // A function, because the scripts mix plain characters with extended keys. It reaches the
    // helpers through a FormTest reference, which is why they are public.
    std::function<void(FormTest&)> keys;
    std::string result;
  } cases[] = {
      {"End, Backspace", "A", false, "abcdef",
       [](FormTest& t) { t.ExtKeys({scan::End}); t.Key(8, scan::Backspace); }, "abcde"},
      {"Delete at the start", "A", false, "abcdef",
       [](FormTest& t) { t.ExtKeys({scan::Delete}); }, "bcdef"},
      {"Right twice, Delete", "A", false, "abcdef",
       [](FormTest& t) { t.ExtKeys({scan::Right, scan::Right, scan::Delete}); }, "abdef"},
      {"Right, Backspace", "A", false, "abcdef",
       [](FormTest& t) { t.Ext(scan::Right); t.Key(8, scan::Backspace); }, "bcdef"},
      {"Backspace at the start does nothing", "A", false, "abcdef",
       [](FormTest& t) { t.Key(8, scan::Backspace); t.Keys("Z"); }, "Zbcdef"},
      {"Left stops at the start", "A", false, "abcdef",
       [](FormTest& t) { t.ExtKeys({scan::Right, scan::Left, scan::Left}); t.Keys("Z"); },
       "Zbcdef"},
      {"End then typing appends", "A", false, "abcdef",
       [](FormTest& t) { t.Ext(scan::End); t.Keys("Z"); }, "abcdefZ"},
      {"End, Home returns to the start", "A", false, "abcdef",
       [](FormTest& t) { t.ExtKeys({scan::End, scan::Home}); t.Keys("Z"); }, "Zbcdef"},
      {"Right stops just after the text", "A", false, "abc",
       [](FormTest& t) {
         // Six presses are more than the three characters need. The cursor stops on the fourth
         // position, so "Z" lands directly after "c" and leaves no gap.
         for (int i = 0; i < 6; ++i) t.Ext(scan::Right);
         t.Keys("Z");
       },
       "abcZ"},
      {"Delete after the text of a part-filled field does nothing", "A", false, "abc",
       [](FormTest& t) { t.ExtKeys({scan::End, scan::Delete}); }, "abc"},
      {"Ctrl+Left and Ctrl+Right leave the cursor", "A", false, "abcdef",
       [](FormTest& t) {
         t.ExtKeys({scan::Right, scan::Right, scan::CtrlLeft, scan::CtrlRight, scan::CtrlRight});
         t.Keys("Z");
       },
       "abZdef"},
      {"PgUp, PgDn and Alt+letter are ignored", "A", false, "abcdef",
       [](FormTest& t) {
         t.ExtKeys({scan::PgUp, scan::PgDn, kAltA});
         t.Keys("Z");
       },
       "Zbcdef"},
      {"Full field in insert mode: Backspace removes the last", "A", true, "",
       [](FormTest& t) { t.Keys("abcdefgh"); t.Key(8, scan::Backspace); }, "abcdefg"},
      {"Full field in insert mode: Delete removes the last", "A", true, "",
       [](FormTest& t) { t.Keys("abcdefgh"); t.Ext(scan::Delete); }, "abcdefg"},
      {"Full field with literals: Delete removes the last", "11/11/11", true, "",
       [](FormTest& t) { t.Keys("123456"); t.Ext(scan::Delete); }, "12/34/5"},
      {"Insert in the middle shifts the rest", "A", true, "abcdef",
       [](FormTest& t) { t.ExtKeys({scan::Right, scan::Right}); t.Keys("XY"); }, "abXYcdef"},
      {"Backspace in the middle closes the gap", "A", false, "abcdef",
       [](FormTest& t) {
         // The cursor goes to "d", and the two Backspaces take "c" and then "b", leaving "adef"
         // with the cursor still on "d". "Z" overwrites that letter.
         t.ExtKeys({scan::Right, scan::Right, scan::Right});
         t.Key(8, scan::Backspace);
         t.Key(8, scan::Backspace);
         t.Keys("Z");
       },
       "aZef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tm().machine().keyboardFlags = c.insert ? pc::kInsertFlag : 0;
    Open();
    // The width of 8 matters to the full-field cases: "abcdefgh" leaves no free position after the
    // text, so the cursor rests on "h", and both Backspace and Delete remove that letter.
    Add(c.picture, 8, c.initial);
    c.keys(*this);
    ASSERT_TRUE(RunSaved());
    EXPECT_EQ(kx::GetFieldText(1), c.result);
  }
}

TEST_F(FormTest, EditedFieldIsRedrawnWithTheCursorOnItsPosition) {
  Open();
  Add("A", 8, "abcdef");
  ExtKeys({scan::Right, scan::Right, scan::Delete});
  Look();
  Ext(scan::End);
  Look();
  ASSERT_TRUE(RunSaved());
  ASSERT_EQ(probes.size(), 2u);
  const int row = FieldScreenRow(2);
  // Deleting "c" pulls the rest one cell to the left, and the cell freed at the end must show the
  // fill character again.
  EXPECT_EQ(probes[0].Row(row, kFieldScreenColumn, kFieldScreenColumn + 7), "abdef___");
  EXPECT_EQ(probes[0].cursorColumn, kFieldScreenColumn + 2);
  EXPECT_EQ(probes[1].cursorColumn, kFieldScreenColumn + 5);
}

// ---- Moving between fields ----

TEST_F(FormTest, TabEnterDownUpAndShiftTabMoveInNumberedOrderAndWrap) {
  Open();
  Add("A", 8, "", 2, false, "one");
  Add("A", 8, "", 6, false, "two");    // numbered order, not screen order
  Add("A", 8, "", 4, false, "three");
  // Letters typed on a later visit overwrite the earlier one, because entering a field puts the
  // cursor at its start. Field 1 holds "a", then "d", then "g", so the final texts prove the whole
  // route.
  Keys("a");
  Tab();
  Keys("b");
  Key(13, scan::Enter);
  Keys("c");
  Ext(scan::Down);         // from the last back to the first, at its first position
  Keys("d");
  Ext(scan::Up);           // from the first to the last
  Keys("e");
  // Shift+Tab has the scan code of Tab but no character, whereas Tab() sends character 9 with it.
  Ext(scan::Tab);          // Shift+Tab
  Keys("f");
  Key(15, 0);              // character 15 acts as Shift+Tab too
  Keys("g");
  Ext(scan::Up);
  // Nothing is typed after the last Up, so the topic handed to the help hook is what tells which
  // field is current.
  Look();
  ASSERT_TRUE(RunSaved());
  EXPECT_EQ(kx::GetFieldText(1), "g");
  EXPECT_EQ(kx::GetFieldText(2), "f");
  EXPECT_EQ(kx::GetFieldText(3), "e");
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].topic, "three");
  EXPECT_EQ(probes[0].helpFile, "TEST.HLP");
}

TEST_F(FormTest, CurrentFieldShowsItsHelpLineOnTheBottomRow) {
  Open();
  Add("A", 8, "", 2);
  Add("A", 8, "", 3);
  Look();
  Tab();
  Look();
  ASSERT_TRUE(RunSaved());
  ASSERT_EQ(probes.size(), 2u);
  const std::string line1 = probes[0].Row(25, 1, 80);
  const std::string line2 = probes[1].Row(25, 1, 80);
  // The help text has 15 characters and 65 blanks fill the row to 80, so nothing of a longer line
  // shown earlier can remain.
  EXPECT_EQ(line1, " Help for row 2" + std::string(65, ' '));
  EXPECT_EQ(line2, " Help for row 3" + std::string(65, ' '));
  const kx::ColourPair& main = kx::Colours().MainText;
  // The help line has the main text colours of the toolbox and not those given to the form.
  EXPECT_EQ(probes[1].Attr(1, 25), uint8_t(main.bg * 16 + main.fg));
  EXPECT_EQ(probes[1].cursorRow, FieldScreenRow(3));
  EXPECT_EQ(probes[1].cursorColumn, kFieldScreenColumn);
}

TEST_F(FormTest, EnteringAFieldPutsTheCursorOnItsFirstInputPosition) {
  Open();
  Add("A", 4);
  Add("(111)", 5, "", 3);
  Tab();
  Look();
  ASSERT_TRUE(RunSaved());
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].cursorColumn, kFieldScreenColumn + 1);
  // An untouched field still reads back the literals that stand before its first input position.
  EXPECT_EQ(kx::GetFieldText(2), "(");
}

// ---- Check boxes ----

TEST_F(FormTest, CheckBoxTogglesNoThenYesAndDeleteEmptiesIt) {
  struct Case {
    std::string initial;
    int presses;
    bool deleteAfter;
    std::string result;
  } cases[] = {
      {"", 0, false, ""}, {"", 1, false, "N"}, {"", 2, false, "Y"}, {"", 3, false, "N"},
      {"Y", 1, false, "N"}, {"N", 1, false, "Y"}, {"Y", 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("initial \"" + c.initial + "\", " + std::to_string(c.presses) + " presses");
    Open();
    Add("X", 1, c.initial);
    // Blank and "q" take turns to show that the character typed does not matter. Three presses on
    // an empty box give N, Y and N.
    for (int i = 0; i < c.presses; ++i) Keys(i % 2 ? "q" : " ");
    if (c.deleteAfter) Ext(scan::Delete);
    ASSERT_TRUE(RunSaved());
    EXPECT_EQ(kx::GetFieldText(1), c.result);
  }
}

// ---- Saving and abandoning ----

TEST_F(FormTest, MissingRequiredFieldShowsThePopupAndTheFormGoesOn) {
  std::vector<std::string> popupRows;
  uint8_t popupAttr = 0;
  kx::EventWait().IdleHookEnabled = true;
  // The idle hook runs while the program waits for input, which is when the pop-up stands on the
  // screen.
  kx::EventWait().IdleHook = [&] {
    // The empty test makes the hook record the pop-up once, though it may be called many times
    // while the form waits.
    if (popupRows.empty() && tm().Row(5).find("Missing field") != std::string::npos) {
      // Columns 5 to 37 are the full width of the box: two borders around 31 cells.
      for (int r = 5; r <= 10; ++r) popupRows.push_back(tm().Row(r, 5, 37));
      popupAttr = tm().Attr(6, 6);
    }
  };
  Open();
  Add("A", 8, "", 2);
  Add("A", 8, "", 3, true);
  Keys("a");
  Ext(scan::F10);  // refused: field 2 is empty
  // Closes the pop-up and is not typed; it comes after the pop-up has emptied the type-ahead.
  Key('k', pc::ScanCodeOfCharacter('k'), 100);
  Keys("b");       // field 2 is now current
  // The F10 added here is the second one. It is accepted because field 2 now holds "b", and the
  // missing "k" in that text shows that the closing key was not typed.
  const bool saved = RunSaved();
  EXPECT_TRUE(saved);
  EXPECT_EQ(kx::GetFieldText(1), "a");
  EXPECT_EQ(kx::GetFieldText(2), "b");
  ASSERT_EQ(popupRows.size(), 6u);
  EXPECT_EQ(popupRows[0], "\xDA\xC4 Missing field " + std::string(15, '\xC4') + "\xBF");
  EXPECT_EQ(popupRows[1], "\xB3" + std::string(31, ' ') + "\xB3");
  EXPECT_EQ(popupRows[2], "\xB3 You have not supplied a value \xB3");
  EXPECT_EQ(popupRows[3], "\xB3 where one is required.        \xB3");
  EXPECT_EQ(popupRows[4], "\xB3" + std::string(31, ' ') + "\xB3");
  EXPECT_NE(popupRows[5].find(" Press any key \xC4\xD9"), std::string::npos);
  EXPECT_EQ(popupAttr, uint8_t(kx::Colours().ErrorBox.bg * 16 + kx::Colours().ErrorBox.fg));
  // One bell is one tone of 750, so the refusal rang once.
  EXPECT_EQ(std::count(tm().host.tones.begin(), tm().host.tones.end(), 750u), 1);
}

TEST_F(FormTest, RequiredFieldOfBlanksCountsAsSupplied) {
  Open();
  Add("A", 8, "", 2, true);
  Keys("  ");
  EXPECT_TRUE(RunSaved());
  EXPECT_EQ(kx::GetFieldText(1), "  ");
  // The missing-field pop-up rings a bell, so no tone means that it did not come up. A required
  // field is judged by having characters, even if they are blanks.
  EXPECT_TRUE(tm().host.tones.empty());
}

TEST_F(FormTest, EscAndTheRightButtonAbandon) {
  for (bool rightButton : {false, true}) {
    SCOPED_TRACE(rightButton ? "right button" : "Esc");
    Open();
    Add("A", 8, "", 2, true);
    Keys("abc");
    if (rightButton) {
      // The last argument selects the right button. Cell 1, 1 lies outside the form, so the place
      // of the click has no part in abandoning.
      tm().host.Click(1, 1, 1);
    } else {
      Key(27, scan::Esc);
    }
    // RunForm is called directly, as the F10 of RunSaved would stay unread and save the form of
    // the next round.
    EXPECT_FALSE(kx::RunForm(false));
    // Abandoning and leaving by a function key both return false, and the exit key is what tells
    // them apart.
    EXPECT_EQ(kx::Forms().Form.exitKey, 0);
    EXPECT_EQ(kx::GetFieldText(1), "abc");  // readable after an abandoned run too
  }
}

TEST_F(FormTest, BottomLineSpotsSaveOrAbandon) {
  struct Case {
    // The bottom line ends at kRight - 2, column 68. "F10 to Save" covers columns 44 to 54 and
    // "ESC To Abort" 57 to 68, while the comma and blank at 55 and 56 belong to neither.
    int column;
    enum { Saves, Abandons, Nothing } effect;
  } cases[] = {
      {kRight - 27, Case::Nothing}, {kRight - 26, Case::Saves},  {kRight - 16, Case::Saves},
      {kRight - 15, Case::Nothing}, {kRight - 14, Case::Nothing}, {kRight - 13, Case::Abandons},
      {kRight - 2, Case::Abandons}, {kRight - 1, Case::Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column));
    // A click that ends the form leaves "z" and F10 unread, and they would run into the next case.
    Restart();
    // The line is aligned to the right, so a prefix must not shift the two spots.
    Open("Prefix ");
    Add("A", 8);
    tm().host.Click(c.column, kBottom);
    Keys("z");       // typed only when the click did nothing
    const bool saved = RunSaved();
    // A click without effect also ends in a save, through the F10 of RunSaved. The typed "z" on
    // the next line separates it from a click that saved.
    EXPECT_EQ(saved, c.effect != Case::Abandons);
    EXPECT_EQ(kx::GetFieldText(1), c.effect == Case::Nothing ? "z" : "");
  }
}

TEST_F(FormTest, FrameTitleAndBottomLineAreDrawnAndTheScreenComesBack) {
  // Dots, a small window and an unusual cursor shape make the state differ from a fresh screen, so
  // the later checks prove that it was brought back and not merely reset.
  kx::FillArea(1, 1, 80, 25, 7, 0, '.');
  pc::Window(3, 3, 40, 20);
  pc::GotoXY(5, 6);
  tm().machine().cursorShape = 0x0E0F;
  const std::string before = tm().Dump();
  // Showing and hiding the pointer must balance over the run, or it would stay hidden or shown for
  // the caller.
  const int mouseShows = kx::Mouse().MouseShowCount;
  Open("Prefix ");
  Add("A", 8);
  Look();
  tm().host.Click(kFieldScreenColumn + 2, FieldScreenRow(2));  // the pointer is used too
  EXPECT_TRUE(RunSaved());
  ASSERT_EQ(probes.size(), 1u);
  const Probe& p = probes[0];
  EXPECT_EQ(p.Row(kTop, kLeft, kLeft + 7), "\xDA\xC4 Test ");
  const std::string bottomLine = "Prefix Press F10 to Save, ESC To Abort";
  // With the prefix the line has 38 characters, from column 70 - 1 - 38 = 31 to column 68.
  EXPECT_EQ(p.Row(kBottom, kRight - 1 - int(bottomLine.size()), kRight - 2), bottomLine);
  EXPECT_EQ(p.Attr(kRight + 1, kTop + 1), 0x08);  // shadow
  EXPECT_EQ(tm().Dump(), before);
  EXPECT_EQ(tm().machine().cursorShape, 0x0E0F);
  // These edges count from 0, so Window(3, 3, 40, 20) has its left edge at 2 and its bottom at 19.
  // WhereX and WhereY count from 1 within the window.
  EXPECT_EQ(pc::WindowLeft(), 2);
  EXPECT_EQ(pc::WindowBottom(), 19);
  EXPECT_EQ(pc::WhereX(), 5);
  EXPECT_EQ(pc::WhereY(), 6);
  EXPECT_EQ(kx::Mouse().MouseShowCount, mouseShows);
}

TEST_F(FormTest, LongBottomLinePrefixIsCutTo80Characters) {
  Open(std::string(70, 'p'));
  // The 70 characters of the prefix leave room for 10 more, so the standard text is cut after
  // "Press F10 ". OpenForm builds the line, and no run is needed.
  EXPECT_EQ(kx::Forms().Form.bottomLine, std::string(70, 'p') + "Press F10 ");
}

// ---- The mouse in fields ----

TEST_F(FormTest, ClickIntoAFieldMakesItCurrentAtTheClickedPosition) {
  struct Case {
    const char* name;
    std::string picture;
    std::string initial;
    // Counted from 0, literals included. In "12/34/56" cell 4 is the digit 4, so "9" gives
    // "12/39/56", while cell 2 is a slash and the cursor goes on to the 3.
    int cell;  // clicked cell of field 2
    std::string typed, result;
  } cases[] = {
      {"inside the text", "A", "abcdef", 2, "Z", "abZdef"},
      {"past the text: just after it", "A", "abc", 6, "Z", "abcZ"},
      {"empty field", "A", "", 4, "Z", "Z"},
      {"digit after a literal", "11/11/11", "123456", 4, "9", "12/39/56"},
      {"on a literal: the next position", "11/11/11", "123456", 2, "9", "12/94/56"},
      {"check box", "X", "Y", 0, "Z", "N"},
      {"bracketed check box, on its closing bracket", "[X]", "Y", 2, " ", "[N]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    // Field 1 is current at the start, so a click that failed to move would let the typed text
    // land here, which the last check would catch.
    Add("A", 8);
    Add(c.picture, c.picture == "X" ? 1 : 8, c.initial, 4);
    tm().host.Click(kFieldScreenColumn + c.cell, FieldScreenRow(4));
    Keys(c.typed);
    ASSERT_TRUE(RunSaved());
    // In the check box case "Y" becomes "N" through the typed "Z" alone. If the click toggled as
    // well, the box would be back at "Y".
    EXPECT_EQ(kx::GetFieldText(2), c.result);
    EXPECT_EQ(kx::GetFieldText(1), "");
  }
}

TEST_F(FormTest, ClickOutsideFieldsAndSpotsChangesNothing) {
  Open();
  Add("A", 8, "abc");
  Add("A", 8, "", 4);
  // The field covers cells 0 to 7, so the two clicks fall on its nearest neighbours at either
  // side. Field 1 stays current and "Z" overwrites its "a".
  tm().host.Click(kFieldScreenColumn + 8, FieldScreenRow(4));  // one past field 2
  tm().host.Click(kFieldScreenColumn - 1, FieldScreenRow(4));  // just before it
  Keys("Z");
  ASSERT_TRUE(RunSaved());
  EXPECT_EQ(kx::GetFieldText(1), "Zbc");
  EXPECT_EQ(kx::GetFieldText(2), "");
}

// ---- Function keys, help ----

TEST_F(FormTest, FunctionKeysEndTheFormWhenAsked) {
  const uint8_t exitKeys[] = {scan::F2, scan::F3, scan::F4, scan::F5, scan::F6,
                              scan::F7, scan::F8, scan::F9, pc::scan::NumLock, pc::scan::ScrollLock};
  for (uint8_t key : exitKeys) {
    SCOPED_TRACE("scan code " + std::to_string(key));
    Open();
    Add("A", 8);
    Keys("ab");
    Ext(key);
    Keys("c");  // never reached
    // RunForm is called without a queued F10, so the function key itself must end the form. The
    // text typed before it can still be read.
    EXPECT_FALSE(kx::RunForm(true));
    EXPECT_EQ(kx::Forms().Form.exitKey, key);
    EXPECT_EQ(kx::GetFieldText(1), "ab");
    // The "c" is still waiting and would be typed into the next form.
    Restart();

    Open();
    Add("A", 8);
    Keys("ab");
    Ext(key);   // ignored without the option
    Keys("c");
    EXPECT_TRUE(RunSaved(false));
    EXPECT_EQ(kx::Forms().Form.exitKey, 0);
    EXPECT_EQ(kx::GetFieldText(1), "abc");
    Restart();
  }
}

TEST_F(FormTest, F1AndF10AreNotExitKeys) {
  Open();
  Add("A", 8, "", 2, false, "topic");
  Look();
  // Leaving on function keys is switched on here, yet F1 must still call help and F10 must still
  // save.
  EXPECT_TRUE(RunSaved(true));
  EXPECT_EQ(kx::Forms().Form.exitKey, 0);
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].topic, "topic");
}

TEST_F(FormTest, F1DoesNothingWithoutAHelpFile) {
  Open("", "");
  Add("A", 8, "", 2, false, "topic");
  Look();
  Keys("a");
  EXPECT_TRUE(RunSaved());
  EXPECT_TRUE(probes.empty());
  EXPECT_EQ(kx::GetFieldText(1), "a");
}

// ---- Results across runs ----

TEST_F(FormTest, EachRunStartsFromTheInitialTextAndFieldChangedComparesWithIt) {
  Open();
  Add("A", 8, "abc");
  Add("A", 8, "xyz", 3);
  Add("A", 8, "", 4);
  Keys("Q");               // field 1 changed
  Tab();
  // The "x" overwrites the same letter, which shows that texts are compared, not keystrokes
  // counted.
  Keys("x");               // field 2 retyped with the same character: unchanged
  ASSERT_TRUE(RunSaved());
  EXPECT_TRUE(kx::FieldChanged(1));
  EXPECT_FALSE(kx::FieldChanged(2));
  EXPECT_FALSE(kx::FieldChanged(3));
  EXPECT_FALSE(kx::FieldChanged(4));
  // There is no field 0, and the answer is false.
  EXPECT_FALSE(kx::FieldChanged(0));

  // The same form runs again without being reopened. "Qbc" from the first run is dropped and field
  // 1 starts from "abc".
  ASSERT_TRUE(RunSaved());  // again, nothing typed
  EXPECT_EQ(kx::GetFieldText(1), "abc");
  EXPECT_FALSE(kx::FieldChanged(1));
}

TEST_F(FormTest, InitialTextLongerThanTheFieldIsKeptUntilEdited) {
  Open();
  Add("A", 4, "abcdefgh");
  ASSERT_TRUE(RunSaved());
  // The comparison uses the stored text of eight characters. Against the four that fit the
  // picture, an untouched field would count as changed.
  EXPECT_FALSE(kx::FieldChanged(1));
  EXPECT_EQ(kx::GetFieldText(1), "abcd");  // only what the picture holds
}

TEST_F(FormTest, OpenFormClearsThePreviousForm) {
  Open();
  Add("A", 8, "abc");
  ASSERT_TRUE(RunSaved());
  Open();
  EXPECT_EQ(kx::Forms().Form.itemCount, 0);
  // Field 1 is gone with the old form, and asking for it gives an empty text.
  EXPECT_EQ(kx::GetFieldText(1), "");
}

TEST_F(FormTest, FormWithoutFieldsStillSavesAndAbandons) {
  Open();
  // Letters, Tab and Delete act on the current field. Here there is none, so they must pass
  // without effect until F10 or Esc.
  Keys("abc");
  Tab();
  Ext(scan::Delete);
  EXPECT_TRUE(RunSaved());
  Key(27, scan::Esc);
  EXPECT_FALSE(kx::RunForm(false));
}

// ---- Misuse ----

TEST_F(FormTest, WithoutAnOpenFormAddAndRunOnlySoundFiveBells) {
  Add("A", 8);
  EXPECT_EQ(std::count(tm().host.tones.begin(), tm().host.tones.end(), 750u), 5);
  EXPECT_EQ(kx::Forms().Form.itemCount, 0);
  // Clearing the tones lets the five bells of RunForm be counted apart from those of AddFormField.
  tm().host.tones.clear();
  const std::string before = tm().Dump();
  EXPECT_FALSE(kx::RunForm(false));
  EXPECT_EQ(std::count(tm().host.tones.begin(), tm().host.tones.end(), 750u), 5);
  EXPECT_EQ(tm().Dump(), before);
}

TEST_F(FormTest, ThirtyFirstFieldEndsTheProgram) {
  Open();
  // The rows repeat from 1 to 10, the rows inside the frame. Fields may share a row, since the
  // form is never run.
  for (int i = 0; i < kx::kMaxFormItems; ++i) Add("A", 2, "", 1 + i % 10);
  // Stars in other colours make it visible below that the screen is cleared before the program
  // ends.
  kx::FillArea(1, 1, 80, 25, 14, 1, '*');
  // The start value of -1 tells a program that never ended from one that ended with code 0.
  int exitCode = -1;
  try {
    Add("A", 2);
  } catch (const pc::ProgramExit& e) {
    exitCode = e.code;
  }
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(tm().host.StandardOutput(), "There are too many form items!\r\n");
  // The message is checked on standard output, so the first screen row is expected to be blank.
  EXPECT_EQ(tm().Row(1), std::string(80, ' '));
  EXPECT_EQ(tm().Attr(40, 12), 0x07);
}

}  // namespace
