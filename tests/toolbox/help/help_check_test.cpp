/*
 * Checks the help text checker on two levels. The HelpCheck tests pass bytes straight to the
 * library and compare the complete list of problems, so a missing, extra or misplaced report
 * fails. The CheckCommand tests write files, run the built command through a pipe and compare its
 * exit code and printed text. Both levels use the same faultless sample, which comes close to
 * several faults without having one.
 */
#include "toolbox/help/help_check.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "tests/toolbox/help/help_fixture.h"

namespace {

using help_test::DosText;
using help_test::HelpTest;
using Problems = std::vector<std::pair<int, std::string>>;

// Turns the reports into pairs, which can be compared as a whole list and are printed readably by
// the test library when they differ.
Problems Check(const std::string& bytes) {
  Problems found;
  for (const auto& p : kx::CheckHelpText(bytes)) found.emplace_back(p.line, p.message);
  return found;
}

// Near misses that must stay unreported: a hot spot before the first topic or in a keyword line, a
// name in other letter case, a bracketed remark after a hot spot on the same line, and text
// following *END*.
const std::vector<std::string> kGoodFile = {
    "A comment before the first topic [with^Nothing] in it.",
    "**Contents**",
    "\x8E{F15}Help Contents{N00}",
    "[Opening a file^Opening Files]   [Saving^saving files]\x8D[Index^Contents]",
    "KEYWORDS: index [not^a hot spot]",
    "*END*",
    "*Opening Files*",
    "Choose Open.  A [hot spot^Contents] before a remark [in brackets] is fine.",
    "SEE ALSO: Saving Files|Contents",
    "*END* of Opening Files",
    "*Saving Files*",
    "Press F10.",
    "SEE ALSO: Opening Files",
    "*END*",
};

TEST(HelpCheck, AGoodFileIsClean) {
  EXPECT_EQ(Check(DosText(kGoodFile)), Problems{});
  EXPECT_EQ(Check(""), Problems{});
  // CR alone ends lines too, and nothing after a Ctrl-Z is read.
  std::string crOnly;
  for (const auto& line : kGoodFile) crOnly += line + "\r";
  // The text behind the Ctrl-Z has a topic without an end line and a hot spot to no topic, so
  // reading on would give reports.
  EXPECT_EQ(Check(crOnly + "\x1A*Broken*\n[x^y]"), Problems{});
}

TEST(HelpCheck, EachFaultIsReportedOnItsLine) {
  const std::string text = DosText({
      "**Contents**",                                   // 1
      "[Go^Nowhere] and [Back^contents]",               // 2
      "see [note] and [help^Contents]",                 // 3
      "*END*",                                          // 4
      " *Indented*",                                    // 5
      "*Runs On*",                                      // 6
      "text " + std::string(300, 'x'),                  // 7
      "*Closed*",                                       // 8
      "SEE ALSO: Contents|Missing| Runs On",            // 9
      "[" + std::string(90, 'T') + "^" + std::string(90, 'T') + "]",  // 10
      "*END*",                                          // 11
      "*" + std::string(90, 'T') + "*",                 // 12
      "*END*",                                          // 13
      "*Last*",                                         // 14
      "no end line follows",                            // 15
  });
  EXPECT_EQ(Check(text),
            (Problems{
                {2, "hot spot to \"Nowhere\" names no topic"},
                {3, "hot spot not recognised: a \"^\" or \"]\" stands before its \"[\" on the line"},
                {5, "header begins with a blank: it is read as text"},
                {6, "topic \"Runs On\" has no end line: it runs on into what follows"},
                {7, "line of 305 characters: only the first 255 are read"},
                {9, "see-also name \"Missing\" names no topic"},
                {9, "see-also name \" Runs On\" names no topic"},
                {10, "hot spot to \"" + std::string(80, 'T') + "\" names no topic"},
                {12, "topic name of 90 characters: the search's list shows only the first 78"},
                {14, "topic \"Last\" has no end line: it runs on into what follows"},
            }));
}

TEST(HelpCheck, TopicNamesLongerThanTheSearchListShowsAreReported) {
  // The name between the asterisks counts, blanks inside it too; a contents header's second
  // asterisks are no part of it, a third pair is.
  const std::string fits(78, 'N'), over(79, 'N');
  // In the third header 76 letters and the asterisk left on each side make 78, just within the
  // limit.
  EXPECT_EQ(Check(DosText({"*" + fits + "*", "*END*", "**" + fits + "**", "*END*",
                           "***" + fits.substr(2) + "***", "*END*"})),
            Problems{});
  // Blanks after the closing asterisk are not counted, so the first name has 79 characters; the
  // blank inside the second one is, giving 78 + 2 = 80.
  EXPECT_EQ(Check(DosText({"*" + over + "*   ", "*END*", "*" + fits + " N*", "*END*"})),
            (Problems{{1, "topic name of 79 characters: the search's list shows only the first 78"},
                      {3, "topic name of 80 characters: the search's list shows only the first 78"}}));
}

TEST(HelpCheck, LoneLineFeedsAreReportedWhereAnEditorShowsThem) {
  EXPECT_EQ(Check("*A*\r\nbody\nmore\r\n*END*\n"),
            (Problems{{2, "a lone LF is not a line end: the line runs on (end lines with CR LF)"},
                      {4, "a lone LF is not a line end: the line runs on (end lines with CR LF)"}}));
  // An end line joined to the line before by a lone LF is no end line.
  const std::string lf = "a lone LF is not a line end: the line runs on (end lines with CR LF)";
  EXPECT_EQ(Check("*A*\r\nbody\n*END*\n"),
            (Problems{{1, "topic \"A\" has no end line: it runs on into what follows"},
                      {2, lf},
                      {3, lf}}));
}

// The command itself: its output and exit code.
class CheckCommand : public HelpTest {
 protected:
  // Returns the exit code, or -1 if the pipe could not be opened or the command did not end
  // normally; no test expects that value. Error output is joined to the normal output, so a test
  // sees both in one string.
  int Run(const std::string& arguments, std::string& output) {
    const std::string command =
        std::string(TEST_DIR) + "/../tools/check_help " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    output.clear();
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // pclose gives a wait status and not the exit code, so it has to be taken apart first.
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// The codes are 0 for no problems, 1 for problems found and 2 when a file cannot be read or none
// is named, even if another file is good. Control bytes in a name are printed as \x codes, so they
// cannot act on the terminal.
TEST_F(CheckCommand, ExitCodeAndReportLines) {
  std::string output;
  Write("good.hlp", DosText(kGoodFile));
  EXPECT_EQ(Run(HostPath("good.hlp"), output), 0);
  EXPECT_EQ(output, "");
  Write("bad.hlp", DosText({"*A*", "[x^\x01\x1B[2J]", "*END*"}));
  EXPECT_EQ(Run(HostPath("good.hlp") + " " + HostPath("bad.hlp"), output), 1);
  EXPECT_EQ(output, HostPath("bad.hlp") + ":2: hot spot to \"\\x01\\x1B[2J\" names no topic\n");
  EXPECT_EQ(Run(HostPath("none.hlp") + " " + HostPath("good.hlp"), output), 2);
  EXPECT_EQ(output, HostPath("none.hlp") + ": not a readable file\n");
  EXPECT_EQ(Run(HostPath("."), output), 2);
  EXPECT_EQ(Run("", output), 2);
}

TEST_F(CheckCommand, TheProgramsHelpFileIsClean) {
  const std::string help = std::string(SOURCE_DIR) + "/veldrake/data/VELDRAKE.HLP";
  if (!std::filesystem::exists(help)) GTEST_SKIP() << "VELDRAKE.HLP is not in the tree yet";
  std::string output;
  EXPECT_EQ(Run(help, output), 0) << output;
}

}  // namespace
