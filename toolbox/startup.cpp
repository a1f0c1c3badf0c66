#include "toolbox/startup.h"

#include "toolbox/console/screen.h"
#include "toolbox/forms/forms.h"
#include "toolbox/help/help_viewer.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/mouse.h"
#include "toolbox/menus/menu_model.h"

namespace kx {

void StartToolbox(void (*programModules)()) {
  InitForms();
  InitHelp();
  InitInput();
  InitScreen();
  InitMouse();
  InitMenus();
  if (programModules != nullptr) programModules();
}

}  // namespace kx
