// The pull-down menu bar's definition: up to 10 titles on the top row, each with a drop-down
// list of up to 20 items. An application declares every menu once at start-up with AddMenu and
// AddMenuItem; the menu bar (menu_bar.h) draws and runs the bar from this model. There is one
// menu bar per program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kx {

constexpr int kMaxMenus = 10;
constexpr int kMaxMenuItems = 20;
constexpr std::size_t kMenuTitleMax = 30;
constexpr std::size_t kMenuItemTextMax = 30;  // including the blank on either side
constexpr std::size_t kMenuHelpLineMax = 80;
constexpr std::size_t kMenuHelpTopicMax = 80;
constexpr std::size_t kMenuStatusLineMax = 80;
// Characters of an item's text looked at when it is declared.
constexpr std::size_t kMenuItemArgumentMax = 40;
// What one item record takes from the heap: two 80-character strings and a 30-character one
// with their length bytes, the flags, command and hot-letter bytes, and 20 sub-item references.
constexpr uint32_t kMenuItemBytes = 81 + 31 + 1 + 2 + 1 + 1 + 1 + 81 + 1 + 1 + 20 * 4;

constexpr char kMenuSeparatorChar = char(0xC4);  // a horizontal line
constexpr uint8_t kHotLetterKind = 2;            // hotKind of an item that has a hot letter

// One entry of a drop-down.
struct MenuItem {
  std::string helpTopic;    // passed to the help viewer on F1, at most 80
  std::string text;         // as shown: a blank, the text without its '&', a blank; at most 30
  bool selectable = false;  // false for a separator
  uint16_t command = 0;     // returned when the item is chosen; 0 for a separator
  uint8_t hotKind = 0;      // kHotLetterKind when the item has a hot letter, else 0
  char hotLetter = 0;       // the character after the first '&', case kept; 0 when none
  uint8_t hotPosition = 0;  // 1-based position of the hot letter in the text without blanks
  std::string helpLine;     // shown on the bottom row while highlighted, at most 80
  bool hasSubmenu = false;
  uint8_t subItemCount = 0;  // no sub-items are ever declared
};

// Screen rectangle of the item lines inside an open drop-down's frame.
struct ItemArea {
  uint8_t left = 0, top = 0, right = 0, bottom = 0;
};

// One main menu title.
struct MainMenuItem {
  uint8_t column = 0;   // column of the title's first visible character; set when drawn
  std::string title;    // always holds an '&' in front of its hot letter; at most 30
  uint8_t itemCount = 0;
  // Item n is items[n - 1]; each allocated by AddMenuItem and kept for the program's life.
  std::array<std::unique_ptr<MenuItem>, kMaxMenuItems> items;
  ItemArea itemArea;    // set each time the drop-down is drawn; used for mouse hits
};

// The menu bar of a run, shared by the model and the bar (menu_bar.h). A run starts with empty
// titles without items, no menus and the status line's start-up text.
struct MenuState {
  // Title n is MainMenus[n - 1].
  std::array<MainMenuItem, kMaxMenus> MainMenus;
  // Titles declared, 0-10.
  uint8_t MenuCount = 0;
  // Shown on the bottom row while the bar waits and no item is highlighted; at most 80.
  std::string MenuStatusLine = " Press ALT+Highlighted Character or left click on menu";
  // State of the running bar: the key code of the last event read (a character, or a scan
  // code when LastMenuKeyExtended), and whether a drop-down is open.
  uint8_t LastMenuKey = 0;
  bool LastMenuKeyExtended = false;
  bool MenuDropped = false;
  // Copies of the current RunMenuBar call's help arguments.
  std::string StoredHelpFile;
  std::string StoredHelpTopic;
};
MenuState& Menus();

// Appends a title; its number is the new MenuCount. A title without '&' gets one in front.
// An 11th title, or titles too wide for the top row, end the program (a programming error).
void AddMenu(const std::string& title);

// Appends an item to menu number `menu`. The text "-" declares a separator; an '&' marks the
// next character as the hot letter. No heap for the record ends the program. An item for a
// menu that was not declared, or a 21st item, is refused and nothing is stored.
void AddMenuItem(int menu, const std::string& text, uint16_t command, const std::string& helpLine,
                 bool hasSubmenu, const std::string& helpTopic);

}  // namespace kx
