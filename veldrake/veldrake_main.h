// VELDRAKE's main body: start-up, the title box, the menu bar and its command loop, and the
// program-information box it leaves on the screen as it ends.
#pragma once

#include <cstdint>
#include <string>

namespace veldrake {

inline constexpr char kProgramName[] = "VELDRAKE";
inline constexpr char kVersion[] = "Version 1.21";

// The directory of the running program, with its trailing backslash.
extern std::string ProgramDirectory;

// Run by pc::RunProgram; the exit code.
int VeldrakeMain();

}  // namespace veldrake
