// Which topics of a help file hold a term: the scan behind the help search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/text_file.h"

namespace kx {

// The search reads the file this many bytes at a time.
constexpr size_t kSearchBlockBytes = 128 * 1024;

// A topic that holds the term: its name, and where its header line starts in the file, so
// that it can be opened even where another topic has the same name.
struct FoundTopic {
  std::string name;
  uint64_t headerAt = 0;
  bool operator==(const FoundTopic&) const = default;
};

// The topics of an open help file, read from its first line to its end, that hold `term`
// (already in upper case), in file order: header lines, keyword lines without their prefix
// and every other line of a topic are searched, letters a-z compared in upper case; the rest
// of a topic is skipped once it has matched. An empty term finds nothing. A read that fails
// ends the scan there, with its DOS error in file.error.
std::vector<FoundTopic> TopicsHolding(dos::TextFile& file, const std::string& term);

}  // namespace kx
