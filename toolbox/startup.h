// The toolbox's one start-up. Every module's state is made afresh for each run with its
// defaults (see the state structs of the module headers); what is left to do before a
// program's main body runs is the work a program can see. Both programs and every test fixture
// start the toolbox here.
#pragma once

namespace kx {

// Fills in the toolbox's calls up its floors (the screen saver as the event waits' SaverHook,
// the help viewer as the help hook), then runs the start-ups that act: the screen and its colours
// by the adapter, the mouse (driver reset, speeds kept, exit routine); then
// `programModules`, the program's own start-ups, when given; then the file viewer (its exit
// routine).
void StartToolbox(void (*programModules)() = nullptr);

}  // namespace kx
