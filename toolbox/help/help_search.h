// The help search: a word or phrase looked for in every topic of a help file, the topics that
// hold it offered in a list, and the chosen one shown by the help viewer, nested.
#pragma once

#include <cstddef>
#include <string>

namespace kx {

// The longest topic name the result list shows whole: its frame takes two of the screen's
// 80 columns. A longer name is shown cut there (and still opens its topic).
constexpr size_t kSearchListNameMax = 78;

// Set while a search runs: the help windows it opens offer no search of their own.
extern bool SearchInProgress;

// Asks for a term, searches `fileName` and lets the user open the topics found.
void SearchHelp(const std::string& fileName);

}  // namespace kx
