// Where VELDRAKE's own files are. In a program directory the help, the documentation and the
// sample definitions sit beside the program, as on a DOS disk. Installed, they sit in
// share\veldrake\ beside the bin\ directory that holds the program, whatever the prefix.
#pragma once

#include <string>

namespace veldrake {

// The help file every screen of the program passes on to F1, and the documentation.
inline constexpr char kHelpFileName[] = "VELDRAKE.HLP";
inline constexpr char kDocumentFileName[] = "VELDRAKE.DOC";

// Whether `directory` (a DOS path ending in a backslash) holds the program's data.
bool HoldsProgramData(const std::string& directory);

// The directory that holds the program's data for a program in `programDirectory`: that
// directory itself when it holds the data (or when no data is found anywhere), else the
// installed data directory beside it. DOS path with a trailing backslash.
std::string DataDirectory(const std::string& programDirectory);

// A data file named without a directory: the name itself when the current directory has it,
// else the data directory's copy when there is one; otherwise the bare name again, so that
// whoever reports it missing names the file the user knows.
std::string FindDataFile(const std::string& name, const std::string& programDirectory);

// Where Open starts: the program's directory when it holds the program's data (there the
// sample definitions are); otherwise, installed, the current directory, where New makes its
// files. DOS path with a trailing backslash.
std::string PickerStartDirectory(const std::string& programDirectory);

// Every help request of the program (F1 anywhere, Help Contents) names its file without a
// directory; from now on such a name is looked up with FindDataFile first. Call after the
// toolbox's start-up, which sets the help hook.
void FindHelpFilesFrom(const std::string& programDirectory);

}  // namespace veldrake
