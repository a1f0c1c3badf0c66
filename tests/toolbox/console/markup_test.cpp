/*
 * Checks colour markup: a five-character group such as "{F14}" is stripped and takes no cells,
 * while shorter or unclosed braces stay ordinary text. The second test applies each code as
 * ScanMarkup reports it, so every shown character is recorded with the colours in force there.
 */
#include "toolbox/console/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kx;

TEST(Markup, BraceGroupsTakeNoCells) {
  struct Case {
    std::string text;
    int cells;
    std::string shown;
  };
  // In "{{F14}}" the outer braces are plain text, so two cells remain.
  const std::vector<Case> cases = {
      {"{F14}UP{N00}", 2, "UP"}, {"{F14}{B01}{N00}", 0, ""}, {"{a}", 3, "{a}"},
      {"A{x12}B", 2, "AB"},      {"", 0, ""},                {"{F1", 3, "{F1"},
      {"ab{", 3, "ab{"},         {"{{F14}}", 2, "{}"},       {"{f14}low", 3, "low"},
      {"{F14", 4, "{F14"},       {"x{F14}", 1, "x"},         {"{F14}x", 1, "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VisibleLength(c.text), c.cells) << c.text;
    EXPECT_EQ(StripColourCodes(c.text), c.shown) << c.text;
  }
}

TEST(Markup, CodesChangeTheColoursAndNGoesBackToTheBase) {
  const int baseFg = 15, baseBg = 1;
  int fg = baseFg, bg = baseBg;
  std::vector<std::string> seen;  // each shown character with its colours
  ScanMarkup(
      "a{F14}b{b04}c{FXY}d{n??}e{Q12}f",
      [&](size_t at, char ch) {
        // The position is an index into the raw string: b follows a and a five-character code,
        // hence 6.
        seen.push_back(std::string(1, ch) + std::to_string(at) + ":" + std::to_string(fg) + "/" +
                       std::to_string(bg));
      },
      [&](const ColourCode& code) { ApplyColourCode(code, baseFg, baseBg, fg, bg); });
  // "{FXY}" has no digits and changes nothing; "{Q12}" is no colour but takes no cell.
  EXPECT_EQ(seen, (std::vector<std::string>{"a0:15/1", "b6:14/1", "c12:14/4", "d18:14/4",
                                            "e24:15/1", "f30:15/1"}));
}

}  // namespace
