// VELDRAKE's main body: start-up, the title box, the menu bar and its command loop, and the
// program-information box it leaves on the screen as it ends.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/console/boxes.h"

namespace veldrake {

inline constexpr char kProgramName[] = "VELDRAKE";
inline constexpr char kVersion[] = "Version 1.21";

struct EditorState {
  // The directory of the running program, with its trailing backslash.
  std::string ProgramDirectory;
  // The screen under the documentation while it is shown.
  kx::SavedScreen DocumentScreen;
};
EditorState& Editor();

// Run by pc::RunProgram; the exit code.
int VeldrakeMain();

}  // namespace veldrake
