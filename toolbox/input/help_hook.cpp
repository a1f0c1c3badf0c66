/*
 * Keeps the help hook in the machine's state and forwards requests to it.
 */
#include "toolbox/input/help_hook.h"

#include "platform/machine.h"

namespace kx {

HelpRouteState& HelpRoute() { return pc::TheMachine().State<HelpRouteState>(); }

void ShowHelpThroughHook(const std::string& helpFile, const std::string& topic) {
  const HelpRequest& hook = HelpRoute().HelpHook;
  // Calling an empty std::function throws, hence the test.
  if (hook) hook(helpFile, topic);
}

}  // namespace kx
