// Reading help files: topics with header lines, end lines, keyword and see-also lines, hot
// spots and colour codes, found by reading the file from its first line. Nothing here writes
// a help file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/text_file.h"

namespace kx {

constexpr size_t kHelpTopicMax = 255;
constexpr size_t kHotSpotTargetMax = 80;
constexpr char kKeywordPrefix[] = "KEYWORDS:";
constexpr char kSeeAlsoPrefix[] = "SEE ALSO:";
constexpr char kEndMark[] = "*END*";

// The line without its trailing blanks.
std::string TrimTrailingBlanks(const std::string& line);
// A line that, once its trailing blanks are gone, begins and ends with "*".
bool IsTopicHeader(const std::string& line);
// A header that begins with "**" and ends with "**": it also marks the contents topic.
bool IsContentsHeader(const std::string& line);
// The topic a header names: the text between its first and last asterisk, and one more
// asterisk off each end when that text begins and ends with one.
std::string TopicNameOf(std::string_view header);
// Lines whose first characters, letters in upper case, are "*END*", "KEYWORDS:", "SEE ALSO:".
bool IsEndLine(const std::string& line);
bool IsKeywordLine(const std::string& line);
bool IsSeeAlsoLine(const std::string& line);
// The names a see-also line lists: the text after its prefix, blanks at both ends removed,
// split at every "|"; names keep their inner blanks, a trailing "|" adds nothing.
std::vector<std::string> SeeAlsoNames(const std::string& line);

// One hot spot as it stands in a line: "[" visible "^" target "]", 0-based positions.
struct HotSpotText {
  size_t open = 0, caret = 0, close = 0;
};
// Whether the line still holds a hot spot by the rule of the first "[", "^" and "]": the "["
// and the "^" past the first character, and the "^" before the "]".
bool NextHotSpot(const std::string& line, HotSpotText& spot);

// Reads on from the file's position (callers rewind first) to the first header that names
// `name`, letters compared in upper case, or any contents header when `name` is "Contents".
// True with the file positioned after that header; false at the end of the file, or where a
// read failed (its DOS error is then in file.error).
bool FindTopic(dos::TextFile& file, const std::string& name);
// The header of topic `name` where it stood when the search found it: true, with the file
// positioned after it, when the line that starts at byte `at` is a header naming it.
bool FindTopicAt(dos::TextFile& file, uint64_t at, const std::string& name);

// The reader goes on from byte `offset` of the file, with nothing of before buffered and no
// error; a seek that fails leaves it ended, with its DOS error.
void ReadFrom(dos::TextFile& file, uint64_t offset);

}  // namespace kx
