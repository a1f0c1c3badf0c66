#include "toolbox/help/help_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/dos/dos.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/forms/forms.h"
#include "toolbox/help/help_file.h"
#include "toolbox/help/help_viewer.h"

namespace kx {

bool SearchInProgress = false;

namespace {

const std::string kBreak(1, kLineBreak);

constexpr std::array<char, 256> MakeUpperTable() {
  std::array<char, 256> table{};
  for (int c = 0; c < 256; ++c) table[size_t(c)] = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return table;
}
constexpr std::array<char, 256> kUpper = MakeUpperTable();

// The line in upper case (letters a-z only) into `out`, without trailing blanks.
void UpperTrimmed(const std::string& line, std::string& out) {
  size_t n = line.size();
  while (n > 0 && line[n - 1] == ' ') --n;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = kUpper[uint8_t(line[i])];
}

bool StarAtBothEnds(std::string_view s) { return !s.empty() && s.front() == '*' && s.back() == '*'; }

// The text between the first and the last character.
std::string_view Inner(std::string_view s) {
  return s.size() > 2 ? s.substr(1, s.size() - 2) : std::string_view();
}

void SorryBox(const std::string& text) {
  ShowPopup(10, 5, ErrorBox.fg, ErrorBox.bg, " Sorry ", kBreak + text + kBreak, " Press Any Key ",
            kSingleFrame, 1, true);
}

std::string Thousands(int32_t value) {
  std::string digits = LongToText(value), grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace

std::vector<std::string> TopicsHolding(dos::TextFile& file, const std::string& term) {
  std::vector<std::string> found;
  std::string line, upper, topicName;
  const std::string_view keywords = kKeywordPrefix;
  while (dos::ReadLine(file, line)) {
    UpperTrimmed(line, upper);
    std::string_view text = upper;
    if (StarAtBothEnds(text)) {
      if (text != kEndMark) {
        // The name as written: the letters keep their case.
        std::string_view name = Inner(std::string_view(line).substr(0, upper.size()));
        if (StarAtBothEnds(name)) name = Inner(name);
        topicName.assign(name);
      } else {
        topicName.clear();
      }
    }
    if (topicName.empty()) continue;
    if (text.substr(0, keywords.size()) == keywords) text.remove_prefix(keywords.size());
    if (text.find(term) == std::string_view::npos) continue;
    found.push_back(topicName);
    // The rest of the topic need not be read.
    while (dos::ReadLine(file, line) && !IsEndLine(line)) {
    }
    topicName.clear();
  }
  return found;
}

void SearchHelp(const std::string& fileName) {
  if (SearchInProgress) {
    SorryBox(" You are currently performing a search! ");
    return;
  }
  SearchInProgress = true;
  OpenForm(2, 3, 78, 8, "Search The Help", "Enter search term and ", kSingleFrame, SearchBox.fg,
           SearchBox.bg, 15, 0, "");
  AddFormField("Enter search keyword or phrase ", "", 2, 2, 2, 3, 73, char(176),
               " Enter the term you wish to search for", "A", true, "");
  if (!RunForm(false)) {
    SearchInProgress = false;
    return;
  }
  if (fileName.empty()) {
    SorryBox(" INTERNAL ERROR: FileName is not set! ");
    SearchInProgress = false;
    return;
  }
  SavedScreen screen;
  SaveScreen(screen);
  DrawTextBox(5, 5, SearchBox.fg, SearchBox.bg, "Searching Help File",
              kBreak + "      Searching...     " + kBreak, "Please Wait", kSingleFrame, 1);
  const std::string term = UpperCase(GetFieldText(1));
  dos::TextFile file;
  if (dos::OpenText(fileName, file) != dos::Ok) {
    ShowPopup(5, 5, ErrorBox.fg, ErrorBox.bg, "Error!",
              kBreak + " Unable to open the help file! " + kBreak, "Press Any Key", kSingleFrame,
              1, true);
    RestoreScreen(screen);
    SearchInProgress = false;
    return;
  }
  const std::vector<std::string> found = TopicsHolding(file, term);
  dos::CloseText(file);
  RedrawSavedScreen(screen);
  const int32_t matchCount = int32_t(std::min<size_t>(found.size(), INT32_MAX));
  if (matchCount > 0) {
    size_t maxName = 0;
    for (const std::string& name : found) maxName = std::max(maxName, name.size());
    DrawTitledFrame(2, 4, 78, 22, SearchBox.fg, SearchBox.bg, "Help Search Results",
                    "Make a Selection or Press Escape to Abort", kSingleFrame, 1);
    WriteCentred(6, SearchBox.fg, SearchBox.bg,
                 matchCount == 1
                     ? std::string("Please select the help topic (1 match) or press escape")
                     : "Please select a help topic (" + Thousands(matchCount) +
                           " matches) or press escape");
  } else {
    ShowPopup(5, 5, ErrorBox.fg, ErrorBox.bg, "Search Results",
              kBreak + " No matches found! " + kBreak, "Press Any Key", kSingleFrame, 1, true);
  }
  RestoreScreen(screen);
  SearchInProgress = false;
}

}  // namespace kx
