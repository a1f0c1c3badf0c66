#include "toolbox/input/help_hook.h"

namespace kx {

std::function<void(const std::string& helpFile, const std::string& topic)> HelpHook;

void ShowHelpThroughHook(const std::string& helpFile, const std::string& topic) {
  if (HelpHook) HelpHook(helpFile, topic);
}

}  // namespace kx
