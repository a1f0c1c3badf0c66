// What --print says a code does: each family's commands read from the bytes, and the rules that
// choose between the two families where a code reads in both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/veldrake/shell.h"
#include "veldrake/code_explain.h"
#include "veldrake/definition_file.h"
#include "veldrake/print_definition.h"
#include "veldrake/printer_commands.h"

using namespace veldrake_test;

namespace {

// A code from the text form the codes form takes, "esc" for ESC; "<NN>" for any other byte.
std::string Code(const std::string& text) {
  std::string bytes;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '<' && at + 3 < text.size() && text[at + 3] == '>') {
      bytes += char(std::stoi(text.substr(at + 1, 2), nullptr, 16));
      at += 3;
    } else {
      bytes += text[at];
    }
  }
  veldrake::TextToEscape(bytes);
  return bytes;
}

// The meanings of `commands` one after another, "; " between; "-" for a code not read.
std::string Meanings(const std::optional<std::vector<veldrake::PrinterCommand>>& commands) {
  if (!commands) return "-";
  std::string joined;
  for (const veldrake::PrinterCommand& command : *commands) {
    if (!joined.empty()) joined += "; ";
    joined += command.meaning;
  }
  return joined;
}

// Field numbers, as the codes form numbers them.
enum Field {
  kItalicOn = 2, kItalicOff, kBoldOn, kBoldOff, kUnderlineOn, kUnderlineOff, kReset, kPortrait,
  kLandscape, kFixedSpace, kProportional, kHighAscii, kCpi10, kCpi12, kCpi15, kPclGraphics
};

veldrake::PrinterDefinition Definition(const std::vector<std::pair<int, std::string>>& codes) {
  veldrake::PrinterDefinition definition{};
  for (const auto& [field, text] : codes) veldrake::SetFieldText(definition, field, Code(text));
  return definition;
}

}  // namespace

TEST(CodeExplain, PclCommandsReadFromTheirBytes) {
  const struct {
    const char* code;
    const char* meanings;
  } cases[] = {
      {"escE", "printer reset"},
      {"esc(s3B", "stroke weight 3 (bold)"},
      {"esc(s-3B", "stroke weight -3 (light)"},
      {"esc(s1S", "style 1 (italic)"},
      {"esc(s2S", "style 2"},  // a value without a name is given as a number
      {"esc(s0P", "fixed spacing"},
      {"esc(s16.67H", "pitch 16.67 cpi"},
      {"esc(s4148T", "typeface 4148 (Univers)"},
      {"esc)s1S", "secondary font style 1 (italic)"},
      {"esc&l1O", "orientation landscape"},
      {"esc&l26A", "page size 26 (A4)"},
      {"esc&d0D", "underline on (fixed)"},
      {"esc&dD", "underline on (fixed)"},  // a value left out is 0
      {"esc&d@", "underline off"},
      {"esc&k2S", "pitch 16.7 cpi (compressed)"},
      {"esc&a+5C", "horizontal cursor position +5 columns"},
      {"esc(10U", "symbol set 10U (PC-8, code page 437)"},
      {"esc(7J", "symbol set 7J"},
      {"esc%-12345X", "universal exit language (UEL)"},
      {"esc*t300R", "raster resolution 300 dpi"},
      {"esc*rB", "end raster graphics"},
      {"<0E>", "select the secondary font"},
      // Several commands of one group in one sequence, and sequences one after another.
      {"esc(s0p12h10V", "fixed spacing; pitch 12 cpi; height 10 points"},
      {"esc(s1p10v0s3b4148T",
       "proportional spacing; height 10 points; style 0 (upright); stroke weight 3 (bold); "
       "typeface 4148 (Univers)"},
      {"esc&l26a1O", "page size 26 (A4); orientation landscape"},
      {"escEesc&l1O<0D><0A>", "printer reset; orientation landscape; carriage return; line feed"},
      // Codes that are not PCL 5 as a whole, or not what its commands take: nothing is said.
      {"", "-"},
      {"Bold", "-"},
      {"esc", "-"},
      {"esc(s3", "-"},        // no parameter character
      {"esc(s3b", "-"},       // ends where another command should follow
      {"esc(s3Bx", "-"},      // text after the sequence
      {"esc(s3Q", "-"},       // a parameter the table does not have
      {"esc(s0p3Q", "-"},     // nor does one of a combined sequence
      {"esc&l5O", "-"},       // no orientation 5
      {"esc&d5@", "-"},       // underline off takes no value
      {"esc(s+B", "-"},       // a sign without digits
      {"esc(s.B", "-"},
      {"esc%0X", "-"},        // the universal exit is -12345 only
      {"esc(@", "-"},
      {"esc@", "-"},
      {"esc4", "-"},
      {"esc-1", "-"},
      {"esc*b5Wabcde", "-"},  // data transfers are not read
      {"esc(s3B<00>", "-"},
      {"esc(s3<E9>B", "-"},
      {"<7F>", "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Meanings(veldrake::ReadPclCode(Code(c.code))), c.meanings) << c.code;
  }
}

TEST(CodeExplain, EscPCommandsReadFromTheirBytes) {
  const struct {
    const char* code;
    const char* meanings;
  } cases[] = {
      {"esc@", "printer reset"},
      {"esc4", "italic on"},
      {"esc5", "italic off"},
      {"escE", "bold on"},
      {"escF", "bold off"},
      {"esc-1", "underline on"},
      {"esc-<01>", "underline on"},  // a switch as a byte or as the digit
      {"esc-0", "underline off"},
      {"escP", "10 cpi"},
      {"escM", "12 cpi"},
      {"escg", "15 cpi"},
      {"<0F>", "condensed on"},
      {"esc<0F>", "condensed on"},
      {"<12>", "condensed off"},
      {"escp1", "proportional on"},
      {"escx1", "near letter quality (NLQ)"},
      {"escx0", "draft quality"},
      {"escW1", "double width on"},
      {"escS1", "subscript on"},
      {"escl<0A>", "left margin at column 10"},
      {"escl5", "left margin at column 53"},  // a number is the byte, digit or not
      {"escC<42>", "page length 66 lines"},
      {"escC<00><0B>", "page length 11 inches"},
      {"esc!<00>", "print mode: 10 cpi"},
      {"esc!<48>", "print mode: 10 cpi, bold, italic"},
      {"esc!<05>", "print mode: 12 cpi, condensed"},
      {"escR<02>", "international character set: Germany"},
      {"esc@esc4<0D>", "printer reset; italic on; carriage return"},
      {"escEescW1", "bold on; double width on"},
      // Not ESC/P as a whole, or not what its commands take.
      {"", "-"},
      {"esc", "-"},
      {"esc-", "-"},       // the switch is missing
      {"esc-2", "-"},
      {"escR0", "-"},      // character sets are bytes only
      {"escC<00>", "-"},
      {"escC<00><00>", "-"},
      {"escC<80>", "-"},
      {"escZ", "-"},       // graphics are not read
      {"esc4x", "-"},
      {"esc(s3B", "-"},
      {"<00>", "-"},
      {"<E9>", "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Meanings(veldrake::ReadEscPCode(Code(c.code))), c.meanings) << c.code;
  }
}

// Where the readings of a code differ, the field it is in decides, before the other codes do.
TEST(CodeExplain, TheFieldDecidesBetweenTheFamilies) {
  const struct {
    int field;
    const char* code;
    std::vector<std::pair<int, std::string>> others;
    std::vector<std::string> lines;
  } cases[] = {
      {kReset, "escE", {}, {"PCL 5: printer reset"}},
      {kBoldOn, "escE", {}, {"ESC/P: bold on"}},
      {kBoldOff, "escE", {}, {"ESC/P: bold on"}},  // the field's kind, whatever its setting
      // Against the other codes: the field still decides.
      {kReset, "escE", {{kItalicOn, "esc4"}, {kItalicOff, "esc5"}}, {"PCL 5: printer reset"}},
      {kBoldOn, "escE", {{kItalicOn, "esc(s1S"}, {kItalicOff, "esc(s0S"}}, {"ESC/P: bold on"}},
      {kCpi15, "<0F>", {{kItalicOn, "esc(s1S"}}, {"ESC/P: condensed on"}},
      {kBoldOn, "escEesc9", {}, {"ESC/P: bold on", "       paper-out detector on"}},
  };
  for (const auto& c : cases) {
    auto codes = c.others;
    codes.push_back({c.field, c.code});
    EXPECT_EQ(veldrake::ExplainCodes(Definition(codes))[size_t(c.field)], c.lines)
        << c.code << " in field " << c.field;
  }
}

// Where the field does not tell, the family most of the other codes belong to decides; a tie
// gives both readings, PCL 5 first.
TEST(CodeExplain, TheOtherCodesDecideWhereTheFieldDoesNotAndATieGivesBoth) {
  const std::vector<std::string> pcl = {"PCL 5: printer reset"};
  const std::vector<std::string> escP = {"ESC/P: bold on"};
  const std::vector<std::string> both = {"PCL 5: printer reset", "ESC/P: bold on"};
  const struct {
    std::vector<std::pair<int, std::string>> others;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, both},
      {{{kBoldOn, "esc(s3B"}}, pcl},
      {{{kBoldOn, "escF"}}, escP},
      {{{kBoldOn, "esc(s3B"}, {kUnderlineOn, "esc-1"}}, both},
      {{{kBoldOn, "esc(s3B"}, {kUnderlineOn, "esc-1"}, {kUnderlineOff, "esc-0"}}, escP},
      {{{kBoldOn, "esc(s3B"}, {kBoldOff, "esc(s0B"}, {kUnderlineOn, "esc-1"}}, pcl},
      // Codes decided by their field count for their family.
      {{{kReset, "escE"}}, pcl},
      {{{kReset, "escE"}, {kBoldOn, "escE"}}, both},
      {{{kReset, "escE"}, {kBoldOn, "escE"}, {kBoldOff, "escF"}}, escP},
      // Codes that count for neither: undecided ones, ones both read alike, unread ones, flags.
      {{{kPortrait, "esc9"}, {kBoldOn, "esc(s3B"}}, pcl},
      {{{kCpi10, "<0C>"}, {kCpi12, "<0D><0A>"}, {kBoldOn, "escF"}}, escP},
      {{{kBoldOn, "esc(s3"}, {kBoldOff, "esc(s0"}, {kUnderlineOn, "esc-1"}}, escP},
      {{{kHighAscii, "esc(s3B"}, {kPclGraphics, "esc(s3B"}}, both},
  };
  for (const auto& c : cases) {
    auto codes = c.others;
    codes.push_back({kItalicOn, "escE"});
    veldrake::CodeExplanations explained = veldrake::ExplainCodes(Definition(codes));
    EXPECT_EQ(explained[kItalicOn], c.lines) << ::testing::PrintToString(c.others);
  }
}

TEST(CodeExplain, OnlyCodesThatReadWholeAreExplained) {
  veldrake::PrinterDefinition definition = Definition({
      {kItalicOn, "esc(s3"},      // cut short
      {kItalicOff, "esc(s1Sx"},   // text after a command
      {kBoldOn, "<00><1F><E9>"},
      {kBoldOff, "esc(s99Q"},     // no such command
      {kUnderlineOn, "escescE"},
      {kCpi10, "<0C>"},           // read alike in both: said once, naming both
      {kHighAscii, "escE"},       // flags are not codes
      {kPclGraphics, "escE"},
  });
  veldrake::SetFieldText(definition, veldrake::kNameField, Code("escE"));  // nor is the name
  veldrake::CodeExplanations explained = veldrake::ExplainCodes(definition);
  for (int field = 1; field <= veldrake::kFieldCount; ++field) {
    if (field == kCpi10) {
      EXPECT_EQ(explained[size_t(field)], std::vector<std::string>{"PCL 5, ESC/P: form feed"});
    } else {
      EXPECT_TRUE(explained[size_t(field)].empty())
          << field << ": " << ::testing::PrintToString(explained[size_t(field)]);
    }
  }
}

// Through the built program: a definition of both families' codes, read and unread ones.
TEST(CodeExplain, PrintShowsEachExplanationUnderItsCode) {
  veldrake::PrinterDefinition definition = Definition({
      {veldrake::kNameField, "Mixed <1B>E"},
      {kItalicOn, "esc4"},
      {kItalicOff, "esc(s0S"},
      {kBoldOn, "escE"},                     // ESC/P by its field
      {kBoldOff, "bold off"},                // text: nothing said
      {kUnderlineOn, "esc(s3"},              // cut short: nothing said
      {kUnderlineOff, "esc-0"},
      {kReset, "escE"},                      // PCL 5 by its field
      {kPortrait, "escE"},                   // by the other codes: 4 ESC/P to 3 PCL 5
      {kFixedSpace, "esc(s0p10h12V"},
      {kCpi10, "<0D><0A>"},
      {kCpi15, "<0F>"},                      // ESC/P by its field
      {kHighAscii, "Y"},
  });
  testing_support::TempDirectory dir;
  const std::string path = dir.path() + "/mixed.def";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&definition), sizeof definition);
  }
  ShellRun run = RunShell(std::string(PROGRAM_DIR) + "/veldrake --print " + Quoted(path));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            "Printer Name  : Mixed <1B>E\n"
            "Italic On     : esc4\n"
            "                ESC/P: italic on\n"
            "Italic Off    : esc(s0S\n"
            "                PCL 5: style 0 (upright)\n"
            "Bold On       : escE\n"
            "                ESC/P: bold on\n"
            "Bold Off      : bold off\n"
            "Underline On  : esc(s3\n"
            "Underline Off : esc-0\n"
            "                ESC/P: underline off\n"
            "Reset         : escE\n"
            "                PCL 5: printer reset\n"
            "Portrait      : escE\n"
            "                ESC/P: bold on\n"
            "Landscape     :\n"
            "Fixed Space   : esc(s0p10h12V\n"
            "                PCL 5: fixed spacing\n"
            "                       pitch 10 cpi\n"
            "                       height 12 points\n"
            "Proportional  :\n"
            "CPI 10        : <0D><0A>\n"
            "                PCL 5, ESC/P: carriage return\n"
            "                              line feed\n"
            "CPI 12        :\n"
            "CPI 15        : <0F>\n"
            "                ESC/P: condensed on\n"
            "High ASCII    : Y\n"
            "PCL Graphics  :\n");
}

// As git's text conversion: a changed code shows with what it now does.
TEST(CodeExplain, GitDiffThroughPrintShowsTheExplanationsThatChanged) {
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
  testing_support::TempDirectory dir;
  const std::string repo = dir.path();
  auto save = [&](const char* landscape) {
    veldrake::PrinterDefinition definition =
        Definition({{veldrake::kNameField, "Laser"}, {kReset, "escE"}, {kLandscape, landscape}});
    std::ofstream out(repo + "/laser.def", std::ios::binary);
    out.write(reinterpret_cast<const char*>(&definition), sizeof definition);
  };
  save("esc&l1O");
  const std::string git = "cd " + Quoted(repo) +
                          " && HOME=" + Quoted(repo) + " GIT_CONFIG_NOSYSTEM=1 git -c user.name=t"
                          " -c user.email=t@localhost -c diff.veldrake.textconv=" +
                          Quoted(std::string(PROGRAM_DIR) + "/veldrake --print");
  ASSERT_EQ(RunShell(git + " init -q && echo '*.def diff=veldrake' >.gitattributes && " + git +
                     " add . && " + git + " commit -qm one")
                .exitCode,
            0);
  save("esc&l3O");
  ShellRun diff = RunShell(git + " diff --no-color -U0");
  EXPECT_EQ(diff.exitCode, 0);
  EXPECT_NE(diff.output.find("-Landscape     : esc&l1O\n"
                             "-                PCL 5: orientation landscape\n"
                             "+Landscape     : esc&l3O\n"
                             "+                PCL 5: orientation reverse landscape\n"),
            std::string::npos)
      << diff.output;
}
