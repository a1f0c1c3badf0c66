/*
 * Finds data files by testing the current directory first and the program's directory second, and
 * wraps the toolbox's help hook so that help files are looked up the same way.
 */
#include "veldrake/data_files.h"

#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "toolbox/input/help_hook.h"

namespace veldrake {

namespace {

bool Present(const std::string& path) {
  uint8_t attr = 0;
  return dos::GetAttr(path, attr) == dos::Ok;
}

// The directory of the running program, with its trailing backslash, or "".
std::string ProgramDirectoryPath() {
  // For C:\APP\PROG.EXE this leaves C:\APP\, ready for a name to be added.
  std::string path = pc::TheMachine().ParamStr(0);
  while (!path.empty() && path.back() != '\\') path.pop_back();
  return path;
}

}  // namespace

std::string DataFilePath(const std::string& bareName) {
  if (bareName.empty() || Present(bareName)) return bareName;
  const std::string directory = ProgramDirectoryPath();
  if (!directory.empty() && Present(directory + bareName)) return directory + bareName;
  return bareName;
}

void FindHelpFilesBesideTheProgram() {
  // Needs a help hook already set, and does nothing without one. The copy is what the new hook
  // calls; calling HelpHook there would call itself.
  auto show = kx::HelpHook;
  if (!show) return;
  kx::HelpHook = [show](const std::string& helpFile, const std::string& topic) {
    show(DataFilePath(helpFile), topic);
  };
}

}  // namespace veldrake
