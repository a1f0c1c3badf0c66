// Checks a help file for the faults its readers pass over in silence: topics that run on for
// want of an end line, hot spots and see-also names that lead nowhere, headers that a leading
// blank turns into text, hot spots that are never recognised, lines longer than the readers
// keep, topic names longer than the search's list shows, and line feeds that are not line
// ends.
#pragma once

#include <string>
#include <vector>

namespace kx {

struct HelpProblem {
  int line = 0;  // as an editor counts lines: CR LF, CR and a lone LF each end one
  std::string message;
};

// The problems of a help file's bytes, in line order.
std::vector<HelpProblem> CheckHelpText(const std::string& bytes);

}  // namespace kx
