// Which topics of a help file hold a term: the scan behind the help search.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/text_file.h"

namespace kx {

// The names of the topics of an open help file (read from its position to its end) that hold
// `term` (already in upper case), in file order: header lines, keyword lines without their
// prefix and every other line of a topic are searched, letters a-z compared in upper case;
// the rest of a topic is skipped once it has matched. An empty term finds nothing.
std::vector<std::string> TopicsHolding(dos::TextFile& file, const std::string& term);

}  // namespace kx
