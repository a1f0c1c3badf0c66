// Where the program's own data files (the help file, the documentation) are found: by their
// bare names in the current directory, and when not there in the program's directory, so
// that help works wherever the user starts the program.
#pragma once

#include <string>

namespace veldrake {

// The name to open a data file by: the bare name when the current directory holds it, else
// its path in the program's directory when that holds it, else the bare name again (so that
// a message about a missing file names the file the user knows).
std::string DataFilePath(const std::string& bareName);

// Makes every help request of the toolbox look its file up by DataFilePath.
void FindHelpFilesBesideTheProgram();

}  // namespace veldrake
