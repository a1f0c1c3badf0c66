// VELDRAKE, the printer definition editor, full-screen in the user's terminal.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos_path.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_host.h"
#include "veldrake/veldrake_main.h"

namespace {

// What the user is told when the terminal cannot be taken over.
std::string RefusalMessage(const pc::TerminalRefusal& refusal) {
  std::string line = "veldrake: ";
  switch (refusal.reason) {
    case pc::TerminalRefusal::Reason::NotATerminal:
      return line + "needs a terminal: its standard input and output must not be redirected";
    case pc::TerminalRefusal::Reason::CannotMoveCursor:
      return line + "needs a terminal that can move the cursor, and the terminal type \"" +
             refusal.terminalType +
             "\" named by TERM cannot (set TERM to the terminal's type, for example xterm)";
    case pc::TerminalRefusal::Reason::NoSettings:
      return line + "cannot set up the terminal: " + refusal.detail;
  }
  return line + "needs a terminal";
}

}  // namespace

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
  pc::TerminalRefusal refusal;
  if (!host.Open(refusal)) {
    std::fprintf(stderr, "%s\n", RefusalMessage(refusal).c_str());
    return 1;
  }
  return pc::RunProgram(host, dos::ProgramArguments(argc, argv), veldrake::VeldrakeMain);
}
