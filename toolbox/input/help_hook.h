// F1 everywhere in the toolbox asks for help through ShowHelpThroughHook, which calls the help
// hook of the run. StartToolbox (toolbox/startup.cpp) fills it in with the help viewer's
// ShowHelp, the one call that reaches up from here to the help floor; a program may wrap it
// afterwards (VELDRAKE looks for its help file beside the program: FindHelpFilesFrom). Empty,
// F1 does nothing.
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
