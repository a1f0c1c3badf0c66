#include "toolbox/startup.h"

#include "toolbox/console/screen.h"
#include "toolbox/console/screen_saver.h"
#include "toolbox/files/text_viewer.h"
#include "toolbox/help/help_viewer.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/mouse.h"

namespace kx {

void StartToolbox() {
  // The two calls up the toolbox's floors: the event waits run the screen saver at the idle
  // time-out, and F1 everywhere shows help.
  EventWait().SaverHook = ScreenSaver;
  HelpRoute().HelpHook = ShowHelp;
  InitScreen();
  InitMouse();
  InitViewer();
}

}  // namespace kx
