// VELDRAKE, the printer definition editor, full-screen in the user's terminal.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos_path.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_host.h"
#include "veldrake/veldrake_main.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "Usage: veldrake\n"
          "Printer definition editor: creates and edits printer definition files (*.def)\n"
          "in the current directory, full-screen in this terminal, with keyboard and mouse.\n"
          "  --help     show this text\n"
          "  --version  show the version\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", veldrake::kProgramName, veldrake::kVersion);
      return 0;
    }
  }
  pc::TerminalHost host;
  std::string error;
  if (!host.Open(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return pc::RunProgram(host, dos::ProgramArguments(argc, argv), veldrake::VeldrakeMain);
}
