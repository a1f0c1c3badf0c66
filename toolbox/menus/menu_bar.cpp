#include "toolbox/menus/menu_bar.h"

#include <algorithm>

#include "toolbox/console/boxes.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/keys.h"
#include "toolbox/input/mouse.h"
#include "toolbox/menus/menu_model.h"

namespace kx {

namespace {

constexpr std::size_t kHelpArgumentMax = 255;
constexpr int kBarRow = 1;
constexpr int kFrameTop = 2;
constexpr int kFirstItemRow = 3;
constexpr int kScreenColumns = 80;


constexpr char kSeparatorLeftJoin = char(0xC3);
constexpr char kSeparatorRightJoin = char(0xB4);
constexpr char kSubmenuMarker = char(0x10);

// One call of RunMenuBar.
struct BarRun {
  MenuState& menus = Menus();
  bool returnOnUnused = false;
  uint16_t result = 0;
  int menu = 1;             // current menu
  int item = 1;             // current item
  int lastHighlighted = 0;  // 0: every line is drawn
  SavedScreen base;         // the screen with the bar drawn and nothing open
  bool finished = false;
  bool used = false;
};

MainMenuItem& Menu(int number) { return Menus().MainMenus[size_t(number - 1)]; }

MenuItem* ItemOf(MainMenuItem& menu, int number) {
  if (number < 1 || number > menu.itemCount) return nullptr;
  return menu.items[size_t(number - 1)].get();
}

// The character after a title's first '&', or 0 when there is none.
char TitleHotLetter(const std::string& title) {
  const std::size_t amp = title.find('&');
  return amp != std::string::npos && amp + 1 < title.size() ? title[amp + 1] : char(0);
}

void WriteBottomLine(const std::string& text) {
  const ColourPair& main = Colours().MainText;
  WriteAt(1, ScreenRows(), PadString(text, kScreenColumns).substr(0, kScreenColumns), main.fg,
          main.bg);
}

void DrawBar() {
  const ColourState& scheme = Colours();
  FillArea(1, kBarRow, kScreenColumns, kBarRow, scheme.MainText.fg, scheme.MainText.bg, ' ');
  int counter = 1;
  const MenuState& menus = Menus();
  for (int t = 1; t <= menus.MenuCount; ++t) {
    MainMenuItem& menu = Menu(t);
    if (menu.title.empty()) continue;
    menu.column = uint8_t(counter + 1);
    const std::string& title = menu.title;
    for (std::size_t j = 0; j < title.size(); ++j) {
      const bool hot = title[j] == '&';
      if (hot && ++j == title.size()) break;  // a closing '&' marks nothing
      if (++counter > kScreenColumns) continue;
      const std::string letter(1, title[j]);
      if (hot)
        WriteAt(counter, kBarRow, letter, scheme.HotLetter, scheme.HotLetterBack);
      else
        WriteAt(counter, kBarRow, letter, scheme.MainText.fg, scheme.MainText.bg);
    }
    counter += 2;
  }
  WriteBottomLine(menus.MenuStatusLine);
}

// Draws menu `number`'s drop-down with item `highlighted` in the selection colours. After a
// plain move only the lines whose highlight changes are rewritten.
void DrawDropDown(BarRun& run, int number, int highlighted, bool withFrame) {
  const ColourState& scheme = Colours();
  MainMenuItem& menu = Menu(number);
  int width = 0;
  bool anySubmenu = false;
  for (int i = 1; i <= menu.itemCount; ++i) {
    const MenuItem& item = *ItemOf(menu, i);
    width = std::max(width, int(item.text.size()));
    anySubmenu = anySubmenu || item.hasSubmenu;
  }
  if (anySubmenu) width += 2;

  std::string shownTitle = menu.title;
  if (const std::size_t amp = shownTitle.find('&'); amp != std::string::npos)
    shownTitle.erase(amp, 1);
  WriteAt(menu.column, kBarRow, shownTitle, scheme.SelectBar.fg, scheme.SelectBar.bg);

  // Near the right edge the drop-down moves left so that its right frame column is 80.
  int x = menu.column;
  if (x + width + 2 > kScreenColumns) x = kScreenColumns - 1 - width;
  const int bottom = menu.itemCount + kFirstItemRow - 1;
  menu.itemArea = {uint8_t(x + 1), uint8_t(kFirstItemRow), uint8_t(x + width), uint8_t(bottom)};
  if (withFrame)
    DrawFrame(x, kFrameTop, x + width + 1, bottom + 1, scheme.MainText.fg, scheme.MainText.bg,
              kSingleFrame, 1);

  for (int i = 1; i <= menu.itemCount; ++i) {
    const MenuItem& item = *ItemOf(menu, i);
    const int row = i + kFirstItemRow - 1;
    const bool lit = i == highlighted;
    const ColourPair& colours = lit ? scheme.SelectBar : scheme.MainText;
    if (!item.selectable) {
      const ColourPair& main = scheme.MainText;
      WriteAt(x, row, std::string(1, kSeparatorLeftJoin), main.fg, main.bg);
      WriteAt(x + width + 1, row, std::string(1, kSeparatorRightJoin), main.fg, main.bg);
      WriteAt(x + 1, row, std::string(size_t(width), kMenuSeparatorChar), colours.fg, colours.bg);
      continue;
    }
    if (i == run.lastHighlighted || run.lastHighlighted == 0 || lit) {
      std::string line = PadString(item.text, width);
      if (item.hasSubmenu) line[size_t(width - 2)] = kSubmenuMarker;
      WriteAt(x + 1, row, line, colours.fg, colours.bg);
    }
    // A hot letter cut off with the end of a long text is not drawn over the frame.
    if (item.hotKind == kHotLetterKind && item.hotPosition < item.text.size())
      WriteAt(x + 1 + item.hotPosition, row, std::string(1, item.hotLetter), scheme.HotLetter,
              lit ? scheme.HotLetterBarBack : scheme.HotLetterBack);
  }
  run.lastHighlighted = highlighted;
}

void ShowItemHelpLine(int number, int item) {
  const MenuItem* entry = ItemOf(Menu(number), item);
  WriteBottomLine(entry ? entry->helpLine : std::string());
}

// Puts the base screen back and releases it; the call ends.
void Finish(BarRun& run) {
  RestoreScreen(run.base);
  run.finished = true;
}

// Opens menu `number` with item 1 highlighted, over the base screen. Without a base screen
// (no memory to save it) nothing opens, since nothing could be put back under the drop-down.
bool OpenMenu(BarRun& run, int number) {
  if (!run.base.image) return false;
  RedrawSavedScreen(run.base);
  run.menu = number;
  run.item = 1;
  run.lastHighlighted = 0;
  DrawDropDown(run, number, run.item, true);
  ShowItemHelpLine(number, run.item);
  run.menus.MenuDropped = true;
  return true;
}

// The item that is the current one once it is chosen: its command ends the call, while an item
// with a submenu keeps the drop-down open, as no sub-items can be declared for it.
void ChooseItem(BarRun& run) {
  const MenuItem* item = ItemOf(Menu(run.menu), run.item);
  if (!item || item->hasSubmenu) return;
  run.result = item->command;
  Finish(run);
}

void ShowUsingTheMenu() {
  static const char* const kLines[] = {
      "",
      " The main menu can be dropped down by:",
      "   - Pressing ALT+highlighted letter of a menu item",
      "   - Clicking on a main menu item",
      "",
      " The menu can be navigated by using the following:",
      "   LEFT                Scroll the menu to the left",
      "   RIGHT               Scroll the menu to the right",
      "   UP                  Scroll menu selection up one item",
      "   DOWN                Scroll menu selection down one item",
      "   Mouse               Click in the menu item you want",
      "   Highlighted Letter  Select matching menu item",
      "",
      " Select a highlighted menu item by:",
      "   ENTER or left mouse button",
      "   Press highlighted letter, if one exists",
      "",
      " Collapse the menu by:",
      "   ESC or right mouse button",
      "",
  };
  MenuState& menus = Menus();
  menus.MenuDropped = true;
  ClearBoxLines();  // lines left pending by others would join the box
  for (const char* line : kLines) AddBoxLine(line);
  const ColourPair& box = Colours().HelpBox;
  ShowMessageBox(0, 0, 0, 0, box.fg, box.bg, "Using The Menu", "Press ESC when done",
                 kSingleFrame, 1, kBoxWait | kBoxClear | kBoxSave);
  menus.MenuDropped = false;
}

void OnEscape(BarRun& run) {
  run.result = run.menus.MenuDropped ? 0 : kMenuBarEscape;
  Finish(run);
}

void OnEnter(BarRun& run) {
  if (!run.menus.MenuDropped) return;
  run.used = true;
  run.menus.LastMenuKey = 0;
  ChooseItem(run);
}

void OnClick(BarRun& run) {
  const TakenEvent& click = LastEvent();
  const int col = click.column, row = click.row;
  if (row == kBarRow) {
    for (int t = 1; t <= run.menus.MenuCount; ++t) {
      const MainMenuItem& menu = Menu(t);
      if (menu.column <= col && col <= menu.column + int(menu.title.size()) - 2) {
        if (!OpenMenu(run, t)) return;
        run.used = true;
        run.menus.LastMenuKey = 0;
        return;
      }
    }
  }
  if (!run.menus.MenuDropped) return;
  run.menus.LastMenuKey = 0;
  const ItemArea& area = Menu(run.menu).itemArea;
  if (col < area.left || col > area.right || row < area.top || row > area.bottom) return;
  run.used = true;
  run.item = row - kFirstItemRow + 1;
  const MenuItem* item = ItemOf(Menu(run.menu), run.item);
  if (item && item->hasSubmenu) {
    DrawDropDown(run, run.menu, run.item, false);
    ShowItemHelpLine(run.menu, run.item);
    return;
  }
  ChooseItem(run);
}

// The next item from `item` in `step` direction, round the ends, passing over separators.
int StepItem(MainMenuItem& menu, int item, int step) {
  const int count = menu.itemCount;
  if (count == 0) return item;
  for (int tries = 0; tries < count; ++tries) {
    item = (item - 1 + step + count) % count + 1;
    if (ItemOf(menu, item)->selectable) break;
  }
  return item;
}

void OnNavigation(BarRun& run, uint8_t scan) {
  if (!run.menus.MenuDropped) {
    if (scan != pc::scan::F1) return;
    if (!run.menus.StoredHelpFile.empty() && !run.menus.StoredHelpTopic.empty())
      ShowHelpThroughHook(run.menus.StoredHelpFile, run.menus.StoredHelpTopic);
    else
      ShowUsingTheMenu();
    return;
  }
  run.used = true;
  bool withFrame = false;
  switch (scan) {
    case pc::scan::F1:
      if (const MenuItem* item = ItemOf(Menu(run.menu), run.item);
          item && !run.menus.StoredHelpFile.empty())
        ShowHelpThroughHook(run.menus.StoredHelpFile, item->helpTopic);
      break;
    case pc::scan::Up:
      run.item = StepItem(Menu(run.menu), run.item, -1);
      break;
    case pc::scan::Down:
      run.item = StepItem(Menu(run.menu), run.item, +1);
      break;
    default:  // Left or Right
      run.menu = scan == pc::scan::Left ? (run.menu == 1 ? run.menus.MenuCount : run.menu - 1)
                                   : (run.menu == run.menus.MenuCount ? 1 : run.menu + 1);
      run.item = 1;
      RedrawSavedScreen(run.base);
      run.lastHighlighted = 0;
      withFrame = true;
      break;
  }
  DrawDropDown(run, run.menu, run.item, withFrame);
  ShowItemHelpLine(run.menu, run.item);
}

void OnLetter(BarRun& run) {
  const uint8_t code = run.menus.LastMenuKey;
  // A title answers to its letter's Alt scan code whatever the key was, so a typed character
  // with the same code opens it too.
  for (int t = 1; t <= run.menus.MenuCount; ++t) {
    const uint8_t scan = LetterScanCode(TitleHotLetter(Menu(t).title));
    if (scan == 0 || scan != code) continue;
    run.used = OpenMenu(run, t);
    return;
  }
  // Items answer to typed characters only: a key without one (End, PgDn) is no letter.
  if (!run.menus.MenuDropped || run.menus.LastMenuKeyExtended) return;
  const char key = UpperCase(std::string(1, char(code)))[0];
  MainMenuItem& menu = Menu(run.menu);
  for (int i = 1; i <= menu.itemCount; ++i) {
    const MenuItem& item = *ItemOf(menu, i);
    if (item.hotKind != kHotLetterKind ||
        UpperCase(std::string(1, item.hotLetter))[0] != key)
      continue;
    run.lastHighlighted = 0;
    DrawDropDown(run, run.menu, i, true);
    ShowItemHelpLine(run.menu, i);
    run.item = i;
    run.used = true;
    ChooseItem(run);
    return;
  }
}

void Dispatch(BarRun& run) {
  const uint8_t code = run.menus.LastMenuKey;
  const bool extended = run.menus.LastMenuKeyExtended;
  if (code == pc::ch::Esc) {
    OnEscape(run);
  } else if (code == pc::ch::Enter) {
    OnEnter(run);
  } else if (extended && code == kLeftButtonCode) {
    OnClick(run);
  } else if (extended && (code == pc::scan::F1 || code == pc::scan::Up || code == pc::scan::Left ||
                          code == pc::scan::Right || code == pc::scan::Down)) {
    OnNavigation(run, code);
  } else {
    OnLetter(run);
  }
}

}  // namespace

uint16_t RunMenuBar(bool returnOnUnused, const std::string& helpFile,
                    const std::string& helpTopic) {
  BarRun run;
  MenuState& menus = run.menus;
  menus.StoredHelpFile = helpFile.substr(0, kHelpArgumentMax);
  menus.StoredHelpTopic.clear();
  if (!menus.StoredHelpFile.empty()) menus.StoredHelpTopic = helpTopic.substr(0, kHelpArgumentMax);

  DrawBar();
  run.returnOnUnused = returnOnUnused;
  SaveScreen(run.base);
  menus.MenuDropped = false;
  const uint16_t shape = GetCursorShape();
  HideCursor();

  while (!run.finished) {
    run.used = false;
    menus.LastMenuKeyExtended = false;
    if (Mouse().MousePresent) ShowMouse();
    bool extended = false;
    menus.LastMenuKey = WaitEventChar(true, true, false, extended);
    if (Mouse().MousePresent) HideMouse();
    menus.LastMenuKeyExtended = extended;
    Dispatch(run);
    if (!run.finished && run.returnOnUnused && !run.used) Finish(run);
    FlushKeysTypedDuringAction();
  }
  SetCursorShape(shape);
  return run.result;
}

}  // namespace kx
