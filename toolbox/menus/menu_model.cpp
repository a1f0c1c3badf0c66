#include "toolbox/menus/menu_model.h"

#include "platform/machine.h"
#include "toolbox/console/strings.h"

namespace kx {

std::array<MainMenuItem, kMaxMenus> MainMenus;
uint8_t MenuCount = 0;
std::string MenuStatusLine;
uint8_t LastMenuKey = 0;
bool LastMenuKeyExtended = false;
bool MenuDropped = false;

namespace {

constexpr int kBarWidthLimit = 81;  // one more than the column of the last title's last character

std::string CutTo(const std::string& text, std::size_t max) {
  return text.size() > max ? text.substr(0, max) : text;
}

}  // namespace

void InitMenus() {
  for (MainMenuItem& menu : MainMenus) menu = MainMenuItem{};
  MenuCount = 0;
  MenuStatusLine = " Press ALT+Highlighted Character or left click on menu";
  LastMenuKey = 0;
  LastMenuKeyExtended = false;
  MenuDropped = false;
}

void AddMenu(const std::string& title) {
  auto& machine = pc::TheMachine();
  if (MenuCount + 1 > kMaxMenus)
    machine.FatalToolboxError("Invalid MainMenuItem (# Too High) : " + LongToText(MenuCount + 1));
  ++MenuCount;
  // Earlier titles count as stored (with their '&'), the new one as passed, so a title that
  // still lacks its '&' is measured one character shorter than it will be stored.
  std::size_t width = 1 + title.size();
  for (int i = 0; i < MenuCount - 1; ++i) width += MainMenus[size_t(i)].title.size() + 1;
  if (width > kBarWidthLimit)
    machine.FatalToolboxError("Main menu ItemNames are too long - can not fit on one line!");
  std::string stored = title;
  if (stored.find('&') == std::string::npos) stored.insert(0, 1, '&');
  MainMenus[size_t(MenuCount - 1)].title = CutTo(stored, kMenuTitleMax);
}

void AddMenuItem(int menu, const std::string& text, uint16_t command, const std::string& helpLine,
                 bool hasSubmenu, const std::string& helpTopic) {
  if (menu < 1 || menu > MenuCount) return;
  MainMenuItem& owner = MainMenus[size_t(menu - 1)];
  if (owner.itemCount >= kMaxMenuItems) return;
  std::string given = CutTo(text, kMenuItemArgumentMax);

  auto& machine = pc::TheMachine();
  if (machine.MaxAvail() < kMenuItemBytes || !machine.Allocate(kMenuItemBytes))
    machine.FatalToolboxError("Not enough heap memory to allocate menu item");
  auto item = std::make_unique<MenuItem>();

  if (given == "-") {
    item->text = std::string(1, kMenuSeparatorChar);
  } else {
    const std::size_t amp = given.find('&');
    // An '&' with nothing after it marks no letter; it is dropped like any marking '&'.
    if (amp != std::string::npos) {
      if (amp + 1 < given.size()) {
        item->hotKind = kHotLetterKind;
        item->hotLetter = given[amp + 1];
        item->hotPosition = uint8_t(amp + 1);
      }
      given.erase(amp, 1);
    }
    item->text = CutTo(" " + given + " ", kMenuItemTextMax);
    item->selectable = true;
    item->command = command;
    item->helpLine = CutTo(helpLine, kMenuHelpLineMax);
    item->hasSubmenu = hasSubmenu;
    item->helpTopic = CutTo(helpTopic, kMenuHelpTopicMax);
  }
  owner.items[owner.itemCount] = std::move(item);
  ++owner.itemCount;
}

}  // namespace kx
