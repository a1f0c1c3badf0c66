// The help search: a word or phrase looked for in every topic of a help file, the topics that
// hold it offered in a list, and the chosen one shown by the help viewer, nested.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/text_file.h"

namespace kx {

// Set while a search runs: the help windows it opens offer no search of their own.
extern bool SearchInProgress;

// The names of the topics of an open help file (read from its position to its end) that hold
// `term` (already in upper case), in file order: header lines, keyword lines without their
// prefix and every other line of a topic are searched, letters a-z compared in upper case;
// the rest of a topic is skipped once it has matched. An empty term finds nothing.
std::vector<std::string> TopicsHolding(dos::TextFile& file, const std::string& term);

// Asks for a term, searches `fileName` and lets the user open the topics found.
void SearchHelp(const std::string& fileName);

}  // namespace kx
