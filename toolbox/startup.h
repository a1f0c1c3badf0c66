// The toolbox's one start-up. Every module's state is made afresh for each run with its
// defaults (the state structs of the module headers); what is left to do before a program's
// main body runs is the work a program can see. Both programs and every test fixture start
// the toolbox here.
#pragma once

namespace kx {

// Fills in the toolbox's calls up its floors (the screen saver as the event waits' SaverHook,
// the help viewer as the help hook), then: the screen's segment and colour set by the adapter,
// the mouse (driver reset, pointer taken as not moved, speeds kept for the exit routine that
// gives them back), and the viewer's exit routine that gives its line index back. Exit
// routines run in the reverse order of registration: the viewer's before the mouse's.
void StartToolbox();

}  // namespace kx
