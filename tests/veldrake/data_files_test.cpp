// The help file and the documentation as they ship: well formed for their readers, holding
// every topic the program asks for, and copied unchanged into the program directory.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/dos/text_file.h"
#include "tests/support/test_machine.h"
#include "toolbox/help/help_check.h"
#include "toolbox/help/help_file.h"
#include "veldrake/codes_form.h"
#include "veldrake/definition_file.h"

namespace {

const std::string kDataDir = std::string(SOURCE_DIR) + "/veldrake/data";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
    bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    if (!crLf) problems.push_back("line " + std::to_string(lines.size() + 1) + ": not CR LF");
    lines.push_back(text.substr(start, end - start));
    start = end + (crLf ? 2 : 1);
  }
  return lines;
}

}  // namespace

class HelpFileTopics : public ::testing::Test {
 protected:
  void SetUp() override { machine.Start(); }
  // Whether the help viewer's own reader finds `topic`, and the first line of its body.
  bool Finds(const std::string& file, const std::string& topic, std::string& firstLine) {
    dos::TextFile text;
    if (dos::OpenText(dos::HostPathToDos(file), text) != 0) return false;
    bool found = kx::FindTopic(text, topic) && dos::ReadLine(text, firstLine);
    dos::CloseText(text);
    return found;
  }
  testing_support::TestMachine machine;
};

TEST_F(HelpFileTopics, EveryTopicTheProgramAsksForIsThere) {
  const std::string help = kDataDir + "/VELDRAKE.HLP";
  const char* asked[] = {
      // The menu items, Help Contents and the menu bar's own topic.
      "Contents", "New Definition File", "Open Existing File", "Quit", "About",
      "View Documentation",
      // The New form's field.
      "New File Name",
      // The codes form's fields.
      "Printer Name", "Italic On", "Italic Off", "Bold On", "Bold Off", "Underline On",
      "Underline Off", "Reset", "Portrait", "Landscape", "Fixed Space", "Proportional",
      "High ASCII", "CPI 10", "CPI 12", "CPI 15", "PCL Graphics"};
  for (const char* topic : asked) {
    std::string firstLine;
    ASSERT_TRUE(Finds(help, topic, firstLine)) << "no topic \"" << topic << "\"";
    // Each page opens with its own centred heading, not with the text of another topic.
    EXPECT_EQ(firstLine.find('\x8E'), 0u) << topic << ": " << firstLine;
  }
  // The codes form's topics are its labels without the padding and the colon.
  for (int field = 1; field <= veldrake::kFieldCount; ++field) {
    std::string label = veldrake::CodesFormLabel(field), firstLine;
    label = label.substr(0, label.find_last_not_of(" :") + 1);
    EXPECT_TRUE(Finds(help, label, firstLine)) << label;
  }
  EXPECT_EQ(kx::CheckHelpText(Read(help)).size(), 0u);
}

TEST_F(HelpFileTopics, DocumentationAnswersTheViewersF1) {
  // F1 in the viewer opens the documentation itself as a help file at this topic.
  std::string firstLine;
  ASSERT_TRUE(Finds(kDataDir + "/VELDRAKE.DOC", "View Documentation", firstLine));
  EXPECT_NE(firstLine.find("documentation viewer"), std::string::npos) << firstLine;
}

TEST(DataFiles, DocumentationFitsTheViewer) {
  std::string text = Read(kDataDir + "/VELDRAKE.DOC");
  Problems problems;
  std::vector<std::string> lines = CrLfLines(text, problems);
  EXPECT_EQ(problems, Problems{});
  ASSERT_GT(lines.size(), 100u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_LE(line.size(), 78u) << "line " << i + 1;
    for (char c : line) {
      auto byte = uint8_t(c);
      // Tabs would show as glyphs; the one upper-half byte is the cut-code mark.
      EXPECT_TRUE((byte >= 32 && byte <= 126) || byte == 175) << "line " << i + 1;
    }
  }
}

TEST(DataFiles, ProgramDirectoryHoldsTheCurrentCopies) {
  for (const char* name : {"VELDRAKE.HLP", "VELDRAKE.DOC"}) {
    EXPECT_EQ(Read(std::string(PROGRAM_DIR) + "/" + name), Read(kDataDir + "/" + name)) << name;
  }
}
