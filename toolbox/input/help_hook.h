// F1 everywhere in the toolbox shows help through this hook; the help viewer fills it in at its
// start-up. Until then it is empty and F1 does nothing.
#pragma once

#include <functional>
#include <string>

namespace kx {

extern std::function<void(const std::string& helpFile, const std::string& topic)> HelpHook;

// Calls HelpHook when it is set.
void ShowHelpThroughHook(const std::string& helpFile, const std::string& topic);

}  // namespace kx
