// Definition files of random bytes and random lengths, from fixed seeds: loading keeps every
// text within its field, the escape conversion stays within 20 characters and undoes itself,
// and saving an unchanged definition gives back the bytes the file had.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/veldrake/scenario.h"
#include "veldrake/definition_file.h"
#include "veldrake/printer.h"

using namespace veldrake_test;

namespace {

constexpr size_t kRecord = veldrake::kDefinitionBytes;

size_t FieldMax(int field) { return field == veldrake::kNameField ? veldrake::kNameMax : veldrake::kCodeMax; }

// Record offset of each field's length byte, by field number (1 the name).
constexpr size_t kFieldOffset[veldrake::kFieldCount + 1] = {
    0, 0, 104, 125, 146, 167, 188, 209, 41, 62, 83, 230, 251, 272, 293, 314, 335, 356};

// Random bytes; the length bytes are often the edge values a hostile file holds.
std::vector<uint8_t> RandomFile(std::mt19937& rng, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = uint8_t(std::uniform_int_distribution<int>(0, 255)(rng));
  for (int field = 1; field <= veldrake::kFieldCount; ++field) {
    size_t at = kFieldOffset[field];
    if (at >= size) continue;
    const uint8_t edges[] = {0, 1, 19, 20, 21, 39, 40, 41, 255};
    if (std::uniform_int_distribution<int>(0, 1)(rng)) {
      bytes[at] = edges[std::uniform_int_distribution<size_t>(0, std::size(edges) - 1)(rng)];
    }
  }
  return bytes;
}

std::vector<uint8_t> RecordBytes(const veldrake::PrinterDefinition& definition) {
  const auto* p = reinterpret_cast<const uint8_t*>(&definition);
  return std::vector<uint8_t>(p, p + kRecord);
}

}  // namespace

TEST_F(Scenario, RandomFilesLoadWithinTheirFieldsAndSaveBackByteForByte) {
  veldrake::DefinitionFileState& definition = veldrake::DefinitionFile();
  std::mt19937 rng(2301);
  const size_t sizes[] = {0, 1, 2, 376, 377, 2300, 2301, 2302, 5000};
  veldrake::PrinterDefinition before;
  for (int round = 0; round < 600; ++round) {
    size_t size = round < int(std::size(sizes)) * 20 ? sizes[size_t(round) % std::size(sizes)]
                                                      : std::uniform_int_distribution<size_t>(0, 6000)(rng);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(size) + " bytes");
    const std::vector<uint8_t> file = RandomFile(rng, size);
    WriteFile("fuzz.def", file);
    // What was loaded before, so that a refused load is seen to change nothing.
    std::memcpy(&before, RandomFile(rng, kRecord).data(), kRecord);
    definition.CurrentDefinition = before;
    definition.StoredDefinition = before;

    int error = veldrake::LoadDefinitionFile("FUZZ.DEF");
    if (size < kRecord) {
      EXPECT_EQ(error, 100);
      EXPECT_EQ(RecordBytes(definition.CurrentDefinition), RecordBytes(before));
      EXPECT_EQ(RecordBytes(definition.StoredDefinition), RecordBytes(before));
      continue;
    }
    ASSERT_EQ(error, 0);
    const std::vector<uint8_t> record(file.begin(), file.begin() + long(kRecord));
    EXPECT_EQ(RecordBytes(definition.CurrentDefinition), record);
    EXPECT_EQ(RecordBytes(definition.StoredDefinition), record);
    // Each text is as many of its own bytes as its length byte says, never more than its field.
    for (int field = 1; field <= veldrake::kFieldCount; ++field) {
      size_t at = kFieldOffset[field];
      size_t length = std::min<size_t>(file[at], FieldMax(field));
      EXPECT_EQ(veldrake::FieldText(definition.CurrentDefinition, field),
                std::string(file.begin() + long(at) + 1, file.begin() + long(at + 1 + length)))
          << "field " << field;
      EXPECT_LE(veldrake::EditableText(definition.CurrentDefinition, field).size(), FieldMax(field))
          << "field " << field;
    }

    ASSERT_EQ(veldrake::SaveDefinitionFile("saved.def"), 0);
    EXPECT_EQ(ReadFile("saved.def"), record);
  }
}

TEST(EscapeCodesFuzz, TextFormStaysInItsFieldAndConvertsBack) {
  std::mt19937 rng(27);
  const char alphabet[] = {27, 27, 27, 'e', 's', 'c', 'E', 'S', 'C', 'x', '&', '(', '0', 0, '\xFF'};
  for (int round = 0; round < 30000; ++round) {
    std::string code(std::uniform_int_distribution<size_t>(0, 24)(rng), ' ');
    bool anyByte = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
    for (char& c : code) {
      c = anyByte ? char(std::uniform_int_distribution<int>(0, 255)(rng))
                  : alphabet[std::uniform_int_distribution<size_t>(0, std::size(alphabet) - 1)(rng)];
    }
    std::string text = code;
    veldrake::EscapeToText(text);
    EXPECT_LE(text.size(), veldrake::kCodeMax);
    EXPECT_EQ(text.find(char(27)), std::string::npos) << "no escape byte is left in the text";
    if (!veldrake::TextFormFits(code)) {
      EXPECT_EQ(text.size(), veldrake::kCodeMax) << "a cut text fills its field";
      continue;
    }
    if (code.find("esc") != std::string::npos) continue;   // those letters read back as ESC
    std::string back = text;
    veldrake::TextToEscape(back);
    EXPECT_EQ(back, code) << "text " << text;
  }
}

TEST_F(Scenario, RandomDefinitionsOpenedAndSavedUnchangedInTheCodesFormKeepEveryByte) {
  std::mt19937 rng(1924);
  constexpr int kFiles = 60;
  std::vector<std::vector<uint8_t>> originals;
  for (int i = 0; i < kFiles; ++i) {
    originals.push_back(RandomFile(rng, kRecord));
    // The form saves nothing without a name; one of random bytes is never all blanks.
    if (originals.back()[0] == 0) originals.back()[0] = veldrake::kNameMax;
    WriteFile("r" + std::to_string(i) + ".def", originals.back());
    NewFile("r" + std::to_string(i));
    Esc();                 // " File already exists! "
    Key(pc::scan::F10);    // saved as it was shown
  }
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  for (int i = 0; i < kFiles; ++i) {
    std::vector<uint8_t> saved = ReadFile("r" + std::to_string(i) + ".def");
    ASSERT_EQ(saved.size(), kRecord) << "file " << i;
    std::string differ;
    for (size_t at = 0; at < kRecord; ++at) {
      if (saved[at] != originals[size_t(i)][at]) differ += " " + std::to_string(at);
    }
    EXPECT_EQ(differ, "") << "file " << i << " differs at";
  }
}

TEST_F(Scenario, AFlagStoredLongerThanItsBoxKeepsItsBytesUntilToggled) {
  std::vector<uint8_t> record(kRecord, 0);
  const struct { size_t at; std::string text; } fields[] = {{0, "Flags"}, {272, "Yes"}, {356, "No!"}};
  for (const auto& f : fields) {
    record[f.at] = uint8_t(f.text.size());
    std::copy(f.text.begin(), f.text.end(), record.begin() + long(f.at) + 1);
  }
  WriteFile("kept.def", record);
  WriteFile("toggled.def", record);
  NewFile("kept");
  Esc();
  Key(pc::scan::F10);
  NewFile("toggled");
  Esc();
  for (int i = 0; i < 12; ++i) Tab();  // to High ASCII
  Type(" ");
  Key(pc::scan::F10);
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile("kept.def"), record);
  std::vector<uint8_t> toggled = ReadFile("toggled.def");
  ASSERT_EQ(toggled.size(), kRecord);
  EXPECT_EQ(FieldAt(toggled, 272), "N");
  EXPECT_EQ(FieldAt(toggled, 356), "No!");
}
