/*
 * Turns the bytes of a help file into a list of problems, using the same line tests and hot spot
 * rule as the code that loads the help pages. SplitLines first cuts the bytes into lines that
 * remember their editor line numbers. Checker then goes over them twice: its constructor gathers
 * the topic names, so that a link may point to a topic further down, and Run walks the lines while
 * tracking whether a topic is open.
 */
#include "toolbox/help/help_check.h"

#include <algorithm>
#include <set>

#include "toolbox/console/message_box.h"
#include "toolbox/help/help_file.h"
#include "toolbox/help/help_search.h"
#include "toolbox/console/strings.h"

namespace kx {

namespace {

// One line as the readers see it: up to a CR, with a lone LF as a character of the line.
struct FileLine {
  std::string text;  // the first 255 characters
  size_t length = 0;
  int editorLine = 0;  // where the line begins
  std::vector<int> loneFeeds;  // editor lines that a lone LF ends
};

std::vector<FileLine> SplitLines(const std::string& bytes) {
  std::vector<FileLine> lines;
  const size_t end = std::min(bytes.find('\x1A'), bytes.size());
  int editorLine = 1;
  size_t i = 0;
  while (i < end) {
    FileLine line;
    line.editorLine = editorLine;
    while (i < end && bytes[i] != '\r') {
      if (bytes[i] == '\n') line.loneFeeds.push_back(editorLine++);
      // The text stops growing at the limit while length goes on counting, so Run can report the
      // true size.
      if (line.text.size() < kHelpTopicMax) line.text += bytes[i];
      ++line.length;
      ++i;
    }
    if (i < end) {  // the CR, and an LF right after it
      ++i;
      if (i < end && bytes[i] == '\n') ++i;
    }
    ++editorLine;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Keeps a reference to the lines, so the vector must outlive the checker and stay unchanged.
class Checker {
 public:
  explicit Checker(const std::vector<FileLine>& lines) : lines_(lines) {
    for (const FileLine& line : lines_) {
      if (!IsTopicHeader(line.text)) continue;
      names_.insert(UpperCase(TopicNameOf(line.text)));
      if (IsContentsHeader(line.text)) contentsHeader_ = true;
    }
  }

  std::vector<HelpProblem> Run() {
    bool inside = false;
    const FileLine* header = nullptr;
    for (const FileLine& line : lines_) {
      for (int feed : line.loneFeeds)
        Report(feed, "a lone LF is not a line end: the line runs on (end lines with CR LF)");
      if (line.length > kHelpTopicMax)
        Report(line.editorLine, "line of " + std::to_string(line.length) +
                                    " characters: only the first 255 are read");
      // IsTopicHeader drops trailing blanks but not leading ones, so the constructor has not
      // recorded this name either.
      if (!line.text.empty() && line.text.front() == ' ' &&
          IsTopicHeader(TrimSpaces(line.text)) && !IsEndLine(TrimSpaces(line.text)))
        Report(line.editorLine, "header begins with a blank: it is read as text");
      // Tested before headers because "*END*" also begins and ends with an asterisk. Outside a
      // topic an end line matches no branch.
      if (inside && IsEndLine(line.text)) {
        inside = false;
      } else if (IsTopicHeader(line.text) && !IsEndLine(line.text)) {
        if (inside) NoEndLine(*header);
        inside = true;
        header = &line;
        const size_t name = TopicNameOf(line.text).size();
        if (name > kSearchListNameMax)
          Report(line.editorLine, "topic name of " + std::to_string(name) +
                                      " characters: the search's list shows only the first " +
                                      std::to_string(kSearchListNameMax));
      } else if (inside && IsSeeAlsoLine(line.text)) {
        for (const std::string& name : SeeAlsoNames(line.text))
          if (!NamesTopic(name))
            Report(line.editorLine, "see-also name " + Quoted(name) + " names no topic");
      } else if (inside && !IsKeywordLine(line.text)) {
        CheckHotSpots(line);
      }
    }
    if (inside) NoEndLine(*header);
    // A missing end line is noticed late but carries its header's line number, so problems arise
    // out of order. The stable sort keeps those of one line as found.
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const HelpProblem& a, const HelpProblem& b) { return a.line < b.line; });
    return problems_;
  }

 private:
  void Report(int line, std::string message) { problems_.push_back({line, std::move(message)}); }

  void NoEndLine(const FileLine& header) {
    Report(header.editorLine, "topic " + Quoted(TopicNameOf(header.text)) +
                                  " has no end line: it runs on into what follows");
  }

  // Follows FindTopic: case is ignored, and "Contents" is also met by any header in double
  // asterisks.
  bool NamesTopic(const std::string& name) const {
    const std::string upper = UpperCase(name);
    return names_.count(upper) > 0 || (upper == "CONTENTS" && contentsHeader_);
  }

  // The hot spots of each page line the file line gives, recognised as the viewer does.
  void CheckHotSpots(const FileLine& line) {
    size_t from = 0;
    const std::string& text = line.text;
    while (from <= text.size()) {
      size_t next = text.find(kLineBreak, from);
      if (next == std::string::npos) next = text.size();
      // NextHotSpot rejects a "[" in first position; the blank in front lets a spot at the line's
      // start count.
      std::string work = " " + text.substr(from, next - from) + " ";
      HotSpotText spot;
      while (NextHotSpot(work, spot)) {
        const std::string target = work.substr(spot.caret + 1, spot.close - spot.caret - 1);
        // The page keeps this much of a target, so the shortened name is what must match.
        const std::string stored = target.substr(0, kHotSpotTargetMax);
        if (!NamesTopic(stored))
          Report(line.editorLine, "hot spot to " + Quoted(stored) + " names no topic");
        // Removing the spot exposes the next one. In " [Go^Setup] " the "[" goes, then seven
        // characters from the "^", leaving " Go ".
        work.erase(spot.open, 1);
        work.erase(work.find('^'), target.size() + 2);
      }
      // In "a] [b^c]" the first "]" comes before the "^", so NextHotSpot fails although a complete
      // spot follows.
      if (HoldsHotSpotPattern(work))
        Report(line.editorLine,
               "hot spot not recognised: a \"^\" or \"]\" stands before its \"[\" on the line");
      from = next + 1;
    }
  }

  // "[" text "^" text "]" somewhere in the rest of the line.
  static bool HoldsHotSpotPattern(const std::string& work) {
    for (size_t open = work.find('['); open != std::string::npos;
         open = work.find('[', open + 1)) {
      const size_t close = work.find(']', open);
      const size_t caret = work.find('^', open);
      if (close != std::string::npos && caret != std::string::npos && caret < close &&
          work.find('[', open + 1) > caret)
        return true;
    }
    return false;
  }

  const std::vector<FileLine>& lines_;
  std::set<std::string> names_;
  bool contentsHeader_ = false;
  std::vector<HelpProblem> problems_;
};

}  // namespace

std::vector<HelpProblem> CheckHelpText(const std::string& bytes) {
  const std::vector<FileLine> lines = SplitLines(bytes);
  return Checker(lines).Run();
}

}  // namespace kx
