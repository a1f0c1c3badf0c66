// The definition file operations on their own, in a temporary directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_path.h"
#include "tests/support/test_machine.h"
#include "tests/veldrake/scenario.h"
#include "veldrake/definition_file.h"
#include "veldrake/printer.h"

using namespace veldrake_test;

namespace {
// Built from a count and a byte because a hex escape in a literal takes in the hex digits after
// it: "\x1bE" would be read as one character, while E + "E" is two.
const std::string E(1, char(27));
}

TEST_F(Scenario, NewFileIsOneRecordOfZeroBytesAndLoadsEmpty) {
  veldrake::DefinitionFileState& definition = veldrake::DefinitionFile();
  // The current definition holds a name while the file is made, so the zero bytes checked next
  // show that none of it leaks into a new file.
  definition.CurrentDefinition.name.Assign("left over");
  ASSERT_EQ(veldrake::CreateDefinitionFile("fresh.def"), 0);
  EXPECT_EQ(ReadFile("fresh.def"), std::vector<uint8_t>(2301, 0));
  // Put back so that the empty fields below must come from the load, whatever CreateDefinitionFile
  // did to the current definition.
  definition.CurrentDefinition.name.Assign("left over");
  // Opened in capitals though it was created in lower case: the name lookup ignores case.
  ASSERT_EQ(veldrake::LoadDefinitionFile("FRESH.DEF"), 0);
  for (int field = 1; field <= veldrake::kFieldCount; ++field) {
    EXPECT_EQ(veldrake::FieldText(definition.CurrentDefinition, field), "") << "field " << field;
  }
}

TEST_F(Scenario, LongerFileLoadsItsFirstRecordAndSavesAsExactlyOneKeepingItsPermissions) {
  veldrake::DefinitionFileState& definition = veldrake::DefinitionFile();
  std::vector<uint8_t> bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i % 13 + 1);
  // The pattern gives 1 to 13, so no byte is zero. Byte 0 becomes a length of 4, which makes the
  // name bytes 1 to 4, holding 2, 3, 4 and 5.
  bytes[0] = 4;
  WriteFile("long.def", bytes);
  std::filesystem::permissions(PathOf("long.def"), std::filesystem::perms(0640));
  ASSERT_EQ(veldrake::LoadDefinitionFile("long.def"), 0);
  EXPECT_EQ(definition.CurrentDefinition.name.Text(), std::string("\x02\x03\x04\x05"));
  ASSERT_EQ(veldrake::SaveDefinitionFile("long.def"), 0);
  // All 2301 bytes of the record come back, also those outside the seventeen fields; the 699 bytes
  // after it are dropped.
  EXPECT_EQ(ReadFile("long.def"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2301));
  struct stat info{};
  ASSERT_EQ(stat(PathOf("long.def").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(Scenario, ConversionTouchesOnlyTheFourteenCodes) {
  veldrake::DefinitionFileState& definition = veldrake::DefinitionFile();
  definition.CurrentDefinition = veldrake::PrinterDefinition{};
  for (int field = 1; field <= veldrake::kFieldCount; ++field) {
    veldrake::SetFieldText(definition.CurrentDefinition, field, E + "x");
  }
  veldrake::DefinitionToText();
  for (int field = 1; field <= veldrake::kFieldCount; ++field) {
    // The name and the two flags keep their ESC byte. The other fourteen fields go from two bytes
    // to the four characters "escx".
    bool code = field != 1 && field != 13 && field != 17;
    EXPECT_EQ(veldrake::IsCodeField(field), code) << "field " << field;
    EXPECT_EQ(veldrake::FieldText(definition.CurrentDefinition, field), code ? "escx" : E + "x")
        << "field " << field;
  }
  // Numbers outside 1-17 name nothing.
  EXPECT_EQ(veldrake::FieldText(definition.CurrentDefinition, 0), "");
  EXPECT_EQ(veldrake::FieldText(definition.CurrentDefinition, 18), "");
  EXPECT_FALSE(veldrake::IsCodeField(18));
}

TEST(ShortString, ALengthBytePastTheFieldReadsAsTheWholeField) {
  veldrake::PrinterDefinition definition;
  // The length claims 255 bytes where the field has 20, so Text() has to stop at the field's end.
  definition.reset.length = 255;
  definition.reset.bytes.fill('r');
  EXPECT_EQ(definition.reset.Text(), std::string(20, 'r'));
  // Fifty characters are cut to the 40 the name can hold, and the length byte records the cut
  // length.
  definition.name.Assign(std::string(50, 'n'));
  EXPECT_EQ(definition.name.length, 40);
  EXPECT_EQ(definition.reset.bytes[0], 'r') << "a neighbour is never written";
}

TEST(SampleDefinitions, TheProgramDirectoryHoldsALaserAndADotMatrixPrinter) {
  testing_support::TestMachine t;
  t.Start();
  veldrake::DefinitionFileState& definition = veldrake::DefinitionFile();
  const struct {
    const char* file;
    int field;
    std::string stored;
  } cases[] = {
      {"laser.def", 8, E + "E"},          {"laser.def", 9, E + "&l0O"},
      {"laser.def", 10, E + "&l1O"},      {"laser.def", 4, E + "(s3B"},
      {"laser.def", 7, E + "&d@"},        {"laser.def", 16, E + "(s15H"},
      {"laser.def", 13, "Y"},             {"laser.def", 17, "Y"},
      {"dotmatrx.def", 8, E + "@"},       {"dotmatrx.def", 2, E + "4"},
      {"dotmatrx.def", 6, E + "-1"},      {"dotmatrx.def", 15, E + "M"},
      {"dotmatrx.def", 12, E + "p1"},     {"dotmatrx.def", 11, E + "p0"},
      {"dotmatrx.def", 13, "Y"},          {"dotmatrx.def", 17, ""},
  };
  for (const auto& c : cases) {
    // PROGRAM_DIR is a host path, so it is turned into DOS form before the load. Loading again for
    // each row keeps the rows independent of their order.
    std::string path = dos::HostPathToDos(std::string(PROGRAM_DIR) + "/" + c.file);
    ASSERT_EQ(veldrake::LoadDefinitionFile(path), 0) << path;
    EXPECT_FALSE(definition.CurrentDefinition.name.Text().empty());
    EXPECT_EQ(veldrake::FieldText(definition.CurrentDefinition, c.field), c.stored)
        << c.file << " field " << c.field;
  }
}
