// veldrake --print: a definition as text, the file left alone, and codes that come back as the
// same bytes when the printed text is typed into the codes form.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/veldrake/scenario.h"
#include "tests/veldrake/shell.h"
#include "veldrake/codes_form.h"
#include "veldrake/definition_file.h"
#include "veldrake/print_definition.h"

using namespace veldrake_test;

namespace {

const std::string E(1, char(27));
const std::string kSampleDir = std::string(TEST_DIR) + "/../samples";

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A record with the given raw field at `offset`: its length byte, then its bytes.
void PutField(std::vector<uint8_t>& record, size_t offset, const std::string& bytes,
              int lengthByte = -1) {
  record[offset] = uint8_t(lengthByte >= 0 ? lengthByte : int(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), record.begin() + long(offset) + 1);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the fields, without the indented lines that explain the codes.
std::vector<std::string> FieldLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string& line : Lines(text)) {
    if (line.rfind(' ', 0) != 0) lines.push_back(std::move(line));
  }
  return lines;
}

using Outcome = CommandRun;

// The built program with `arguments` (already quoted for the shell).
Outcome RunVeldrake(const std::string& arguments) {
  return RunCommand(std::string(PROGRAM_DIR) + "/veldrake " + arguments + " </dev/null");
}

}  // namespace

// The samples read as the codes form shows them, each code explained below it in its family.
TEST(PrintDefinition, SamplesReadAsTheCodesFormShowsThemWithTheirCodesExplained) {
  const struct {
    const char* sample;
    const char* text;
  } cases[] = {
      {"laser.def",
       "Printer Name  : PCL Laser Printer\n"
       "Italic On     : esc(s1S\n"
       "                PCL 5: style 1 (italic)\n"
       "Italic Off    : esc(s0S\n"
       "                PCL 5: style 0 (upright)\n"
       "Bold On       : esc(s3B\n"
       "                PCL 5: stroke weight 3 (bold)\n"
       "Bold Off      : esc(s0B\n"
       "                PCL 5: stroke weight 0 (medium)\n"
       "Underline On  : esc&d0D\n"
       "                PCL 5: underline on (fixed)\n"
       "Underline Off : esc&d@\n"
       "                PCL 5: underline off\n"
       "Reset         : escE\n"
       "                PCL 5: printer reset\n"
       "Portrait      : esc&l0O\n"
       "                PCL 5: orientation portrait\n"
       "Landscape     : esc&l1O\n"
       "                PCL 5: orientation landscape\n"
       "Fixed Space   : esc(s0P\n"
       "                PCL 5: fixed spacing\n"
       "Proportional  : esc(s1P\n"
       "                PCL 5: proportional spacing\n"
       "CPI 10        : esc(s10H\n"
       "                PCL 5: pitch 10 cpi\n"
       "CPI 12        : esc(s12H\n"
       "                PCL 5: pitch 12 cpi\n"
       "CPI 15        : esc(s15H\n"
       "                PCL 5: pitch 15 cpi\n"
       "High ASCII    : Y\n"
       "PCL Graphics  : Y\n"},
      {"dotmatrx.def",
       "Printer Name  : Dot Matrix Printer (9/24-pin)\n"
       "Italic On     : esc4\n"
       "                ESC/P: italic on\n"
       "Italic Off    : esc5\n"
       "                ESC/P: italic off\n"
       "Bold On       : escE\n"
       "                ESC/P: bold on\n"
       "Bold Off      : escF\n"
       "                ESC/P: bold off\n"
       "Underline On  : esc-1\n"
       "                ESC/P: underline on\n"
       "Underline Off : esc-0\n"
       "                ESC/P: underline off\n"
       "Reset         : esc@\n"
       "                ESC/P: printer reset\n"
       "Portrait      :\n"
       "Landscape     :\n"
       "Fixed Space   : escp0\n"
       "                ESC/P: proportional off\n"
       "Proportional  : escp1\n"
       "                ESC/P: proportional on\n"
       "CPI 10        : escP\n"
       "                ESC/P: 10 cpi\n"
       "CPI 12        : escM\n"
       "                ESC/P: 12 cpi\n"
       "CPI 15        : escg\n"
       "                ESC/P: 15 cpi\n"
       "High ASCII    : Y\n"
       "PCL Graphics  :\n"},
  };
  for (const auto& c : cases) {
    std::string text, error;
    ASSERT_EQ(veldrake::PrintDefinitionFile(kSampleDir + "/" + c.sample, text, error), 0) << error;
    EXPECT_EQ(text, c.text) << c.sample;
  }
}

TEST(PrintDefinition, EveryKindOfByteIsWrittenSafely) {
  std::vector<uint8_t> record(veldrake::kDefinitionBytes, 0);
  // The name is never converted: its ESC is a byte like any other control byte.
  PutField(record, 0, "Name " + E + "esc\x07\xE9");
  PutField(record, 104, E + "(s1S");                                  // italic on
  PutField(record, 125, std::string("\0\x1F\x7F\x80\xFF", 5));        // italic off
  PutField(record, 146, "a<1B>b esc");                                 // bold on: literal text
  PutField(record, 41, E + E + E + E + E + E + E);                     // reset: 7 ESC, 21 letters
  PutField(record, 62, std::string(20, 'x') + "IGNORED", 27);          // length past the field
  PutField(record, 272, "N");                                          // high ASCII
  PutField(record, 356, "\x1B");                                       // PCL graphics, hostile
  for (size_t i = 377; i < record.size(); ++i) record[i] = 0x1B;       // tail is not printed

  testing_support::TempDirectory dir;
  std::string path = dir.path() + "/odd.def";
  WriteBytes(path, record);
  std::string text, error;
  ASSERT_EQ(veldrake::PrintDefinitionFile(path, text, error), 0) << error;

  for (char c : text) {
    auto byte = uint8_t(c);
    EXPECT_TRUE(c == '\n' || (byte >= 32 && byte <= 126)) << "raw byte " << int(byte);
  }
  // The one code that reads as a printer's command is explained; nothing else is.
  EXPECT_EQ(Lines(text).at(2), "                PCL 5: style 1 (italic)");
  EXPECT_EQ(Lines(text).size(), 18u) << text;
  std::vector<std::string> lines = FieldLines(text);
  ASSERT_EQ(lines.size(), 17u) << text;
  EXPECT_EQ(lines[0], "Printer Name  : Name <1B>esc<07><E9>");
  EXPECT_EQ(lines[1], "Italic On     : esc(s1S");
  EXPECT_EQ(lines[2], "Italic Off    : <00><1F><7F><80><FF>");
  EXPECT_EQ(lines[3], "Bold On       : a<1B>b esc");
  EXPECT_EQ(lines[5], "Underline On  :");                // empty code: the label alone
  EXPECT_EQ(lines[7], "Reset         : escescescescescescesc");  // never cut to the field
  EXPECT_EQ(lines[8], "Portrait      : xxxxxxxxxxxxxxxxxxxx");   // the 20 bytes a code has
  EXPECT_EQ(lines[15], "High ASCII    : N");
  EXPECT_EQ(lines[16], "PCL Graphics  : <1B>");            // a flag is not a code
}

TEST(PrintDefinition, FilesThatAreNoDefinitionAreRefusedAndNothingChanges) {
  testing_support::TempDirectory dir;
  std::string shortFile = dir.path() + "/short.def";
  WriteBytes(shortFile, std::vector<uint8_t>(veldrake::kDefinitionBytes - 1, 'A'));
  std::string fifo = dir.path() + "/pipe.def";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string longFile = dir.path() + "/long.def";
  std::vector<uint8_t> longRecord(veldrake::kDefinitionBytes + 100, 0);
  PutField(longRecord, 0, "Long");
  WriteBytes(longFile, longRecord);
  chmod(longFile.c_str(), 0444);  // read-only is enough to be printed
  struct stat before{};
  ASSERT_EQ(stat(longFile.c_str(), &before), 0);

  const struct {
    std::string path;
    int result;
    std::string error;
  } cases[] = {
      {dir.path() + "/missing.def", 1, "No such file or directory"},
      {shortFile, 1, "2300 bytes"},
      {dir.path(), 1, "is a directory"},
      {fifo, 1, "not a regular file"},  // and the open does not wait for a writer
      {longFile, 0, ""},
  };
  for (const auto& c : cases) {
    std::string text, error;
    EXPECT_EQ(veldrake::PrintDefinitionFile(c.path, text, error), c.result) << c.path;
    if (c.result != 0) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.path << ": " << error;
      EXPECT_TRUE(text.empty());
    } else {
      EXPECT_EQ(FieldLines(text).at(0), "Printer Name  : Long");
    }
  }
  struct stat after{};
  ASSERT_EQ(stat(longFile.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(ReadBytes(longFile), longRecord);
}

TEST(PrintDefinition, CommandLineExitCodesAndMessages) {
  testing_support::TempDirectory dir;
  std::string hostile = dir.path() + "/bad\x1b]0;x\x07.def";  // a name that is a terminal command
  WriteBytes(hostile, std::vector<uint8_t>(10, 0));

  Outcome good = RunVeldrake("--print " + kSampleDir + "/dotmatrx.def");
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_EQ(FieldLines(good.out).at(0), "Printer Name  : Dot Matrix Printer (9/24-pin)");
  EXPECT_EQ(FieldLines(good.out).at(8), "Portrait      :");
  EXPECT_TRUE(good.err.empty()) << good.err;

  Outcome missingArgument = RunVeldrake("--print");
  EXPECT_EQ(missingArgument.exitCode, 1);
  EXPECT_NE(missingArgument.err.find("--print needs"), std::string::npos);

  Outcome shortFile = RunVeldrake("--print '" + hostile + "'");
  EXPECT_EQ(shortFile.exitCode, 1);
  EXPECT_TRUE(shortFile.out.empty());
  EXPECT_NE(shortFile.err.find("bad<1B>]0;x<07>.def: not a printer definition"), std::string::npos)
      << shortFile.err;
  EXPECT_EQ(shortFile.err.find('\x1b'), std::string::npos);

  Outcome help = RunVeldrake("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--print FILE.def"), std::string::npos);

  // An answer that cannot be written is a failure that says why, whichever the answer.
  for (const std::string arguments : {"--print " + kSampleDir + "/laser.def", std::string("--help"),
                                      std::string("--version")}) {
    Outcome full = RunVeldrake(arguments + " >/dev/full");
    EXPECT_EQ(full.exitCode, 1) << arguments;
    EXPECT_EQ(full.err, "veldrake: cannot write standard output: No space left on device\n")
        << arguments;
  }
}

// Each sample printed, then every printed code typed into the codes form of a new definition:
// the saved file holds the sample's bytes again.
TEST_F(Scenario, PrintedCodesTypedIntoTheFormStoreTheSameBytes) {
  const char* samples[] = {"laser.def", "dotmatrx.def"};
  // The record offsets of the fields, in the order the form visits them.
  const size_t offsets[veldrake::kFieldCount] = {0,   104, 125, 146, 167, 188, 209, 41, 62,
                                                  83,  230, 251, 272, 293, 314, 335, 356};
  std::vector<std::vector<std::string>> typed;
  for (const char* sample : samples) {
    std::string text, error;
    ASSERT_EQ(veldrake::PrintDefinitionFile(kSampleDir + "/" + sample, text, error), 0) << error;
    std::map<std::string, std::string> byLabel;
    for (const std::string& line : FieldLines(text)) {
      size_t colon = line.find(':');
      ASSERT_NE(colon, std::string::npos) << line;
      byLabel[line.substr(0, colon + 1)] = line.size() > colon + 2 ? line.substr(colon + 2) : "";
    }
    std::vector<std::string> fields;
    for (int field = 1; field <= veldrake::kFieldCount; ++field) {
      std::string value = byLabel.at(veldrake::CodesFormLabel(field));
      // A check box takes key presses: the first gives N, the second Y.
      if (field == 13 || field == 17) value = value == "Y" ? "  " : value == "N" ? " " : "";
      fields.push_back(value);
    }
    typed.push_back(fields);
    NewFile(std::string("copy") + sample[0]);
    for (const std::string& value : fields) Field(value);
    Key(pc::scan::F10);
  }
  Key(kAltX);
  ASSERT_EQ(Run(), 0);

  for (size_t s = 0; s < std::size(samples); ++s) {
    std::vector<uint8_t> original = ReadBytes(kSampleDir + "/" + samples[s]);
    std::vector<uint8_t> copy = ReadFile(std::string("copy") + samples[s][0] + ".def");
    ASSERT_EQ(copy.size(), original.size());
    for (size_t offset : offsets) {
      EXPECT_EQ(FieldAt(copy, offset), FieldAt(original, offset))
          << samples[s] << " field at offset " << offset;
    }
  }
}
