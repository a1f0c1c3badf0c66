// The definition loader, the codes form, `--print` and `--test-page` over any file given as a
// definition. A file of at least one record loads byte for byte and prints; a shorter one does
// neither. What is printed holds no byte a terminal could take as a command, a line a field
// with its label, and under a code only what a family's reading of the whole code says. The
// codes form opened on the file and saved untouched (F10) leaves the record on disk as it was;
// where it cannot be saved (no name), Esc leaves the file alone. The test page holds every
// code as stored.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/keyboard_layout.h"
#include "toolbox/startup.h"
#include "veldrake/code_explain.h"
#include "veldrake/codes_form.h"
#include "veldrake/definition_file.h"
#include "veldrake/print_definition.h"
#include "veldrake/printer.h"
#include "veldrake/test_page.h"
#include "veldrake/printer_commands.h"

namespace {

using fuzz::Check;
namespace scan = pc::scan;

void CheckPrinted(const std::string& printed, const veldrake::PrinterDefinition& definition) {
  for (char c : printed) {
    Check(c == '\n' || (c >= ' ' && c <= '~'), "--print writes a byte a terminal may act on");
  }
  Check(printed == veldrake::DefinitionAsText(definition),
        "--print gives other text than the loaded record");
  // One line a field, each led by its label: the name, the fourteen codes, the two flags;
  // between them only the indented lines that explain the codes.
  size_t lines = 0;
  for (size_t at = 0; at < printed.size(); at = printed.find('\n', at) + 1) {
    if (printed[at] != ' ') ++lines;
  }
  Check(lines == veldrake::kFieldCount && printed.back() == '\n',
        "--print gives other than a line a field");
  Check(printed.compare(0, veldrake::CodesFormLabel(veldrake::kNameField).size(),
                        veldrake::CodesFormLabel(veldrake::kNameField)) == 0,
        "--print does not begin with the name's label");
}

// The test page sends every code as stored, begins with the reset and ends with it and a form
// feed; the characters above 127 and the raster picture go out only where their flag says Y.
void CheckTestPage(const veldrake::PrinterDefinition& definition) {
  const std::string job = veldrake::TestPageJob(definition);
  const std::string reset = definition.reset.Text();
  Check(job.compare(0, reset.size(), reset) == 0, "the test page does not begin with the reset");
  Check(job.size() > reset.size() && job.compare(job.size() - reset.size() - 1, std::string::npos,
                                                 reset + "\f") == 0,
        "the test page does not end with the reset and a form feed");
  for (int field = 1; field <= veldrake::kFieldCount; ++field) {
    if (!veldrake::IsCodeField(field)) continue;
    const std::string code = veldrake::FieldText(definition, field);
    Check(job.find(code) != std::string::npos, "the test page leaves out a code");
    Check(code.empty() || job.find(veldrake::PrintableText(code, true)) != std::string::npos,
          "the test page does not name a code");
  }
  // Lines longer than any run of bytes that codes placed side by side could make up.
  std::string firstRow = "128-159        ";
  for (int c = 128; c < 160; ++c) firstRow += std::string(1, char(c)) + (c < 159 ? " " : "\r\n");
  const bool highAscii = definition.highAscii.Text().substr(0, 1) == "Y";
  Check((job.find(firstRow) != std::string::npos) == highAscii,
        "the characters above 127 go out other than High ASCII says");
  const bool pcl = definition.pclGraphics.Text().substr(0, 1) == "Y";
  Check((job.find("PCL Graphics   on: a raster picture of 32 by 32 dots at 75 dpi below\r\n") !=
         std::string::npos) == pcl,
        "the raster picture goes out other than PCL Graphics says");
}

using Reading = std::optional<std::vector<veldrake::PrinterCommand>>;

// The lines a family's reading gives: its name, then a command a line.
std::vector<std::string> ReadingLines(const std::string& family, const Reading& commands) {
  std::vector<std::string> lines;
  for (const veldrake::PrinterCommand& command : commands.value_or(Reading::value_type{})) {
    lines.push_back((lines.empty() ? family + ": " : std::string(family.size() + 2, ' ')) +
                    command.meaning);
  }
  return lines;
}

// A code is explained only as a family reads it whole: by the one family that reads it; where
// both do, once naming both if they read it alike, else by one of them or by both. Text alone,
// a flag and the name are never explained.
void CheckExplained(const veldrake::PrinterDefinition& definition) {
  const veldrake::CodeExplanations explained = veldrake::ExplainCodes(definition);
  for (int field = 1; field <= veldrake::kFieldCount; ++field) {
    const std::vector<std::string>& lines = explained[size_t(field)];
    const std::string code = veldrake::FieldText(definition, field);
    const std::string where = "field " + std::to_string(field) + " is explained ";
    if (!veldrake::IsCodeField(field) || code.empty() || uint8_t(code[0]) >= 32) {
      Check(lines.empty(), where + "though it holds no command");
      continue;
    }
    const Reading pclReading = veldrake::ReadPclCode(code);
    const auto pcl = ReadingLines("PCL 5", pclReading);
    const auto escP = ReadingLines("ESC/P", veldrake::ReadEscPCode(code));
    auto both = pcl;
    both.insert(both.end(), escP.begin(), escP.end());
    if (pcl.empty() || escP.empty()) {
      Check(lines == both, where + "as no family alone reads it");
    } else if (ReadingLines("", pclReading) == ReadingLines("", veldrake::ReadEscPCode(code))) {
      Check(lines == ReadingLines("PCL 5, ESC/P", pclReading), where + "not as both read it");
    } else {
      Check(lines == pcl || lines == escP || lines == both, where + "as neither family reads it");
    }
  }
}

std::string HostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Scratch scratch;
  scratch.Write("printer.def", bytes);
  const std::string host = scratch.path() + "/printer.def";
  const bool whole = size >= veldrake::kDefinitionBytes;
  // The readers take any bytes, of any length; what they say is plain text.
  for (const Reading& commands : {veldrake::ReadPclCode(bytes), veldrake::ReadEscPCode(bytes)}) {
    for (const veldrake::PrinterCommand& command : commands.value_or(Reading::value_type{})) {
      Check(!command.meaning.empty(), "a command without a meaning");
      for (char c : command.meaning) Check(c >= ' ' && c <= '~', "a meaning that is not plain text");
    }
  }

  std::string printed, error;
  const int printResult = veldrake::PrintDefinitionFile(host, printed, error);
  Check((printResult == 0) == whole,
        "--print of a file " + std::to_string(size) + " bytes long: " + error);

  fuzz::TestMachine t;
  t.host.stallLimitTicks = 200;
  t.Start();
  kx::StartToolbox();
  const int loaded = veldrake::LoadDefinitionFile("PRINTER.DEF");
  Check((loaded == 0) == whole,
        "a file " + std::to_string(size) + " bytes long loaded: " + std::to_string(loaded));
  if (!whole) return 0;
  Check(std::memcmp(&veldrake::DefinitionFile().CurrentDefinition, data, veldrake::kDefinitionBytes) == 0,
        "the loaded record is not the file's first bytes");
  CheckPrinted(printed, veldrake::DefinitionFile().CurrentDefinition);
  CheckTestPage(veldrake::DefinitionFile().CurrentDefinition);
  CheckExplained(veldrake::DefinitionFile().CurrentDefinition);

  veldrake::DefinitionFile().CurrentFileName = "PRINTER.DEF";
  veldrake::CodesForm().NewFileCreated = false;
  t.host.Extended(scan::F10);
  for (int i = 0; i < 4; ++i) t.host.Key(27, scan::Esc);
  try {
    veldrake::RunCodesForm();
  } catch (const pc::ScriptExhausted&) {
    fuzz::Fail("the codes form waited for more than F10 and Esc");
  }
  const std::string after = HostFile(host);
  Check(after == bytes || after == bytes.substr(0, veldrake::kDefinitionBytes),
        "the codes form saved untouched changed the record");
  return 0;
}
