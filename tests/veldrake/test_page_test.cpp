// veldrake --test-page: the print job that tries every code of a definition, and the command
// that writes it to standard output.
#include "veldrake/test_page.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/veldrake/shell.h"
#include "veldrake/print_definition.h"
#include "veldrake/printer.h"

using namespace veldrake_test;
using veldrake::PrinterDefinition;

namespace {

const std::string kSampleDir = std::string(TEST_DIR) + "/../samples";
const std::string kVeldrake = std::string(PROGRAM_DIR) + "/veldrake";
const std::string E(1, char(27));

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A definition whose every code is a distinct ASCII-only sequence, as PCL writes them.
PrinterDefinition Pcl() {
  PrinterDefinition d{};
  d.name.Assign("Office Laser");
  d.reset.Assign(E + "E");
  d.portrait.Assign(E + "&l0O");
  d.landscape.Assign(E + "&l1O");
  d.italicOn.Assign(E + "(s1S");
  d.italicOff.Assign(E + "(s0S");
  d.boldOn.Assign(E + "(s3B");
  d.boldOff.Assign(E + "(s0B");
  d.underlineOn.Assign(E + "&d0D");
  d.underlineOff.Assign(E + "&d@");
  d.fixedSpace.Assign(E + "(s0P");
  d.proportional.Assign(E + "(s1P");
  d.cpi10.Assign(E + "(s10H");
  d.cpi12.Assign(E + "(s12H");
  d.cpi15.Assign(E + "(s15H");
  d.highAscii.Assign("Y");
  d.pclGraphics.Assign("Y");
  return d;
}

std::vector<uint8_t> RecordOf(const PrinterDefinition& d) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
  return {bytes, bytes + sizeof d};
}

void WriteRecord(const std::string& path, const std::vector<uint8_t>& record) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
}

}  // namespace

// Each pair's codes sit around the sample of its line, the settings before theirs, and the
// line below names them; the job begins with the reset and ends with it and a form feed.
TEST(TestPage, EachCodeIsSentBesideTheLineThatNamesIt) {
  const std::string job = veldrake::TestPageJob(Pcl());
  const std::string sample = "The quick brown fox jumps over the lazy dog";
  const std::string pitch = "1234567890 " + sample;
  const std::string lines[] = {
      "Office Laser\r\n============\r\n",
      "Reset          escE: sent at the start and at the end\r\n",
      "Portrait       esc&l0O: this page\r\n",
      "Landscape      esc&l1O: the next page\r\n",
      "Italic         " + E + "(s1S" + sample + E +
          "(s0S\r\n               on esc(s1S, off esc(s0S\r\n",
      "Bold           " + E + "(s3B" + sample + E +
          "(s0B\r\n               on esc(s3B, off esc(s0B\r\n",
      "Underline      " + E + "&d0D" + sample + E +
          "&d@\r\n               on esc&d0D, off esc&d@\r\n",
      "Proportional   " + E + "(s1P" + sample + E +
          "(s0P\r\n"
          "               proportional esc(s1P, then fixed space esc(s0P\r\n",
      "15 cpi         " + E + "(s15H" + pitch + "\r\n               code esc(s15H\r\n",
      "12 cpi         " + E + "(s12H" + pitch + "\r\n               code esc(s12H\r\n",
      "10 cpi         " + E + "(s10H" + pitch + "\r\n               code esc(s10H\r\n",
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = job.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
    at = found + line.size();
  }
  EXPECT_EQ(job.substr(0, 7), E + "E" + E + "&l0O") << "reset, then the portrait page";
  EXPECT_EQ(job.substr(job.size() - 3), E + "E\f");
}

// Portrait is the first page where its code is set; a landscape page follows where its code
// is set, after a form feed and led by its code. No code, no page of its own.
TEST(TestPage, APageInEachOrientationWhoseCodeIsSet) {
  struct Case {
    bool portrait, landscape;
  };
  for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    PrinterDefinition d = Pcl();
    if (!c.portrait) d.portrait.Assign("");
    if (!c.landscape) d.landscape.Assign("");
    const std::string job = veldrake::TestPageJob(d);
    SCOPED_TRACE(std::string("portrait ") + (c.portrait ? "set" : "empty") + ", landscape " +
                 (c.landscape ? "set" : "empty"));
    EXPECT_EQ(Count(job, "\f"), c.landscape ? 2u : 1u);
    EXPECT_EQ(job.find(E + "&l0O") == 2, c.portrait);
    EXPECT_EQ(Count(job, "\f" + E + "&l1O"), c.landscape ? 1u : 0u);
    EXPECT_EQ(Count(job, "Office Laser: landscape page\r\n"), c.landscape ? 1u : 0u);
    EXPECT_EQ(Count(job, c.portrait ? "esc&l0O: this page" : "Portrait       empty: this page is"),
              1u);
  }
}

// High ASCII Y sends the characters 128 to 255 once each, in rows; PCL Graphics Y sends a
// raster picture of 32 rows of 4 bytes. Off (N or empty), neither is sent and a line says so.
TEST(TestPage, TheFlagsDecideTheHighCharactersAndThePicture) {
  for (const char* flag : {"Y", "N", ""}) {
    SCOPED_TRACE(std::string("flags \"") + flag + "\"");
    PrinterDefinition d = Pcl();
    d.highAscii.Assign(flag);
    d.pclGraphics.Assign(flag);
    const std::string job = veldrake::TestPageJob(d);
    const bool on = std::string(flag) == "Y";
    for (int c = 128; c < 256; ++c) {
      if (!on) break;
      EXPECT_NE(job.find(std::string(1, char(c))), std::string::npos) << c;
    }
    if (on) {
      EXPECT_NE(job.find("224-255        \xE0 \xE1 \xE2"), std::string::npos);
      size_t start = job.find(E + "*t75R" + E + "*r1A");
      size_t end = job.find(E + "*rB");
      ASSERT_NE(start, std::string::npos);
      ASSERT_NE(end, std::string::npos);
      const std::string picture = job.substr(start, end - start);
      EXPECT_EQ(Count(picture, E + "*b4W"), 32u);
      EXPECT_EQ(picture.size(), 11 + 32 * (5 + 4));
      EXPECT_EQ(picture.substr(11, 9), E + "*b4W\xFF\xFF\xFF\xFF") << "the frame's top row";
    } else {
      bool high = false;
      for (char c : job) high = high || uint8_t(c) > 127;
      EXPECT_FALSE(high) << "a character above 127 with High ASCII off";
      EXPECT_EQ(job.find(E + "*r"), std::string::npos);
      EXPECT_NE(job.find("High ASCII     off: no character above 127 is sent\r\n"),
                std::string::npos);
      EXPECT_NE(job.find("PCL Graphics   off: no raster picture is sent\r\n"), std::string::npos);
    }
  }
}

// A definition with every field empty: every code is named as empty and nothing but text, line
// ends and the final form feed is sent.
TEST(TestPage, EmptyCodesAreNamedAndSendNothing) {
  const std::string job = veldrake::TestPageJob(PrinterDefinition{});
  for (char c : job) {
    auto byte = uint8_t(c);
    EXPECT_TRUE((byte >= 32 && byte < 127) || c == '\r' || c == '\n' || c == '\f') << int(byte);
  }
  EXPECT_EQ(job.substr(0, 20), "Printer Name empty\r\n");
  EXPECT_NE(job.find("Reset          empty: sent at the start and at the end\r\n"),
            std::string::npos);
  EXPECT_NE(job.find("Bold           The quick brown fox jumps over the lazy dog\r\n"
                     "               on empty, off empty\r\n"),
            std::string::npos);
  EXPECT_NE(job.find("10 cpi         1234567890"), std::string::npos);
  EXPECT_NE(job.find("               code empty\r\n"), std::string::npos);
  EXPECT_EQ(job.substr(job.size() - 3), "\r\n\f");
  // Every line ends in CR LF.
  for (size_t at = job.find('\n'); at != std::string::npos; at = job.find('\n', at + 1)) {
    EXPECT_EQ(job[at - 1], '\r') << "at " << at;
  }
}

// Codes go out as stored, whatever their bytes (NUL, LF, 255, a length byte past the field
// counts as 20); the name's control bytes are written out instead of commanding the printer.
TEST(TestPage, BytesGoOutAsStoredAndTheNameAsText) {
  PrinterDefinition d{};
  d.boldOn.Assign(std::string("\0\n\xFF", 3) + E);
  d.cpi15.Assign(std::string(20, 'x'));
  d.cpi15.length = 200;
  d.name.Assign("Bad" + E + "]0;x\x07" + "\x82t\xE9");
  const std::string job = veldrake::TestPageJob(d);
  EXPECT_NE(job.find("Bold           " + std::string("\0\n\xFF", 3) + E + "The quick"),
            std::string::npos);
  EXPECT_NE(job.find("               on <00><0A><FF>esc, off empty\r\n"), std::string::npos);
  EXPECT_NE(job.find("15 cpi         " + std::string(20, 'x') + "1234567890"), std::string::npos);
  EXPECT_EQ(job.substr(0, 26), "Bad<1B>]0;x<07><82>t<E9>\r\n") << "High ASCII off";
  d.highAscii.Assign("Y");
  EXPECT_EQ(veldrake::TestPageJob(d).substr(0, 20), "Bad<1B>]0;x<07>\x82t\xE9\r\n");
}

// The command writes the job of the file it reads, byte for byte, and nothing else.
TEST(TestPageCommand, WritesTheJobOfTheDefinitionFile) {
  for (const char* sample : {"laser.def", "dotmatrx.def"}) {
    const std::string path = kSampleDir + "/" + sample;
    PrinterDefinition d;
    std::string error;
    ASSERT_EQ(veldrake::ReadDefinitionFile(path, d, error), 0) << error;
    CommandRun run = RunCommand(kVeldrake + " --test-page " + Quoted(path) + " </dev/null");
    EXPECT_EQ(run.exitCode, 0) << sample;
    EXPECT_EQ(run.out, veldrake::TestPageJob(d)) << sample;
    EXPECT_EQ(run.err, "") << sample;
  }
}

// Whatever goes wrong, one line on standard error says what, the exit code is 1 and no job is
// written: a missing name, files that are not definitions, a full disk, a terminal.
TEST(TestPageCommand, FailuresAreReportedInOneLine) {
  testing_support::TempDirectory scratch;
  const std::string dir = scratch.path();
  WriteRecord(dir + "/short.def", std::vector<uint8_t>(100, 'x'));
  WriteRecord(dir + "/good.def", RecordOf(Pcl()));
  ASSERT_EQ(mkfifo((dir + "/fifo.def").c_str(), 0644), 0);
  const std::string good = Quoted(dir + "/good.def");
  struct Case {
    std::string arguments, message;
  };
  const Case cases[] = {
      {"--test-page", "veldrake: --test-page needs the name of a definition file\n"},
      {"--printer lj", "veldrake: --printer goes with --test-page FILE.def\n"},
      {"--test-page " + Quoted(dir + "/none.def"),
       "veldrake: " + dir + "/none.def: No such file or directory\n"},
      {"--test-page " + Quoted(dir), "veldrake: " + dir + ": is a directory\n"},
      {"--test-page " + Quoted(dir + "/fifo.def"),
       "veldrake: " + dir + "/fifo.def: not a regular file\n"},
      {"--test-page " + Quoted(dir + "/short.def"),
       "veldrake: " + dir +
           "/short.def: not a printer definition: 100 bytes, a definition has 2301\n"},
      {"--test-page " + good + " >/dev/full",
       "veldrake: cannot write the test page: No space left on device\n"},
  };
  for (const Case& c : cases) {
    CommandRun run = RunCommand(kVeldrake + " " + c.arguments + " </dev/null");
    EXPECT_EQ(run.exitCode, 1) << c.arguments;
    EXPECT_EQ(run.err, c.message) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
  }

  // On a terminal the job's codes would act on the terminal: it is not written there.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  CommandRun run = RunCommand(kVeldrake + " --test-page " + good + " >" + terminal);
  close(master);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "veldrake: the test page is a print job, not for the terminal: send it with "
            "--printer [QUEUE], or redirect standard output to the printer or a file\n");
}
