/*
 * Finds the program's data by testing for the help file, first beside the program and then in the
 * installed data directory. FindDataFile tries the current directory before the one DataDirectory
 * picks, and FindHelpFilesFrom wraps the toolbox's help hook so that help requests take the same
 * path. PickerStartDirectory uses the same test to choose where to start.
 */
#include "veldrake/program_layout.h"

#include <cstdint>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_path.h"
#include "toolbox/input/help_hook.h"

namespace veldrake {
namespace {

bool IsFile(const std::string& path) {
  uint8_t attr = 0;
  return dos::GetAttr(path, attr) == 0 && (attr & dos::Directory) == 0;
}

std::string WithBackslash(std::string directory) {
  // An empty path stays empty: a lone backslash would mean the root directory instead.
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  return directory;
}

// "C:\USR\BIN\" -> "C:\USR\SHARE\VELDRAKE\"; empty when the program sits in a root.
std::string InstalledDataDirectory(const std::string& programDirectory) {
  std::string parent = programDirectory;
  // Otherwise the search below would find the trailing backslash itself; "C:\" becomes "C:", which
  // has none left, hence the empty result.
  if (!parent.empty() && parent.back() == '\\') parent.pop_back();
  size_t cut = parent.find_last_of('\\');
  if (cut == std::string::npos) return "";
  return parent.substr(0, cut + 1) + "SHARE\\VELDRAKE\\";
}

// The help hook as the toolbox set it, with the file name looked up first.
struct HelpBesideProgram {
  kx::HelpRequest inner;
  std::string programDirectory;
  void operator()(const std::string& helpFile, const std::string& topic) const {
    if (inner) inner(FindDataFile(helpFile, programDirectory), topic);
  }
};

}  // namespace

void FindHelpFilesFrom(const std::string& programDirectory) {
  kx::HelpRequest& hook = kx::HelpRoute().HelpHook;
  // The old hook is copied into inner before the assignment replaces it; a second call would stack
  // another lookup on the first.
  hook = HelpBesideProgram{hook, programDirectory};
}

bool HoldsProgramData(const std::string& directory) {
  return IsFile(WithBackslash(directory) + kHelpFileName);
}

std::string DataDirectory(const std::string& programDirectory) {
  std::string own = WithBackslash(programDirectory);
  if (HoldsProgramData(own)) return own;
  std::string installed = InstalledDataDirectory(own);
  if (!installed.empty() && HoldsProgramData(installed)) return installed;
  return own;
}

std::string FindDataFile(const std::string& name, const std::string& programDirectory) {
  if (name.find_first_of(":\\/") != std::string::npos) return name;
  if (IsFile(name)) return name;
  std::string beside = DataDirectory(programDirectory) + name;
  if (IsFile(beside)) return beside;
  return name;
}

std::string PickerStartDirectory(const std::string& programDirectory) {
  if (HoldsProgramData(programDirectory)) return WithBackslash(programDirectory);
  std::string current;
  if (dos::GetCurrentDirectory(0, current) == 0) return WithBackslash(current);
  return WithBackslash(programDirectory);
}

}  // namespace veldrake
