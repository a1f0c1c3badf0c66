#include "toolbox/menus/menu_model.h"

#include "platform/machine.h"
#include "toolbox/console/strings.h"

namespace kx {

namespace {

constexpr int kBarWidthLimit = 81;  // one more than the column of the last title's last character

std::string CutTo(const std::string& text, std::size_t max) {
  return text.size() > max ? text.substr(0, max) : text;
}

}  // namespace

MenuState& Menus() { return pc::TheMachine().State<MenuState>(); }

void AddMenu(const std::string& title) {
  auto& machine = pc::TheMachine();
  MenuState& menus = Menus();
  uint8_t& count = menus.MenuCount;
  if (count + 1 > kMaxMenus)
    machine.FatalToolboxError("Invalid MainMenuItem (# Too High) : " + LongToText(count + 1));
  ++count;
  // Earlier titles count as stored (with their '&'), the new one as passed, so a title that
  // still lacks its '&' is measured one character shorter than it will be stored.
  std::size_t width = 1 + title.size();
  for (int i = 0; i < count - 1; ++i) width += menus.MainMenus[size_t(i)].title.size() + 1;
  if (width > kBarWidthLimit)
    machine.FatalToolboxError("Main menu ItemNames are too long - can not fit on one line!");
  std::string stored = title;
  if (stored.find('&') == std::string::npos) stored.insert(0, 1, '&');
  menus.MainMenus[size_t(count - 1)].title = CutTo(stored, kMenuTitleMax);
}

void AddMenuItem(int menu, const std::string& text, uint16_t command, const std::string& helpLine,
                 bool hasSubmenu, const std::string& helpTopic) {
  MenuState& menus = Menus();
  if (menu < 1 || menu > menus.MenuCount) return;
  MainMenuItem& owner = menus.MainMenus[size_t(menu - 1)];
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
