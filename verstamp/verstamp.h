// Verstamp, the version stamper: sets the time of every file matching a file specification
// so that it reads as a version number (hour = major, minute = minor, second = revision),
// optionally also the date to today.
#pragma once

#include <string>

namespace verstamp {

// The program body, run by pc::RunProgram; reads the machine's command line and returns the
// exit code (0 done, 1 parameter count, 2 no match, 3/4/5 major/minor/revision out of range).
int VerstampMain();

}  // namespace verstamp
