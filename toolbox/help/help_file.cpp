/*
 * Recognises the kinds of line in a help file and moves a text file's reading position to a wanted
 * topic. The header tests work on views of the caller's line, and TopicNameOf copies the name out.
 * FindTopic reads forward comparing headers, while FindTopicAt jumps through ReadFrom to a given
 * byte and checks the header there. "*END*" passes the header test too, so callers that must tell
 * them apart also ask IsEndLine.
 */
#include "toolbox/help/help_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_error.h"
#include "toolbox/console/strings.h"

namespace kx {

namespace {

// The first characters of the line, letters a-z in upper case, equal `prefix`.
bool StartsWithUpper(const std::string& line, const char* prefix) {
  // `prefix` must already be in upper case, since only the line is converted.
  const size_t n = std::strlen(prefix);
  return line.size() >= n && UpperCase(line.substr(0, n)) == prefix;
}

// The marks are a character or two: compared one at a time.
bool BeginsAndEndsWith(std::string_view text, std::string_view mark) {
  // The two ends may overlap: a lone "*" begins and ends with "*", and "***" does so with "**".
  const size_t n = mark.size();
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (text[i] != mark[i] || text[text.size() - n + i] != mark[i]) return false;
  return true;
}

std::string_view WithoutTrailingBlanks(std::string_view line) {
  return line.substr(0, line.find_last_not_of(' ') + 1);  // npos + 1: all blanks go
}

// The text without its first and last character.
std::string_view Inner(std::string_view text) {
  return text.size() > 2 ? text.substr(1, text.size() - 2) : std::string_view();
}

// The result points into `header` and is valid only as long as its characters. "**Contents**"
// becomes "*Contents*", then "Contents"; "*Setup*" needs just the first step.
std::string_view NameOf(std::string_view header) {
  std::string_view name = Inner(WithoutTrailingBlanks(header));
  if (BeginsAndEndsWith(name, "*")) name = Inner(name);
  return name;
}

// `text` with its letters a-z in upper case is `upper`.
bool EqualInUpperCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != upper[i]) return false;
  }
  return true;
}

}  // namespace

std::string TrimTrailingBlanks(const std::string& line) {
  return std::string(WithoutTrailingBlanks(line));
}

bool IsTopicHeader(const std::string& line) {
  return BeginsAndEndsWith(WithoutTrailingBlanks(line), "*");
}

bool IsContentsHeader(const std::string& line) {
  return BeginsAndEndsWith(WithoutTrailingBlanks(line), "**");
}

std::string TopicNameOf(std::string_view header) { return std::string(NameOf(header)); }

bool IsEndLine(const std::string& line) { return StartsWithUpper(line, kEndMark); }
bool IsKeywordLine(const std::string& line) { return StartsWithUpper(line, kKeywordPrefix); }
bool IsSeeAlsoLine(const std::string& line) { return StartsWithUpper(line, kSeeAlsoPrefix); }

std::vector<std::string> SeeAlsoNames(const std::string& line) {
  std::vector<std::string> names;
  const size_t prefix = std::strlen(kSeeAlsoPrefix);
  std::string rest = TrimSpaces(line.size() > prefix ? line.substr(prefix) : std::string());
  size_t from = 0;
  // "Setup|Print|" gives two names, because `from` reaches the end after the last bar; "A||B"
  // gives an empty name in the middle.
  while (from < rest.size()) {
    const size_t bar = rest.find('|', from);
    if (bar == std::string::npos) {
      names.push_back(rest.substr(from));
      break;
    }
    names.push_back(rest.substr(from, bar - from));
    from = bar + 1;
  }
  return names;
}

bool NextHotSpot(const std::string& line, HotSpotText& spot) {
  // Three independent searches: the "[" need not precede the "^". On false, `spot` may hold npos.
  spot.open = line.find('[');
  spot.caret = line.find('^');
  spot.close = line.find(']');
  return spot.open != std::string::npos && spot.open > 0 && spot.caret != std::string::npos &&
         spot.caret > 0 && spot.close != std::string::npos && spot.caret < spot.close;
}

bool FindTopic(dos::TextFile& file, const std::string& name) {
  const std::string sought = UpperCase(name);
  const bool contents = sought == "CONTENTS";
  std::string line;
  // Every header begins with "*": the lines between are passed over, not read one by one.
  while (dos::SkipToLineStarting(file, '*') && dos::ReadLine(file, line)) {
    const std::string_view header = WithoutTrailingBlanks(line);
    // Ordinary text such as "* note" can start with an asterisk too.
    if (!BeginsAndEndsWith(header, "*")) continue;
    if (EqualInUpperCase(NameOf(header), sought)) return true;
    if (contents && BeginsAndEndsWith(header, "**")) return true;
  }
  return false;
}

bool FindTopicAt(dos::TextFile& file, uint64_t at, const std::string& name) {
  ReadFrom(file, at);
  std::string line;
  // Unlike FindTopic, this compares the name with its exact case.
  return dos::ReadLine(file, line) && IsTopicHeader(line) && TopicNameOf(line) == name;
}

void ReadFrom(dos::TextFile& file, uint64_t offset) {
  if (file.fd < 0) return;
  // Buffered bytes belong to the old position and must go. A successful seek also clears an
  // earlier end of file.
  file.pos = file.len = 0;
  file.error = lseek(file.fd, off_t(offset), SEEK_SET) < 0 ? dos::ErrorFromErrno(errno) : dos::Ok;
  file.ended = file.error != dos::Ok;
}

}  // namespace kx
