// The help as it ships, searched the way a user searches it: F3's form with the term, F10, the
// result list, and the topic chosen from it. What a new user looks for has to be found.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/keyboard_layout.h"
#include "tests/toolbox/help/help_fixture.h"
#include "toolbox/help/help_search.h"

namespace {

using help_test::HelpTest;
namespace scan = pc::scan;

class ShippedHelpSearch : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    Start();
    std::filesystem::copy_file(std::string(SOURCE_DIR) + "/veldrake/data/VELDRAKE.HLP",
                               HostPath("VELDRAKE.HLP"));
  }
  void TypeText(const std::string& text) {
    for (char c : text) Type(c);
  }
};

TEST_F(ShippedHelpSearch, WhatANewUserLooksForIsFound) {
  const struct {
    std::string term;
    std::string listedAs;  // the beginning of the topic's name, typed in the result list
    std::string topic;
    std::vector<std::string> says;  // each on one line of the topic's first screen
  } cases[] = {
      {"saver", "Screen", "Screen Saver",
       {"a little over three minutes", "the next of the saver's three messages",
        "any other key         the screen back"}},
      {"clock", "The", "The Clock", {"top right corner of the menu bar"}},
      {"F10", "Searching", "Searching Help",
       {"F3 in a help window", "press F10 to search", "goes back to the help page without"}},
  };
  for (const auto& c : cases) {
    host.atAction.clear();
    TypeText(c.term);
    Ext(scan::F10);             // the term is searched
    TypeText(c.listedAs);       // the bar to the topic
    Enter();                    // opens it
    Esc();                      // closes it
    Esc();                      // leaves the list
    kx::SearchHelp("VELDRAKE.HLP");
    const help_test::Snapshot& list = At(int(c.term.size()) + 1);
    EXPECT_TRUE(list.Shows("Help Search Results")) << c.term << "\n" << list.Text();
    const help_test::Snapshot& page = At(-2);
    EXPECT_TRUE(page.Shows("\xC4 " + c.topic + " \xC4")) << c.term << "\n" << page.Text();
    for (const std::string& text : c.says) {
      EXPECT_TRUE(page.Shows(text)) << c.term << ": " << text << "\n" << page.Text();
    }
    EXPECT_FALSE(kx::SearchInProgress);
  }
}

}  // namespace
