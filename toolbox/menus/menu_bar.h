// Runs the pull-down menu bar declared in menu_model.h: the titles on the top row, drop-downs
// opened with Alt+hot letter or a click, moved through with the cursor keys, items chosen with
// Enter, a click or their hot letter, help on F1.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

// Result of RunMenuBar when Esc was pressed with no drop-down open.
constexpr uint16_t kMenuBarEscape = 27;

// Shows the bar and returns the command of the chosen item; 0 when Esc closed a drop-down, a
// separator was clicked, or (with returnOnUnused) an event was not used by the menu, which
// LastMenuKey and LastMenuKeyExtended then tell; kMenuBarEscape for Esc with nothing open.
// F1 shows `helpTopic` of `helpFile` with nothing open (or the "Using The Menu" box when
// either is empty), the highlighted item's topic with a drop-down open. The screen under any
// drop-down and the cursor shape are put back before it returns; the bar and status line stay.
uint16_t RunMenuBar(bool returnOnUnused, const std::string& helpFile,
                    const std::string& helpTopic);

}  // namespace kx
