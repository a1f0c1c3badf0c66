// The help file and the documentation as they ship: well formed for their readers, holding
// every topic the program asks for, and copied unchanged into the program directory.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kDataDir = std::string(SOURCE_DIR) + "/veldrake/data";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  }
  return text;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Trim(std::string text) {
  text = TrimRight(text);
  size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? "" : text.substr(start);
}

using Problems = std::vector<std::string>;

// Splits at CR LF, noting any other line end; the number of each line is its index + 1.
std::vector<std::string> CrLfLines(const std::string& text, Problems& problems) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      problems.push_back("the last line has no line end");
      lines.push_back(text.substr(start));
      break;
    }
    if (!(text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')) {
      problems.push_back("line " + std::to_string(lines.size() + 1) + ": not a CR LF line end");
    }
    lines.push_back(text.substr(start, end - start));
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

bool IsHeader(const std::string& line) {
  std::string t = TrimRight(line);
  return t.size() >= 1 && t.front() == '*' && t.back() == '*';
}

std::string TopicName(const std::string& line) {
  std::string t = TrimRight(line);
  std::string name = t.size() >= 2 ? t.substr(1, t.size() - 2) : "";
  if (name.size() >= 2 && name.front() == '*' && name.back() == '*') {
    name = name.substr(1, name.size() - 2);
  }
  return name;
}

bool IsEnd(const std::string& line) { return line.compare(0, 5, "*END*") == 0; }

struct HelpFile {
  std::set<std::string> topics;  // upper case
  bool contentsHeader = false;
  Problems problems;  // what the readers would stumble on, with line numbers
};

// Reads the help file the way its readers do.
HelpFile CheckHelpFile(const std::string& text) {
  HelpFile help;
  std::vector<std::string> lines = CrLfLines(text, help.problems);
  auto problem = [&help](size_t line, const std::string& what) {
    help.problems.push_back("line " + std::to_string(line) + ": " + what);
  };
  std::vector<std::pair<size_t, std::string>> targets;
  bool inTopic = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() > 255) problem(i + 1, "longer than 255 characters");
    if (line.find('\x1A') != std::string::npos) problem(i + 1, "Ctrl-Z ends the file there");
    if (IsEnd(line)) {
      if (!inTopic) problem(i + 1, "an end line outside a topic");
      inTopic = false;
      continue;
    }
    if (!inTopic) {
      if (!line.empty() && line.front() == ' ' && IsHeader(Trim(line))) {
        problem(i + 1, "a header with a leading blank is no header");
      }
      if (IsHeader(line)) {
        inTopic = true;
        help.topics.insert(Upper(TopicName(line)));
        std::string t = TrimRight(line);
        if (t.size() >= 4 && t.compare(0, 2, "**") == 0 && t.compare(t.size() - 2, 2, "**") == 0) {
          help.contentsHeader = true;
        }
      }
      continue;
    }
    if (IsHeader(line)) problem(i + 1, "a header inside a topic (an end line missing?)");
    if (line.compare(0, 9, "SEE ALSO:") == 0) {
      std::string list = Trim(line.substr(9));
      for (size_t from = 0; from <= list.size();) {
        size_t bar = list.find('|', from);
        std::string name = list.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        if (!name.empty() || bar != std::string::npos) targets.push_back({i + 1, name});
        if (bar == std::string::npos) break;
        from = bar + 1;
      }
      continue;
    }
    if (line.compare(0, 9, "KEYWORDS:") == 0) continue;
    // Hot spots, recognised as the page builder does: first "[", "^" and "]" still in the line.
    std::string rest = line;
    for (;;) {
      size_t open = rest.find('['), caret = rest.find('^'), close = rest.find(']');
      if (open == std::string::npos || caret == std::string::npos || close == std::string::npos ||
          caret > close) {
        // A stray "]" or "^" is harmless text unless a hot spot was meant after it.
        size_t meant = rest.find('^', rest.find('['));
        if (rest.find('[') != std::string::npos && meant != std::string::npos &&
            rest.find(']', meant) != std::string::npos) {
          problem(i + 1, "a \"^\" or \"]\" ahead of a hot spot hides it");
        }
        break;
      }
      if (open > caret || close < open) problem(i + 1, "a \"^\" or \"]\" ahead of a hot spot hides it");
      targets.push_back({i + 1, rest.substr(caret + 1, close - caret - 1)});
      rest = rest.substr(close + 1);
    }
  }
  if (inTopic) help.problems.push_back("the last topic has no end line");
  for (const auto& [line, name] : targets) {
    if (!help.topics.count(Upper(name))) problem(line, "\"" + name + "\" names no topic");
  }
  return help;
}

}  // namespace

TEST(DataFiles, HelpFileHoldsEveryTopicTheProgramAsksFor) {
  HelpFile help = CheckHelpFile(Read(kDataDir + "/VELDRAKE.HLP"));
  EXPECT_EQ(help.problems, Problems{});
  EXPECT_TRUE(help.contentsHeader) << "Contents is found through a **...** header";
  const char* asked[] = {
      // The menu items, and the menu bar's own topic.
      "Contents", "New Definition File", "Open Existing File", "Quit", "About",
      "View Documentation",
      // The New form's field.
      "New File Name",
      // The codes form's fields.
      "Printer Name", "Italic On", "Italic Off", "Bold On", "Bold Off", "Underline On",
      "Underline Off", "Reset", "Portrait", "Landscape", "Fixed Space", "Proportional",
      "High ASCII", "CPI 10", "CPI 12", "CPI 15", "PCL Graphics"};
  for (const char* topic : asked) {
    EXPECT_TRUE(help.topics.count(Upper(topic))) << "no topic \"" << topic << "\"";
  }
}

TEST(DataFiles, CheckOfTheHelpFileCatchesBrokenFiles) {
  const char* broken[] = {
      "*A*\r\ntext\r\n",                          // no end line
      "*A*\r\n[x^B]\r\n*END*\r\n",                // hot spot to no topic
      "*A*\r\nSEE ALSO: A|Nope\r\n*END*\r\n",     // see-also to no topic
      "*A*\r\nline\n*END*\r\n",                   // lone LF
      "*A*\r\nsee [note] and [x^A]\r\n*END*\r\n",  // "]" ahead of a hot spot
      "*A*\r\n*B*\r\n*END*\r\n",                  // a header where the end line should be
      " *A*\r\ntext\r\n*END*\r\n",                // a header with a leading blank
  };
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(CheckHelpFile(text).problems.empty()) << "not caught: " << text;
  }
  // A bracketed remark after the hot spots is plain text.
  EXPECT_EQ(CheckHelpFile("**Contents**\r\n[x^A] and [note]\r\n*END*\r\nnote\r\n*A*\r\n"
                          "SEE ALSO: Contents\r\n*END*\r\n")
                .problems,
            Problems{});
}

TEST(DataFiles, DocumentationFitsTheViewerAndAnswersItsF1) {
  std::string text = Read(kDataDir + "/VELDRAKE.DOC");
  Problems problems;
  std::vector<std::string> lines = CrLfLines(text, problems);
  EXPECT_EQ(problems, Problems{});
  ASSERT_GT(lines.size(), 100u);
  bool viewerTopic = false, endAfterIt = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_LE(line.size(), 78u) << "line " << i + 1;
    for (char c : line) {
      auto byte = uint8_t(c);
      // Tabs would show as glyphs; the one upper-half byte is the cut-code mark.
      EXPECT_TRUE((byte >= 32 && byte <= 126) || byte == 175) << "line " << i + 1;
    }
    if (TrimRight(line) == "*View Documentation*") viewerTopic = true;
    if (viewerTopic && IsEnd(line)) endAfterIt = true;
  }
  // F1 in the viewer opens this file as a help file at the topic View Documentation.
  EXPECT_TRUE(viewerTopic && endAfterIt);
}

TEST(DataFiles, ProgramDirectoryHoldsTheCurrentCopies) {
  for (const char* name : {"VELDRAKE.HLP", "VELDRAKE.DOC"}) {
    EXPECT_EQ(Read(std::string(PROGRAM_DIR) + "/" + name), Read(kDataDir + "/" + name)) << name;
  }
}
