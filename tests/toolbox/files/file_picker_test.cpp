#include "toolbox/files/file_picker.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "files_fixture.h"
#include "platform/dos/dos_find.h"
#include "platform/keyboard_layout.h"
#include "platform/timer_ticks.h"
#include "tests/support/screen_copy.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/files/file_details.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/keys.h"

namespace {

using files_test::FilesTest;

// One scripted action: a key (character, scan code), or a left click at a cell.
struct Step {
  uint8_t character = 0, scan = 0;
  int column = 0, row = 0;
  bool later = false;   // a key typed a little later, once the picker has acted on a click
};
Step Ext(uint8_t scan) { return {0, scan}; }
Step Typed(char c) { return {uint8_t(c), pc::ScanCodeOfCharacter(uint8_t(c))}; }
Step ClickAt(int column, int row) { return {0, 0, column, row}; }
const Step kEnter{13, pc::scan::Enter}, kEsc{27, pc::scan::Esc};
// The picker empties the type-ahead buffer after every action, as does the wait of a
// held frame arrow: a key typed during it is gone.
const Step kLaterEsc{27, pc::scan::Esc, 0, 0, true};
const Step kUp = Ext(pc::scan::Up), kDown = Ext(pc::scan::Down), kPgUp = Ext(pc::scan::PgUp),
           kPgDn = Ext(pc::scan::PgDn), kHome = Ext(pc::scan::Home), kEnd = Ext(pc::scan::End);

// The screen as the picker showed it while it waited.
using Screen = testing_support::ScreenCopy;

constexpr uint8_t Attr(int fg, int bg) { return uint8_t(bg * 16 + fg); }

class FilePicker : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    kx::FillArea(1, 1, 80, 25, 15, 1, ' ');
    kx::EventWait().IdleHook = [this] {
      Screen s;
      s.video = t.machine().video;
      screens.push_back(s);
    };
    kx::EventWait().IdleHookEnabled = true;
  }

  void Script(const std::vector<Step>& steps) {
    // Clicks come some ticks apart, the button held for one tick, as a hand gives them.
    uint32_t at = uint32_t(pc::TickAtMicros(t.host.virtualMicros()));
    for (const Step& s : steps) {
      if (s.column != 0) {
        at += 10;
        t.host.MoveTo(s.column, s.row, at);
        t.host.Press(0, at);
        t.host.Release(0, at + 1);
      } else if (s.later) {
        at += 10;
        t.host.Key(s.character, s.scan, at);
      } else {
        t.host.Key(s.character, s.scan);
      }
    }
  }
  // PickFile in the editor's way (details layout, drives allowed) after the steps.
  std::string Pick(const std::vector<Step>& steps, const std::string& start = "",
                   uint8_t attrMask = 0x3F, const std::string& mask = "*.def") {
    screens.clear();
    Script(steps);
    std::string path = kx::PickFile(start.empty() ? dosDir : start, mask, attrMask, true, chosen,
                                    10, 5, 10, kx::kPickerDetails, "", "");
    EXPECT_TRUE(t.host.ScriptDone());
    return path;
  }
  // The screen of the last wait.
  const Screen& Last() const { return screens.back(); }
  // The highlighted list line: its row and text.
  static std::pair<int, std::string> Highlight(const Screen& s, int column = 7, int first = 4,
                                               int last = 22) {
    for (int r = first; r <= last; ++r) {
      if (s.Attr(column, r) == Attr(kx::Colours().SelectBar.fg, kx::Colours().SelectBar.bg)) {
        return {r, kx::TrimSpaces(s.Row(r, column, column + 11))};
      }
    }
    return {0, ""};
  }
  // n files f01.def ... with the given names' numbers.
  void ManyFiles(int n) {
    for (int i = 1; i <= n; ++i) Write("f" + kx::ZeroPad(uint16_t(i), 2) + ".def", "x");
  }

  std::vector<Screen> screens;
  kx::DirEntry chosen;
};

TEST_F(FilePicker, DetailsLayoutShowsTheDirectoryAndTheHighlightedFile) {
  Write("hp.def", std::string(1234, 'x'));
  Touch("hp.def", 1996, 12, 21, 15, 45, 10);
  Write("epson.def", "x");
  Write("readme.txt", "not listed");
  MakeDir("archive");
  ASSERT_EQ(chmod(Host("hp.def").c_str(), 0444), 0);
  // Down twice: "..", ARCHIVE, then the first file.
  EXPECT_EQ(Pick({kDown, kDown, kDown, kEsc}), "");
  const Screen& s = Last();
  const int fg = kx::Colours().MainText.fg, bg = kx::Colours().MainText.bg;
  EXPECT_EQ(s.Row(3, 5, 75).substr(0, 42), "\xDA\xC4 Press ALT-[drive letter] to log drive \xC4");
  EXPECT_EQ(s.Row(23, 45, 75), " ENTER to select, ESC aborts \xC4\xD9");
  EXPECT_EQ(s.Char(20, 10), 0xB3);
  EXPECT_EQ(s.Row(5, 40, 56), "Selection Details");
  EXPECT_EQ(s.Attr(40, 5), Attr(kx::Colours().HotLetter, bg));
  EXPECT_EQ(s.Row(7, 25, 44), "   Current Volume : ");
  EXPECT_EQ(s.Row(12, 25, 44), "             Size : ");
  EXPECT_EQ(s.Row(15, 25, 44), "            Image : ");
  EXPECT_EQ(s.Row(17, 25, 43), "Total Directories :");
  EXPECT_EQ(s.Row(20, 25, 48), " Available Drives : C: -");
  EXPECT_EQ(s.Row(20, 25, 51), " Available Drives : C: - C:");

  // The list: directories first, then files in lower case, in their colours.
  EXPECT_EQ(s.Row(4, 7, 18), "..          ");
  EXPECT_EQ(s.Row(5, 7, 18), "ARCHIVE     ");
  EXPECT_EQ(s.Row(6, 7, 18), "epson.def   ");
  EXPECT_EQ(s.Row(7, 7, 18), "hp.def      ");
  EXPECT_EQ(s.Row(8, 7, 18), "            ");
  EXPECT_EQ(s.Attr(7, 4), Attr(kx::Colours().DirectoryEntry, bg));
  EXPECT_EQ(s.Attr(7, 6), Attr(kx::Colours().FileEntry, bg));
  EXPECT_EQ(Highlight(s), (std::pair<int, std::string>{7, "hp.def"}));
  // No scroll marks: everything fits.
  EXPECT_EQ(s.Char(6, 3), 0xC4);
  EXPECT_EQ(s.Char(6, 23), 0xC4);

  // The panel.
  EXPECT_EQ(s.Row(7, 45, 47), "C: ");
  EXPECT_EQ(s.Row(8, 45, 45 + 24).find(" bytes") != std::string::npos, true);
  std::string shown = dosDir;
  kx::ShortenPath(shown, 25);
  EXPECT_EQ(s.Row(9, 45, 69), kx::PadString(shown, 25));
  EXPECT_EQ(s.Row(11, 45, 69), kx::PadString("HP.DEF", 25));
  EXPECT_EQ(s.Row(12, 45, 65), kx::PadString("1,234 bytes", 21));
  EXPECT_EQ(s.Row(13, 45, 65), kx::PadString("03:45:10pm 21/12/1996", 21));
  EXPECT_EQ(s.Row(14, 45, 48), "RA\xF9\xF9");
  EXPECT_EQ(s.Row(15, 45, 69), std::string(25, ' '));
  EXPECT_EQ(s.Row(17, 45, 69), kx::PadString("2", 25));
  EXPECT_EQ(s.Row(18, 45, 69), kx::PadString("2", 25));
  EXPECT_EQ(s.Attr(45, 11), Attr(fg, bg));
  // After Esc the caller gets the entry last highlighted.
  EXPECT_EQ(chosen.name, "HP.DEF");
  EXPECT_EQ(chosen.size, 1234u);
}

TEST_F(FilePicker, DirectoryDetailsAndImageSummary) {
  MakeDir("archive");
  Touch("archive", 2001, 2, 3, 4, 5, 6);
  Write("a.def", std::string("GIF89a\x40\x01\xF0\x00\xF7\x00\x00", 13));
  Pick({kDown, kEsc});
  const Screen& s = Last();
  EXPECT_EQ(s.Row(11, 45, 69), kx::PadString("[Directory - ARCHIVE] ", 25));
  EXPECT_EQ(s.Row(12, 45, 65), std::string(21, ' '));
  EXPECT_EQ(s.Row(13, 45, 65), kx::PadString("04:05:06am 03/02/2001", 21));
  EXPECT_EQ(s.Row(14, 45, 48), "\xF9\xF9\xF9\xF9");
  Pick({kDown, kDown, kEsc});
  EXPECT_EQ(Last().Row(15, 45, 69), kx::PadString("(320*240*256)", 25));
}

TEST_F(FilePicker, AnImageSummaryTooLongForItsRowStopsBeforeANumber) {
  // A top-down BMP of the largest sizes: "(2147483647*2147483648*16777216)", 32 characters.
  std::string bmp(54, '\0');
  bmp.replace(0, 2, "BM");
  bmp.replace(14, 1, "\x28");
  bmp.replace(18, 8, std::string("\xFF\xFF\xFF\x7F\x00\x00\x00\x80", 8));
  bmp.replace(28, 1, "\x18");
  Write("a.def", bmp);
  Pick({kDown, kEsc});
  const Screen& s = Last();
  EXPECT_EQ(s.Row(15, 45, 74), kx::PadString("(2147483647*2147483648...", 30));
  EXPECT_EQ(s.Char(75, 15), 0xB3);
}

TEST_F(FilePicker, KeysMoveTheCursorAndScrollTheList) {
  // 30 files below ".." in a window of 19 lines: entries 1 (..) to 31.
  ManyFiles(30);
  const struct {
    std::vector<Step> keys;
    int row;             // highlighted row (the list starts on row 4)
    const char* name;
    bool upMark, downMark;
  } cases[] = {
      {{}, 4, "..", false, true},
      {{kDown}, 5, "f01.def", false, true},
      {{kDown, kUp}, 4, "..", false, true},
      {{kUp}, 4, "..", false, true},
      {{kPgDn}, 22, "f18.def", false, true},
      {{kPgDn, kDown}, 22, "f19.def", true, true},
      {{kPgDn, kPgDn}, 22, "f30.def", true, false},
      {{kPgDn, kPgDn, kPgDn}, 22, "f30.def", true, false},
      {{kPgDn, kPgDn, kPgUp}, 4, "f12.def", true, false},
      {{kEnd}, 22, "f30.def", true, false},
      {{kEnd, kHome}, 4, "..", false, true},
      {{kEnd, kUp}, 21, "f29.def", true, false},
      {{kPgDn, kDown, kUp, kUp}, 20, "f17.def", true, true},
  };
  for (const auto& c : cases) {
    std::vector<Step> keys = c.keys;
    keys.push_back(kEsc);
    Pick(keys);
    const Screen& s = Last();
    EXPECT_EQ(Highlight(s), (std::pair<int, std::string>{c.row, c.name})) << c.name;
    EXPECT_EQ(s.Char(6, 3), c.upMark ? 0x1E : 0xC4) << c.name;
    EXPECT_EQ(s.Char(6, 23), c.downMark ? 0x1F : 0xC4) << c.name;
  }
}

TEST_F(FilePicker, KeysThatArriveInOneReadAreEachActedOn) {
  // Typed faster than the terminal is read, as a paste or a script types: the emptying of the
  // type-ahead after each move leaves the keys that came with it.
  ManyFiles(30);
  const pc::KeyStroke down{0, pc::scan::Down}, pgDn{0, pc::scan::PgDn};
  const struct {
    std::vector<pc::KeyStroke> read;
    int row;
    const char* name;
  } cases[] = {
      {{down, down, down}, 7, "f03.def"},
      {{pgDn, down, down}, 22, "f20.def"},
      {{{'f', pc::ScanCodeOfCharacter('f')}, {'0', pc::ScanCodeOfCharacter('0')},
        {'5', pc::ScanCodeOfCharacter('5')}},
       9, "f05.def"},
  };
  for (const auto& c : cases) {
    screens.clear();
    t.host.KeysInOneRead(c.read);
    t.host.Key(27, pc::scan::Esc);
    kx::PickFile(dosDir, "*.def", 0x3F, true, chosen, 10, 5, 10, kx::kPickerDetails, "", "");
    EXPECT_TRUE(t.host.ScriptDone());
    EXPECT_EQ(Highlight(Last()), (std::pair<int, std::string>{c.row, c.name})) << c.name;
  }
}

TEST_F(FilePicker, EndInAShortListStopsOnTheLastEntry) {
  ManyFiles(4);
  Pick({kEnd, kEsc});
  EXPECT_EQ(Highlight(Last()), (std::pair<int, std::string>{8, "f04.def"}));
  Pick({kEnd, kDown, kDown, kEsc});
  EXPECT_EQ(Highlight(Last()), (std::pair<int, std::string>{8, "f04.def"}));
}

TEST_F(FilePicker, IncrementalSearch) {
  for (const char* name : {"epson.def", "hp.def", "hpdj.def", "hplaser.def", "pcl.def", "h.def"}) {
    Write(name, "x");
  }
  const struct {
    std::vector<Step> keys;
    const char* name;
  } cases[] = {
      {{Typed('h')}, "h.def"},
      {{Typed('h'), Typed('p')}, "hp.def"},
      {{Typed('h'), Typed('p'), Typed('l')}, "hplaser.def"},
      // Nothing begins with HPX or X: the cursor stays.
      {{Typed('h'), Typed('p'), Typed('x')}, "hp.def"},
      // Nothing begins with HPE: the search starts again at E.
      {{Typed('h'), Typed('p'), Typed('e')}, "epson.def"},
      // An upper-case P is a letter to search for, not the Down key (scan code 80).
      {{Typed('P')}, "pcl.def"},
      {{Typed('H'), Typed('P'), Typed('D')}, "hpdj.def"},
      {{Typed('.')}, ".."},
  };
  for (const auto& c : cases) {
    std::vector<Step> keys = c.keys;
    keys.push_back(kEsc);
    Pick(keys);
    EXPECT_EQ(Highlight(Last()).second, c.name);
  }
}

TEST_F(FilePicker, EnterChoosesAFileAndThePlaceIsRemembered) {
  MakeDir("defs");
  Write("defs/epson.def", "x");
  Write("defs/hp.def", "x");
  Write("defs/laser.def", "x");
  // Into DEFS, down to HP.DEF.
  std::string path = Pick({kDown, kEnter, kDown, kDown, kEnter});
  EXPECT_EQ(path, dosDir + "DEFS\\HP.DEF");
  EXPECT_EQ(kx::FilePicker().LastPickedPath, path);
  EXPECT_EQ(chosen.name, "HP.DEF");
  // The next call opens DEFS again, on the same entry, whatever the start directory.
  EXPECT_EQ(Pick({kEsc}, "C:\\"), "");
  EXPECT_EQ(Last().Row(9, 45, 69).find("DEFS") != std::string::npos, true) << Last().Row(9);
  EXPECT_EQ(Highlight(Last()), (std::pair<int, std::string>{6, "hp.def"}));
  // After Esc it still opens there, but at the top.
  Pick({kEsc});
  EXPECT_EQ(Highlight(Last()), (std::pair<int, std::string>{4, ".."}));
  // ".." leads back to the parent.
  EXPECT_EQ(Pick({kEnter, kDown, kEnter, kDown, kDown, kEnter}), dosDir + "DEFS\\HP.DEF");
  // Without remembering, the start directory holds.
  kx::FilePicker().PickerRemember = false;
  Write("top.def", "x");
  EXPECT_EQ(Pick({kDown, kDown, kEnter}), dosDir + "TOP.DEF");
}

TEST_F(FilePicker, ARemovedRememberedDirectoryFallsBackToTheStart) {
  MakeDir("defs");
  Write("defs/hp.def", "x");
  Write("top.def", "x");
  ASSERT_EQ(Pick({kDown, kEnter, kDown, kEnter}), dosDir + "DEFS\\HP.DEF");
  ASSERT_EQ(unlink(Host("defs/hp.def").c_str()), 0);
  ASSERT_EQ(rmdir(Host("defs").c_str()), 0);
  EXPECT_EQ(Pick({kEnd, kEnter}), dosDir + "TOP.DEF");
}

TEST_F(FilePicker, ARememberedPlacePastTheListStartsAtTheTop) {
  ManyFiles(5);
  ASSERT_EQ(Pick({kEnd, kEnter}), dosDir + "F05.DEF");
  ASSERT_EQ(unlink(Host("f05.def").c_str()), 0);
  ASSERT_EQ(unlink(Host("f04.def").c_str()), 0);
  Pick({kEsc});
  EXPECT_EQ(Highlight(Last()), (std::pair<int, std::string>{4, ".."}));
}

TEST_F(FilePicker, AttributeMaskSelectsFilesAndDirectories) {
  Write("plain.def", "x");
  Write("locked.def", "x");
  ASSERT_EQ(chmod(Host("locked.def").c_str(), 0444), 0);
  MakeDir("sub.def");   // a directory matching the mask is never offered as a file
  // Read-only files only, no directories.
  Pick({kEsc}, "", dos::ReadOnly);
  EXPECT_EQ(Last().Row(4, 7, 18), "locked.def  ");
  EXPECT_EQ(Last().Row(5, 7, 18), "            ");
  EXPECT_EQ(Last().Row(17, 25, 43), std::string(19, ' '));
  // The volume bit is ignored; directory bit lists directories.
  Pick({kEsc}, "", 0x18 | dos::Archive);
  EXPECT_EQ(Last().Row(4, 7, 18), "..          ");
  EXPECT_EQ(Last().Row(5, 7, 18), "SUB.DEF     ");
  EXPECT_EQ(Last().Row(6, 7, 18), "locked.def  ");
  EXPECT_EQ(Last().Row(7, 7, 18), "plain.def   ");
  // A file with no attribute bit at all, not even archive, is not listed with 3Fh.
  if (setxattr(Host("plain.def").c_str(), "user.DOSATTRIB", "0x0", 3, 0) == 0) {
    Pick({kEsc});
    EXPECT_EQ(Last().Row(6, 7, 18), "locked.def  ");
    EXPECT_EQ(Last().Row(7, 7, 18), "            ");
    ASSERT_EQ(setxattr(Host("plain.def").c_str(), "user.DOSATTRIB", "0x20", 4, 0), 0);
    Pick({kEsc});
    EXPECT_EQ(Last().Row(7, 7, 18), "plain.def   ");
  }
}

TEST_F(FilePicker, AMaskWithADirectoryOfItsOwnListsAndHandsBackTheFilesWhereThePickerIs) {
  Write("top.txt", "x");
  MakeDir("sub");
  Write("sub/inner.txt", "x");
  // With and without the directories listed: the one listing, or a search of files alone.
  for (uint8_t attrMask : {uint8_t(0x3F), uint8_t(dos::Archive)}) {
    for (const std::string& mask : {std::string("SUB\\*.TXT"), std::string("sub/*.txt"), std::string("C:*.TXT")}) {
      SCOPED_TRACE(mask + " with attribute mask " + std::to_string(attrMask));
      const std::string path = Pick({kEnd, kEnter}, dosDir, attrMask, mask);
      EXPECT_EQ(path, dosDir + "TOP.TXT");
    }
  }
}

TEST_F(FilePicker, NothingToListShowsTheSearchError) {
  Write("readme.txt", "x");
  screens.clear();
  // The pop-up empties the type-ahead buffer first: the key comes once it waits.
  t.host.Key(' ', pc::ScanCodeOfCharacter(' '), 30);
  EXPECT_EQ(kx::PickFile(dosDir, "*.def", dos::Archive, false, chosen, 10, 5, 10,
                         kx::kPickerDetails, "", ""),
            "");
  const Screen& s = Last();
  EXPECT_NE(s.Row(5).find(" Search Error "), std::string::npos) << s.Row(5);
  EXPECT_NE(s.Row(7).find(" There are no matching files! "), std::string::npos);
  EXPECT_NE(s.Row(9).find("  Press Any Key "), std::string::npos);
  EXPECT_EQ(s.Attr(11, 7), Attr(kx::Colours().ErrorBox.fg, kx::Colours().ErrorBox.bg));
  EXPECT_FALSE(t.host.tones.empty());
  // With directories listed, ".." keeps a subdirectory's list from being empty.
  size_t tones = t.host.tones.size();
  Pick({kEsc}, dosDir, 0x3F);
  EXPECT_EQ(Last().Row(4, 7, 18), "..          ");
  EXPECT_EQ(t.host.tones.size(), tones);
}

TEST_F(FilePicker, SmallHeapShowsTheMemoryErrorAndKeepsWhatFitted) {
  ManyFiles(10);
  pc::Machine& m = t.machine();
  const uint32_t used = m.heapUsed;
  // The picker's saved screen, then four lines fit above the reserve; the pop-up's saved
  // screen comes out of the reserve.
  m.heapBudget = used + 8000 + kx::kPickerListReserve + 4 * kx::kPickerEntryBytes;
  t.host.Key(' ', pc::ScanCodeOfCharacter(' '), 30);
  Pick({kEnd, kDown, kEsc});
  bool sawPopup = false;
  for (const Screen& s : screens) {
    if (s.Row(10).find(" Memory Error ") != std::string::npos) {
      sawPopup = true;
      EXPECT_NE(s.Row(12).find(" There is not enough free memory "), std::string::npos);
      EXPECT_NE(s.Row(13).find(" to load a complete list. "), std::string::npos);
    }
  }
  EXPECT_TRUE(sawPopup);
  const Screen& s = Last();
  EXPECT_EQ(s.Row(4, 7, 18), "..          ");
  EXPECT_EQ(s.Row(6, 7, 18), "f02.def     ");
  EXPECT_EQ(s.Row(7, 7, 18), "f03.def     ");
  EXPECT_EQ(s.Row(8, 7, 18), "            ");
  // The counts are the whole directory's; End goes by them.
  EXPECT_EQ(s.Row(18, 45, 69), kx::PadString("10", 25));
  EXPECT_EQ(Highlight(s).first, 0);
  // The list's memory is given back when the picker ends.
  EXPECT_EQ(m.heapUsed, used);
}

TEST_F(FilePicker, MouseClicksSelectAndScroll) {
  ManyFiles(30);
  // A click on the third line chooses it at once.
  EXPECT_EQ(Pick({ClickAt(10, 6)}), dosDir + "F02.DEF");
  // The frame's arrows step, its edges page; a click below the drawn lines does nothing.
  kx::FilePicker().PickerRemember = false;
  Pick({ClickAt(6, 23), ClickAt(6, 23), kLaterEsc});
  EXPECT_EQ(Highlight(Last()).second, "f02.def");
  Pick({ClickAt(12, 23), kLaterEsc});
  EXPECT_EQ(Highlight(Last()).second, "f18.def");
  Pick({ClickAt(12, 23), ClickAt(12, 3), kLaterEsc});
  EXPECT_EQ(Highlight(Last()).second, "..");
  ManyFiles(0);
  Write("only.txt", "x");
  EXPECT_EQ(Pick({ClickAt(10, 20), kLaterEsc}, "", 0x3F, "*.txt"), "");
  // A right click leaves like Esc.
  t.host.Click(30, 12, 1);
  EXPECT_EQ(kx::PickFile(dosDir, "*.def", 0x3F, true, chosen, 10, 5, 10, kx::kPickerDetails, "", ""),
            "");
}

TEST_F(FilePicker, F1ShowsTheCallersHelpTopic) {
  Write("hp.def", "x");
  std::vector<std::pair<std::string, std::string>> shown;
  kx::HelpRoute().HelpHook = [&](const std::string& file, const std::string& topic) {
    shown.emplace_back(file, topic);
  };
  screens.clear();
  Script({Ext(pc::scan::F1), kEsc});
  kx::PickFile(dosDir, "*.def", 0x3F, true, chosen, 10, 5, 10, kx::kPickerDetails, "VELDRAKE.HLP",
               "Open Existing File");
  Script({Ext(pc::scan::F1), kEsc});
  kx::PickFile(dosDir, "*.def", 0x3F, true, chosen, 10, 5, 10, kx::kPickerDetails, "", "");
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"VELDRAKE.HLP", "Open Existing File"}}));
}

TEST_F(FilePicker, AltLetterLogsAReadyDrive) {
  Write("hp.def", "x");
  // Alt+D: no such drive, nothing happens; Alt+C: the root of drive C.
  Pick({Ext(kx::LetterScanCode('D')), kEsc});
  EXPECT_NE(Last().Row(9, 45, 69).find(dosDir.substr(3, 5)), std::string::npos);
  Pick({Ext(kx::LetterScanCode('C')), kEsc});
  EXPECT_EQ(Last().Row(9, 45, 69), kx::PadString("C:\\", 25));
}

TEST_F(FilePicker, ThePlainAndStatusLineLayouts) {
  Write("hp.def", std::string(5000, 'x'));
  Touch("hp.def", 1997, 2, 1, 12, 30, 0);
  screens.clear();
  Script({kDown, kEsc});
  kx::PickFile(dosDir, "*.def", 0x3F, false, chosen, 78, 30, 3, kx::kPickerStatusLine, "", "");
  // Height at least 5, and the window pulled back onto the screen: x + 13 <= 80 gives x 67,
  // y + 5 <= 24 gives y 19; the frame reaches column 81, past the edge, and is cut there.
  // Its bottom line is the last row, where the status line goes.
  const Screen& s = Last();
  EXPECT_EQ(s.Char(67, 19), 0xDA);
  EXPECT_EQ(s.Row(19, 68, 80), std::string(13, '\xC4'));
  EXPECT_EQ(s.Row(20, 68, 79), "..          ");
  EXPECT_EQ(s.Row(21, 68, 79), "hp.def      ");
  std::string expected = " File " + dosDir + "HP.DEF";
  if (expected.size() >= 40) kx::ShortenPath(expected, 39);
  expected = kx::PadString(kx::PadString(expected, 40) + " " + "     5,000 bytes", 57) +
             " 12:30:00pm 01/02/1997";
  EXPECT_EQ(s.Row(25), kx::PadString(expected, 80).substr(0, 80));
}

TEST_F(FilePicker, HostileNamesAreShownAsDosNamesOnly) {
  // Names with control bytes, escape sequences, invalid UTF-8, markup and line codes: the
  // list shows only the 8.3 names DOS gives them, and each chosen path names a real file.
  std::mt19937 random(77);
  std::set<std::string> made;
  const std::vector<std::string> fixed = {"\x1b[2J.def", "a\nb.def", "\r.def", "{F14}x.def",
                                          "\x8D\x8E.def", "\xff\xfe.def", "tab\t.def",
                                          "\x7f.def", "..x.def", " lead.def", "trail .def"};
  for (const std::string& name : fixed) {
    Write(name, "x");
    made.insert(name);
  }
  for (int i = 0; i < 40; ++i) {
    std::string name;
    int n = 1 + int(random() % 12);
    for (int j = 0; j < n; ++j) {
      char c = char(1 + random() % 255);
      if (c == '/') c = '_';
      name += c;
    }
    name += ".def";
    if (made.insert(name).second) Write(name, "x");
  }
  std::vector<std::string> listed;
  dos::SearchRec rec;
  for (int err = dos::FindFirst(dosDir + "*.def", 0x27, rec); err == 0; err = dos::FindNext(rec)) {
    listed.push_back(rec.entry.name);
  }
  ASSERT_GE(listed.size(), fixed.size());
  kx::FilePicker().PickerRemember = false;
  for (size_t i = 0; i < listed.size(); ++i) {
    std::vector<Step> keys(i + 1, kDown);
    keys.push_back(kEnter);
    std::string path = Pick(keys);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(kx::FileExists(path)) << path;
    for (const Screen& s : screens) {
      for (int r = 4; r <= 22; ++r) {
        for (uint8_t c : s.Row(r, 7, 18)) {
          EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "row " << r << " " << int(c);
        }
      }
    }
  }
}

}  // namespace

namespace {

// The directory the details panel names, as it shows it.
std::string ViewingDirectory(const Screen& s) {
  const std::string label = "Viewing Directory : ";
  for (int r = 1; r <= 25; ++r) {
    const std::string row = s.Row(r);
    const size_t at = row.find(label);
    if (at == std::string::npos) continue;
    const std::string rest = row.substr(at + label.size());
    return kx::TrimSpaces(rest.substr(0, rest.find('\xB3')));
  }
  return "";
}

TEST_F(FilePicker, GarbageKeysAndClicksEndCleanly) {
  // Random keys, clicks anywhere and right clicks over a small tree, each given once the
  // picker waits for it: every call ends with nothing or a file that exists, the list's memory
  // is always given back, and the picker never lists a directory outside the tree. What would
  // lead out of it is not given: Enter or a click on ".." at the tree's top, and Alt+C, the
  // root of the drive.
  MakeDir("defs");
  MakeDir("defs/old");
  ManyFiles(25);
  Write("defs/hp.def", "x");
  Write("defs/old/ancient.def", "x");
  auto shown = [](std::string path) {
    kx::ShortenPath(path, 25);
    return path;
  };
  const std::string top = shown(dosDir);
  const std::set<std::string> tree = {top, shown(dosDir + "DEFS\\"), shown(dosDir + "DEFS\\OLD\\")};
  std::mt19937 random(4242);
  auto randomStep = [&]() -> Step {
    switch (random() % 4) {
      case 0: {
        const uint8_t scan = uint8_t(random() % 0x90);
        return scan == pc::ScanCodeOfCharacter('c') ? kDown : Ext(scan);
      }
      case 1: return Typed(char(0x20 + random() % 0x5F));
      case 2: return ClickAt(1 + int(random() % 80), 1 + int(random() % 25));
      default: {
        const Step moves[] = {kUp, kDown, kPgUp, kPgDn, kHome, kEnd, kEnter};
        return moves[random() % 7];
      }
    }
  };
  int stepsLeft = 0, quietPasses = 0;
  std::set<std::string> outside;
  kx::EventWait().IdleHook = [&] {
    Screen now;
    now.video = t.machine().video;
    screens.push_back(now);
    // The screen tells where the picker is once it has acted on everything given: the
    // script handed over, no key waiting, and a whole pass waited since.
    if (!t.host.ScriptDone() || t.machine().KeyWaiting()) {
      quietPasses = 0;
      return;
    }
    if (++quietPasses < 2 || stepsLeft < 0) return;
    quietPasses = 0;
    const std::string where = ViewingDirectory(now);
    if (!where.empty() && tree.count(where) == 0) outside.insert(where);
    if (stepsLeft == 0) {
      Script({kEsc});
      stepsLeft = -1;
      return;
    }
    --stepsLeft;
    Step step = randomStep();
    const bool onUp = step.column != 0 ? now.Row(step.row).find("\xB3 .. ") != std::string::npos
                                       : step.character == 13 && Highlight(now).second == "..";
    if (where == top && onUp) step = kDown;
    Script({step});
  };
  const uint32_t used = t.machine().heapUsed;
  for (int round = 0; round < 60; ++round) {
    stepsLeft = 1 + int(random() % 25);
    screens.clear();
    std::string path = kx::PickFile(dosDir, "*.def", 0x3F, false, chosen, 10, 5, 10,
                                    kx::kPickerDetails, "", "");
    if (!path.empty()) {
      EXPECT_TRUE(kx::FileExists(path)) << path;
    }
    EXPECT_EQ(t.machine().heapUsed, used);
    // What the picker left unread: the next round starts afresh.
    stepsLeft = -1;
    while (!t.host.ScriptDone()) {
      t.machine().FlushKeys();
      t.machine().ReleaseTimeSlice("the rest of a round's script");
    }
    t.machine().FlushKeys();
  }
  EXPECT_TRUE(outside.empty()) << "the picker listed " << *outside.begin();
}

}  // namespace

namespace {

TEST_F(FilePicker, APlaceFarDownALongDirectoryIsRememberedAsItWas) {
  // More entries than a 16-bit place can hold: End, Enter, and the next call opens there.
  const int files = 33000;
  for (int i = 0; i < files; ++i) {
    int fd = open(Host("L" + std::to_string(10000 + i) + ".DEF").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  const std::string last = "L" + std::to_string(10000 + files - 1) + ".DEF";
  ASSERT_EQ(Pick({kEnd, kUp, kEnter}), dosDir + "L" + std::to_string(10000 + files - 2) + ".DEF");
  Pick({kDown, kEsc});
  EXPECT_EQ(Highlight(Last()), (std::pair<int, std::string>{22, kx::LowerCase(last)}));
}

}  // namespace

namespace {

TEST_F(FilePicker, TheMouseWheelMovesALineANotch) {
  ManyFiles(30);
  screens.clear();
  for (int i = 0; i < 21; ++i) t.host.Wheel(true);
  t.host.Wheel(false);
  t.host.Key(27, pc::scan::Esc);
  kx::PickFile(dosDir, "*.def", 0x3F, true, chosen, 10, 5, 10, kx::kPickerDetails, "", "");
  // 21 notches down from "..": the list scrolled by three, then one notch back up.
  EXPECT_EQ(Highlight(Last()), (std::pair<int, std::string>{21, "f20.def"}));
  EXPECT_EQ(Last().Char(6, 3), 0x1E);
}

}  // namespace

namespace {

TEST_F(FilePicker, PlacesDeeperThanTheLongestPathAreRefusedNotCut) {
  // A tree whose directory path is 246 characters long. Cut to 255, the path of a directory
  // below it would end in part of a name: a wildcard search of its parent, listing a place
  // that is not there. Entering it, or choosing a file whose path would pass 255, beeps and
  // stays; a start that is too long opens at its deepest directory that fits.
  std::string rel, deep = dosDir;
  while (deep.size() < 246) {
    const size_t room = 246 - deep.size();  // a backslash included
    const std::string name(room <= 9 ? room - 1 : std::min<size_t>(8, room - 3), 'D');
    rel += (rel.empty() ? "" : "/") + name;
    deep += name + "\\";
    MakeDir(rel);
  }
  ASSERT_EQ(deep.size(), 246u);
  MakeDir(rel + "/SUBDIR12.ABC");                    // 259 with its backslash
  Write(rel + "/SUBDIR12.ABC/inner.def", "x");
  Write(rel + "/ABCDE.DEF", "x");                    // 255: fits
  Write(rel + "/ABCDEF.DEF", "x");                   // 256
  Write(rel + "/FITS.DEF", "x");
  kx::FilePicker().PickerRemember = false;
  auto names = [](const Screen& s) {
    std::string shown;
    for (int r = 4; r <= 8; ++r) shown += kx::TrimSpaces(s.Row(r, 7, 18)) + "|";
    return shown;
  };

  t.host.tones.clear();
  EXPECT_EQ(Pick({kDown, kEnter, kLaterEsc}, deep), "");
  ASSERT_GE(screens.size(), 2u);
  EXPECT_EQ(names(screens.front()), "..|SUBDIR12.ABC|abcde.def|abcdef.def|fits.def|");
  EXPECT_EQ(names(screens.back()), names(screens.front()));
  EXPECT_EQ(Highlight(Last()).second, "SUBDIR12.ABC");
  EXPECT_EQ(t.host.tones.size(), 2u);  // the beep's tone and its end

  EXPECT_EQ(Pick({kDown, kDown, kEnter}, deep), deep + "ABCDE.DEF");
  t.host.tones.clear();
  EXPECT_EQ(Pick({kDown, kDown, kDown, kEnter, kLaterEsc}, deep), "");
  EXPECT_EQ(Highlight(Last()).second, "abcdef.def");
  EXPECT_EQ(t.host.tones.size(), 2u);

  EXPECT_EQ(Pick({kDown, kDown, kEnter}, deep + "SUBDIR12.ABC\\"), deep + "ABCDE.DEF");
}

}  // namespace

namespace {

// Enters a directory that cannot be listed: `toEntry` leads the bar to it, Enter enters it,
// a key closes the pop-up, Esc then closes the picker, which must still be open where it was,
// on `stayedOn`. What went wrong, one line a fault; empty when all went as it should.
class UnlistableDirectory : public FilePicker {
 protected:
  std::string EnterAndComeBack(const std::string& start, std::vector<Step> toEntry,
                               const std::string& reason, const std::string& stayedOn) {
    screens.clear();
    toEntry.push_back(kEnter);
    Script(toEntry);
    const uint32_t now = uint32_t(pc::TickAtMicros(t.host.virtualMicros()));
    t.host.Key(' ', pc::ScanCodeOfCharacter(' '), now + 30);  // once the pop-up waits
    t.host.Key(27, pc::scan::Esc, now + 60);
    const std::string path = kx::PickFile(start, "*.def", 0x3F, true, chosen, 10, 5, 10,
                                          kx::kPickerDetails, "", "");
    std::string faults;
    auto fault = [&](bool bad, const std::string& what) { if (bad) faults += what + "\n"; };
    fault(!path.empty(), "a path was chosen: " + path);
    fault(!t.host.ScriptDone(), "the script was not used up");
    fault(screens.empty(), "nothing was shown");
    if (!faults.empty()) return faults;
    bool popup = false, noMatches = false;
    for (const Screen& s : screens) {
      const std::string text = s.Row(5) + s.Row(6) + s.Row(7) + s.Row(8) + s.Row(9);
      if (text.find(" Directory Error ") != std::string::npos) {
        popup = true;
        fault(text.find(" Cannot read ") == std::string::npos, "the pop-up names no directory: " + text);
        fault(text.find(" " + reason + " ") == std::string::npos, "the pop-up gives no reason: " + text);
        const kx::ColourPair& box = kx::Colours().ErrorBox;
        fault(s.Attr(11, 7) != Attr(box.fg, box.bg), "the pop-up's colours");
      }
      noMatches = noMatches || text.find("There are no matching files!") != std::string::npos;
    }
    fault(!popup, "no pop-up");
    fault(noMatches, "the pop-up of an empty list was shown");
    fault(Highlight(Last()).second != stayedOn,
          "the picker stands on \"" + Highlight(Last()).second + "\", not on " + stayedOn);
    fault(Last().Row(4, 7, 18) != "..          ", "the list of the directory is not shown");
    return faults;
  }
};

TEST_F(UnlistableDirectory, ALinkEnteredTooOftenIsSaidAndThePickerStaysInTheDirectoryBefore) {
  // A link to its own directory: entered 41 times, the host refuses the path (ELOOP).
  ASSERT_EQ(symlink(".", Host("loop").c_str()), 0);
  Write("here.def", "x");
  std::vector<Step> steps;
  for (int i = 0; i < 40; ++i) {
    steps.push_back(kDown);
    steps.push_back(kEnter);
  }
  steps.push_back(kDown);
  EXPECT_EQ(EnterAndComeBack(dosDir, steps, "Path not found", "LOOP"), "");
  // The place before the failed Enter is where the picker stood: LOOP, entered 40 times.
  std::string deep = dosDir;
  for (int i = 0; i < 40; ++i) deep += "LOOP\\";
  std::string shown = deep;
  kx::ShortenPath(shown, 25);
  EXPECT_EQ(Last().Row(9, 45, 69), kx::UpperCase(shown).substr(0, 25)) << "the directory";
}

TEST_F(UnlistableDirectory, ADirectoryWithoutReadPermissionIsSaidAndThePickerStays) {
  MakeDir("locked");
  Write("here.def", "x");
  ASSERT_EQ(chmod(Host("locked").c_str(), 0), 0);
  const std::vector<Step> steps = {kDown};
  if (geteuid() != 0) {
    EXPECT_EQ(EnterAndComeBack(dosDir, steps, "Access denied", "LOCKED"), "");
    return;
  }
  // Root reads any directory: an ordinary user's child process tries it.
  ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
    const std::string faults = EnterAndComeBack(dosDir, steps, "Access denied", "LOCKED");
    if (!faults.empty()) std::fprintf(stderr, "%s", faults.c_str());
    _exit(faults.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no ordinary user to run as";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the faults are above";
}

TEST_F(UnlistableDirectory, AStartThatCannotBeListedIsSaidAndThePickerCloses) {
  screens.clear();
  t.host.Key(' ', pc::ScanCodeOfCharacter(' '), 30);
  EXPECT_EQ(kx::PickFile(dosDir + "GONE\\", "*.def", 0x3F, true, chosen, 10, 5, 10,
                         kx::kPickerDetails, "", ""),
            "");
  ASSERT_FALSE(screens.empty());
  EXPECT_NE(Last().Row(5).find(" Directory Error "), std::string::npos) << Last().Row(5);
  EXPECT_NE(Last().Row(7).find(" Cannot read " + dosDir + "GONE\\ "), std::string::npos)
      << Last().Row(7);
  EXPECT_NE(Last().Row(8).find(" Path not found "), std::string::npos) << Last().Row(8);
  EXPECT_TRUE(t.host.ScriptDone());
}

}  // namespace

namespace {

// The details of the highlighted file are read as the host has it at that moment: changed
// since the list was read, gone, or another file under its 8.3 name, as a search by that name
// would find.
TEST_F(FilePicker, TheDetailsShowTheHighlightedFileAsItIsNow) {
  Write("a.def", "x");
  Write("longname hp.def", std::string(1234, 'x'));
  const std::vector<std::function<void()>> acts = {
      [&] { Script({kDown, kDown}); },   // onto LONGNA~1.DEF
      [&] {
        Write("longname hp.def", std::string(99, 'x'));
        Touch("longname hp.def", 1997, 2, 1, 12, 30, 0);
        ASSERT_EQ(chmod(Host("longname hp.def").c_str(), 0444), 0);
        Script({kUp, kDown});
      },
      [&] {
        Write("longname aa.def", "xy");   // sorts first: LONGNA~1.DEF is its name now
        Script({kUp, kDown});
      },
      [&] {
        ASSERT_EQ(unlink(Host("longname aa.def").c_str()), 0);
        ASSERT_EQ(unlink(Host("longname hp.def").c_str()), 0);
        Script({kUp, kDown});
      },
      [&] { Script({kEsc}); },
  };
  std::vector<Screen> settled;   // the screen once each act was taken
  int quietPasses = 0;
  kx::EventWait().IdleHook = [&] {
    if (!t.host.ScriptDone() || t.machine().KeyWaiting()) {
      quietPasses = 0;
      return;
    }
    if (++quietPasses < 2 || settled.size() >= acts.size()) return;
    quietPasses = 0;
    Screen now;
    now.video = t.machine().video;
    settled.push_back(now);
    acts[settled.size() - 1]();
  };
  kx::PickFile(dosDir, "*.def", 0x3F, true, chosen, 10, 5, 10, kx::kPickerDetails, "", "");
  ASSERT_EQ(settled.size(), acts.size());
  // Name, size and attributes; the date of the one file whose date is known.
  auto details = [](const Screen& s) {
    std::string text;
    for (int row : {11, 12, 14}) text += kx::TrimSpaces(s.Row(row, 45, 69)) + "|";
    return text;
  };
  const std::string dot(1, '\xF9');
  for (size_t i = 1; i < settled.size(); ++i) {
    EXPECT_EQ(Highlight(settled[i]).second, "longna~1.def") << i;
  }
  EXPECT_EQ(details(settled[1]), "LONGNA~1.DEF|1,234 bytes|" + dot + "A" + dot + dot + "|");
  EXPECT_EQ(details(settled[2]), "LONGNA~1.DEF|99 bytes|RA" + dot + dot + "|");
  EXPECT_EQ(kx::TrimSpaces(settled[2].Row(13, 45, 69)), "12:30:00pm 01/02/1997");
  EXPECT_EQ(details(settled[3]), "LONGNA~1.DEF|2 bytes|" + dot + "A" + dot + dot + "|");
  EXPECT_EQ(details(settled[4]), "LONGNA~1.DEF|0 bytes|" + dot + dot + dot + dot + "|");
  EXPECT_EQ(kx::TrimSpaces(settled[4].Row(13, 45, 69)), kx::FormatTimeStamp(0));
}

}  // namespace
