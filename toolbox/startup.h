// The toolbox's one start-up: every module's defaults, set in one fixed order before a
// program's main body runs. Both programs and every test fixture start the toolbox here.
#pragma once

namespace kx {

// Runs the start-up of every toolbox module in order: DOS utilities, forms, pick list, help,
// keyboard and event loop (which clears the saver hook), the screen saver (which installs
// itself), screen and colours, mouse, menus; then `programModules`, the program's own
// start-ups, when given; then the file picker and the file viewer.
void StartToolbox(void (*programModules)() = nullptr);

}  // namespace kx
