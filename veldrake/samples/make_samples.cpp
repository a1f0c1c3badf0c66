// Writes the sample printer definitions into a directory (a program directory), through the
// editor's own conversion and file code. A sample that is there already is the user's now and
// is left alone, whatever it holds.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_file.h"
#include "platform/machine.h"
#include "platform/stream/stream_host.h"
#include "veldrake/definition_file.h"

namespace {

struct Sample {
  const char* fileName;
  // The seventeen fields in form order, codes in their text form.
  std::vector<std::string> fields;
};

const Sample kSamples[] = {
    {"laser.def",
     {"PCL Laser Printer", "esc(s1S", "esc(s0S", "esc(s3B", "esc(s0B", "esc&d0D", "esc&d@",
      "escE", "esc&l0O", "esc&l1O", "esc(s0P", "esc(s1P", "Y", "esc(s10H", "esc(s12H", "esc(s15H",
      "Y"}},
    {"dotmatrx.def",
     {"Dot Matrix Printer (9/24-pin)", "esc4", "esc5", "escE", "escF", "esc-1", "esc-0", "esc@", "",
      "", "escp0", "escp1", "Y", "escP", "escM", "escg", ""}},
};

std::string g_directory;

int WriteSamples() {
  veldrake::DefinitionFileState& definition = veldrake::DefinitionFile();
  std::string directory = dos::HostPathToDos(g_directory);
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  for (const Sample& sample : kSamples) {
    std::string path = directory + sample.fileName;
    uint8_t attr = 0;
    // Any entry of that name counts, in any letter case, a directory or a device included.
    if (dos::GetAttr(path, attr) == 0) continue;
    definition.CurrentDefinition = veldrake::PrinterDefinition{};
    for (int field = 1; field <= veldrake::kFieldCount; ++field) {
      std::string text = sample.fields[size_t(field - 1)];
      if (veldrake::IsCodeField(field)) veldrake::TextToEscape(text);
      veldrake::SetFieldText(definition.CurrentDefinition, field, text);
    }
    int error = veldrake::SaveDefinitionFile(path);
    if (error != 0) {
      std::fprintf(stderr, "make_samples: cannot write %s: %s\n", path.c_str(),
                   veldrake::DefinitionErrorText(error).c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples DIRECTORY\n");
    return 2;
  }
  g_directory = argv[1];
  pc::StreamHost host;
  return pc::RunProgram(host, {argv[0]}, WriteSamples);
}
