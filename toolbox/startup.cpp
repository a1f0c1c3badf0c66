#include "toolbox/startup.h"

#include "toolbox/console/screen.h"
#include "toolbox/console/screen_saver.h"
#include "toolbox/files/dos_utilities.h"
#include "toolbox/files/file_picker.h"
#include "toolbox/files/text_viewer.h"
#include "toolbox/forms/forms.h"
#include "toolbox/forms/pick_list.h"
#include "toolbox/help/help_viewer.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/mouse.h"
#include "toolbox/menus/menu_model.h"

namespace kx {

void StartToolbox(void (*programModules)()) {
  InitDosUtilities();
  InitForms();
  InitPickLists();
  InitHelp();
  InitInput();
  InitScreenSaver();
  InitScreen();
  InitMouse();
  InitMenus();
  if (programModules != nullptr) programModules();
  InitFilePicker();
  InitViewer();
}

}  // namespace kx
