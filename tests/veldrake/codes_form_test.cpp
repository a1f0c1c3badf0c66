// The editor end to end on the headless host: New, the codes form, the bytes on disk.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/veldrake/scenario.h"
#include "toolbox/console/colours.h"

using namespace veldrake_test;

namespace {

const std::string E(1, char(27));

// A definition file with a name, a few codes and another program's bytes in the tail.
std::vector<uint8_t> Record(const std::string& name, size_t resetOffsetCode = 0,
                            const std::string& reset = "") {
  std::vector<uint8_t> record(2301, 0);
  record[0] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), record.begin() + 1);
  if (resetOffsetCode) {
    record[resetOffsetCode] = uint8_t(reset.size());
    std::copy(reset.begin(), reset.end(), record.begin() + long(resetOffsetCode) + 1);
  }
  for (size_t i = 377; i < record.size(); ++i) record[i] = uint8_t(i * 7 + 3);
  return record;
}

constexpr size_t kResetOffset = 41;

struct TypedField {
  std::string typed;
  size_t offset;
  std::string stored;
};

}  // namespace

TEST_F(Scenario, NewDefinitionTypedWithEscIsSavedFieldByField) {
  // The fields in the order the form visits them, with the record offset of each.
  const TypedField fields[] = {
      {"Laser esc One", 0, "Laser esc One"},  // the name is never converted
      {"esc(s1S", 104, E + "(s1S"},
      {"esc(s0S", 125, E + "(s0S"},
      {"ESC(s3B", 146, "ESC(s3B"},  // upper case stays letters
      {"esc(s0B", 167, E + "(s0B"},
      {"esc&d0D", 188, E + "&d0D"},
      {"esc&d@", 209, E + "&d@"},
      {"escE", 41, E + "E"},
      {"esc&l0O", 62, E + "&l0O"},
      {"esc&l1O", 83, E + "&l1O"},
      {"escsc", 230, E + "sc"},
      {"", 251, ""},
      {"  ", 272, "Y"},  // check box: two presses
      {"esc(s10H", 293, E + "(s10H"},
      {"esc(s12H", 314, E + "(s12H"},
      {"escescg", 335, E + E + "g"},
      {" ", 356, "N"},  // check box: one press
  };
  NewFile("laser");
  for (const auto& f : fields) Field(f.typed);
  Key(pc::scan::F10);
  Key(kAltX);
  EXPECT_EQ(Run(), 0);

  std::vector<uint8_t> record = ReadFile("laser.def");
  ASSERT_EQ(record.size(), 2301u);
  for (const auto& f : fields) {
    EXPECT_EQ(FieldAt(record, f.offset), f.stored) << "field at offset " << f.offset;
  }
  for (size_t i = 377; i < record.size(); ++i) ASSERT_EQ(record[i], 0) << "tail byte " << i;
}

TEST_F(Scenario, CheckBoxesStoreEmptyThenNThenY) {
  const struct {
    int presses;
    std::string stored;
  } cases[] = {{0, ""}, {1, "N"}, {2, "Y"}};
  for (const auto& c : cases) {
    std::string name = "box" + std::to_string(c.presses);
    NewFile(name);
    Type("Box");
    for (int i = 0; i < 12; ++i) Tab();  // to High ASCII
    Type(std::string(size_t(c.presses), ' '));
    Key(pc::scan::F10);
  }
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  for (const auto& c : cases) {
    auto record = ReadFile("box" + std::to_string(c.presses) + ".def");
    ASSERT_EQ(record.size(), 2301u);
    EXPECT_EQ(FieldAt(record, 272), c.stored) << c.presses << " presses";
  }
}

TEST_F(Scenario, FullFieldsKeepTheirLimits) {
  const std::string name40 = "A name of exactly forty characters, 1234";
  ASSERT_EQ(name40.size(), 40u);
  NewFile("limits");
  Key(pc::scan::Insert);      // insert mode: a full field refuses more
  Field(name40 + "XYZ");
  Field(std::string(17, 'k') + "esc");  // a full field ending in the letters e, s, c
  Key(pc::scan::F10);
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  auto record = ReadFile("limits.def");
  ASSERT_EQ(record.size(), 2301u);
  EXPECT_EQ(FieldAt(record, 0), name40);
  EXPECT_EQ(FieldAt(record, 104), std::string(17, 'k') + E);
}

TEST_F(Scenario, NewThenEscDeletesTheNewFile) {
  NewFile("gone");
  Esc();
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(FileExists("gone.def"));
  // The form ran on the new file before it went.
  EXPECT_NE(Row(AtKey(-2), 2).find("Printer Codes - Enter 'esc' for Escape Code "),
            std::string::npos);
}

TEST_F(Scenario, NewOnAnExistingNameWarnsThenOpensItAndEscLeavesItUntouched) {
  const auto original = Record("Old Printer", kResetOffset, E + "E");
  WriteFile("old.def", original);
  auto stamp = std::filesystem::last_write_time(PathOf("old.def"));
  NewFile("old");
  Esc();  // closes the warning
  Esc();  // abandons the form
  Key(kAltX);
  EXPECT_EQ(Run(), 0);

  const Screen& warning = AtKey(-3);
  bool found = false;
  for (int row = 1; row <= 25 && !found; ++row) {
    size_t column = Row(warning, row).find(" File already exists! ");
    if (column == std::string::npos) continue;
    found = true;
    const kx::ColourPair& box = kx::Colours().ErrorBox;
    EXPECT_EQ(Attr(warning, int(column) + 1, row), box.bg * 16 + box.fg);
  }
  EXPECT_TRUE(found) << Dump(warning);
  const Screen& form = AtKey(-2);
  EXPECT_EQ(Row(form, 4, 19, 29), "Old Printer");
  EXPECT_EQ(Row(form, 12, 19, 22), "escE");

  EXPECT_EQ(ReadFile("old.def"), original);
  EXPECT_EQ(std::filesystem::last_write_time(PathOf("old.def")), stamp);
}

TEST_F(Scenario, ACutCodeIsKeptWholeUnlessItsFieldIsEdited) {
  // 20 bytes with two ESC bytes: 24 characters of text, shown cut to 20.
  const std::string reset = E + "(s0p10h12v0s0b" + E + "&l0O";
  ASSERT_EQ(reset.size(), 20u);
  const struct {
    const char* what;
    std::vector<uint8_t> editKeys;
    std::string stored;
  } cases[] = {
      {"unchanged", {}, reset},
      {"first letter deleted", {pc::scan::Delete}, "sc(s0p10h12v0s0b" + E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host = RecordingHost();
    nextKeyTick = 0;
    host.caps.mouse = true;
    const auto original = Record("Cut", kResetOffset, reset);
    WriteFile("cut.def", original);
    NewFile("cut");
    Esc();
    for (int i = 0; i < 7; ++i) Tab();  // to Reset
    for (uint8_t scan : c.editKeys) Key(scan);
    Key(pc::scan::F10);
    Key(kAltX);
    EXPECT_EQ(Run(), 0);

    const Screen& form = AtKey(6);  // the first Tab: the form as it opened
    EXPECT_EQ(Row(form, 12, 3, 17), "Reset         \xAF") << Dump(form);
    EXPECT_EQ(Row(form, 11, 3, 17), "Underline Off :");
    EXPECT_EQ(Row(form, 12, 19, 38), "esc(s0p10h12v0s0besc");

    auto record = ReadFile("cut.def");
    ASSERT_EQ(record.size(), 2301u);
    EXPECT_EQ(FieldAt(record, kResetOffset), c.stored);
    // Everything else, the tail included, is the bytes the file had.
    record[kResetOffset] = original[kResetOffset];
    std::copy_n(original.begin() + kResetOffset + 1, 20, record.begin() + kResetOffset + 1);
    EXPECT_EQ(record, original);
  }
}

TEST_F(Scenario, OpeningAndAbandoningManyDefinitionsKeepsNoFileHandles) {
  WriteFile("many.def", Record("Many"));
  constexpr int kRounds = 60;
  for (int i = 0; i < kRounds; ++i) {
    NewFile("many");
    Esc();  // " File already exists! "
    Esc();  // abandon the form
  }
  Key(kAltX);
  struct rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit few = saved;
  few.rlim_cur = 48;  // fewer than the rounds: a handle left open in each would run out
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  int code = Run();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(code, 0);
  // Every round got as far as the form on the file's contents.
  const Screen& lastForm = AtKey(-2);
  EXPECT_EQ(Row(lastForm, 4, 19, 22), "Many") << Dump(lastForm);
}

TEST_F(Scenario, CodesFormShowsEachLabelFieldAndHelpLineInPlaceAndTabsInNumberedOrder) {
  const struct {
    const char* label;
    int labelColumn, row, fieldColumn, width;  // screen columns and row
    const char* helpLine;
  } fields[] = {
      {"Printer Name  :", 3, 4, 19, 40, " Printer Definition Name"},
      {"Italic On     :", 3, 6, 19, 20, " Italic On Code"},
      {"Italic Off    :", 3, 7, 19, 20, " Italic Off Code"},
      {"Bold On       :", 3, 8, 19, 20, " Bold On Code"},
      {"Bold Off      :", 3, 9, 19, 20, " Bold Off Code"},
      {"Underline On  :", 3, 10, 19, 20, " Underline On Code"},
      {"Underline Off :", 3, 11, 19, 20, " Underline Off Code"},
      {"Reset         :", 3, 12, 19, 20, " Printer Reset Code"},
      {"Portrait      :", 3, 13, 19, 20, " Portrait Printing"},
      {"Landscape     :", 3, 14, 19, 20, " Landscape Printing"},
      {"Fixed Space   :", 3, 15, 19, 20, " Fixed Space Font Code"},
      {"Proportional  :", 3, 16, 19, 20, " Proportional Font Code"},
      {"High ASCII    :", 3, 17, 19, 1, " Leave BLANK if a printer CAN NOT cope with High ASCII"},
      {"CPI 10        :", 3, 18, 19, 20, " 10 Characters per inch"},
      {"CPI 12        :", 3, 19, 19, 20, " 12 Characters per inch"},
      {"CPI 15        :", 3, 20, 19, 20, " 15 Characters per inch"},
      {"PCL Graphics  :", 43, 6, 59, 1,
       " Leave BLANK if the printer can not handle PCL raster graphics codes "},
  };
  NewFile("lay");
  for (size_t i = 0; i < std::size(fields); ++i) Tab();
  Esc();
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  const int firstTab = 5;  // Alt+N, three letters and F10 come first
  const Screen& form = AtKey(firstTab);
  EXPECT_EQ(Row(form, 2, 3, 46), "Printer Codes - Enter 'esc' for Escape Code ") << Dump(form);
  EXPECT_EQ(Row(form, 24, 48, 78), "Press F10 to Save, ESC To Abort");
  EXPECT_EQ(uint8_t(Row(form, 2)[0]), 218);
  EXPECT_EQ(uint8_t(Row(form, 24)[79]), 217);
  for (size_t i = 0; i < std::size(fields); ++i) {
    const auto& f = fields[i];
    SCOPED_TRACE(f.label);
    EXPECT_EQ(Row(form, f.row, f.labelColumn, f.labelColumn + 14), f.label);
    EXPECT_EQ(Attr(form, f.labelColumn, f.row), 0x1F);
    EXPECT_EQ(Row(form, f.row, f.fieldColumn, f.fieldColumn + f.width - 1),
              std::string(size_t(f.width), char(176)));
    EXPECT_EQ(Attr(form, f.fieldColumn, f.row), 0x30);
    EXPECT_NE(uint8_t(Row(form, f.row)[size_t(f.fieldColumn + f.width - 1)]), 176)
        << "the field is no wider than its width";
    // Field i + 1 is current when Tab number i + 1 arrives.
    std::string help = f.helpLine;
    help.resize(80, ' ');
    EXPECT_EQ(Row(AtKey(firstTab + int(i)), 25), help);
  }
  EXPECT_EQ(Row(AtKey(-2), 25).substr(0, 24), " Printer Definition Name") << "Tab wraps";
}
