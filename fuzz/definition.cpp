// The definition loader, the codes form and `--print` over any file given as a definition.
// A file of at least one record loads byte for byte and prints; a shorter one does neither.
// What is printed holds no byte a terminal could take as a command, a line a field with its
// label. The codes form opened on the file and saved untouched (F10) leaves the record on
// disk as it was; where it cannot be saved (no name), Esc leaves the file alone.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/keyboard_layout.h"
#include "toolbox/startup.h"
#include "veldrake/codes_form.h"
#include "veldrake/definition_file.h"
#include "veldrake/print_definition.h"
#include "veldrake/printer.h"

namespace {

using fuzz::Check;
namespace scan = pc::scan;

void CheckPrinted(const std::string& printed, const veldrake::PrinterDefinition& definition) {
  for (char c : printed) {
    Check(c == '\n' || (c >= ' ' && c <= '~'), "--print writes a byte a terminal may act on");
  }
  Check(printed == veldrake::DefinitionAsText(definition),
        "--print gives other text than the loaded record");
  // One line a field, each led by its label: the name, the fourteen codes, the two flags.
  size_t lines = 0;
  for (size_t at = 0; at < printed.size(); at = printed.find('\n', at) + 1) ++lines;
  Check(lines == veldrake::kFieldCount && printed.back() == '\n',
        "--print gives other than a line a field");
  Check(printed.compare(0, veldrake::CodesFormLabel(veldrake::kNameField).size(),
                        veldrake::CodesFormLabel(veldrake::kNameField)) == 0,
        "--print does not begin with the name's label");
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

  std::string printed, error;
  const int printResult = veldrake::PrintDefinitionFile(host, printed, error);
  Check((printResult == 0) == whole,
        "--print of a file " + std::to_string(size) + " bytes long: " + error);

  fuzz::TestMachine t;
  t.host.stallLimitTicks = 200;
  t.Start();
  kx::StartToolbox();
  veldrake::InitPrinter();
  const int loaded = veldrake::LoadDefinitionFile("PRINTER.DEF");
  Check((loaded == 0) == whole,
        "a file " + std::to_string(size) + " bytes long loaded: " + std::to_string(loaded));
  if (!whole) return 0;
  Check(std::memcmp(&veldrake::CurrentDefinition, data, veldrake::kDefinitionBytes) == 0,
        "the loaded record is not the file's first bytes");
  CheckPrinted(printed, veldrake::CurrentDefinition);

  veldrake::CurrentFileName = "PRINTER.DEF";
  veldrake::NewFileCreated = false;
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
