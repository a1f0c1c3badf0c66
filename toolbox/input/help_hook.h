// F1 in the menu bar, the forms, the pick lists, the file picker and the viewer asks for help
// through ShowHelpThroughHook, which calls the help hook of the run. StartToolbox
// (toolbox/startup.cpp) fills it in with the help viewer's ShowHelp, the one call that reaches
// up from here to the help floor; a program may wrap it afterwards (to look for its help file
// beside itself, say). Empty, F1 does nothing.
#pragma once

#include <functional>
#include <string>

namespace kx {

using HelpRequest = std::function<void(const std::string& helpFile, const std::string& topic)>;

struct HelpRouteState {
  HelpRequest HelpHook;
};
HelpRouteState& HelpRoute();

// Calls HelpHook when it is set.
void ShowHelpThroughHook(const std::string& helpFile, const std::string& topic);

}  // namespace kx
