// VELDRAKE, the printer definition editor, full-screen in the user's terminal.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dos_path.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_host.h"
#include "veldrake/print_definition.h"
#include "veldrake/test_page_command.h"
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
  // Reached only for a reason the switch does not name, so the user still gets a usable sentence.
  return line + "needs a terminal";
}

// The exit code of a command whose whole answer is `text` on standard output: 1, with one line
// saying why, when it cannot all be written there (a full disk, a closed pipe).
int WriteStandardOutput(const std::string& text) {
  // Cleared so that a failure which sets no errno is not explained by a value left from an earlier
  // call.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // The flush comes first in the condition so that it runs even after a short write. Output is
  // buffered, so a full disk may show only here, after fwrite has reported success.
  if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return 0;
  // Kept in a variable before fprintf, which may change errno itself. EIO stands in when the
  // failure left no number, because strerror(0) would describe a success.
  const int failed = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "veldrake: cannot write standard output: %s\n", std::strerror(failed));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The first word known here decides and ends the program, so "--print A.def --help" prints the
  // definition. Other words are passed over and reach the editor below. This all happens before
  // the terminal is opened, so these commands also work with redirected input and output.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      return WriteStandardOutput(
          "Usage: veldrake\n"
          "       veldrake --print FILE.def\n"
          "       veldrake --test-page FILE.def [--printer [QUEUE]]\n"
          "Printer definition editor: creates and edits printer definition files (*.def)\n"
          "in the current directory, full-screen in this terminal, with keyboard and mouse.\n"
          "  --print FILE.def  write the definition as text (ESC as esc, other control\n"
          "                    bytes as <NN>) and change nothing; for git diff as textconv\n"
          "  --test-page FILE.def\n"
          "                    write a print job that tries every code of the definition\n"
          "  --printer [QUEUE] send it to that print queue (without QUEUE: the default one)\n"
          "  --help            show this text\n"
          "  --version         show the version\n");
    }
    if (std::strcmp(argv[i], "--print") == 0) {
      // The next word is taken as the file name whatever it looks like: "--print --help" looks for
      // a file called "--help".
      if (i + 1 >= argc) {
        std::fprintf(stderr, "veldrake: --print needs the name of a definition file\n");
        return 1;
      }
      std::string text, error;
      // On failure nothing has gone to standard output, so a program reading it gets no partial
      // definition, only the exit code 1.
      if (veldrake::PrintDefinitionFile(argv[i + 1], text, error) != 0) {
        std::fprintf(stderr, "veldrake: %s: %s\n",
                     veldrake::PrintableText(argv[i + 1], false).c_str(), error.c_str());
        return 1;
      }
      return WriteStandardOutput(text);
    }
    // Either word leads here, so the two options may come in either order. The whole command line
    // is handed over, not just the part from this word on.
    if (std::strcmp(argv[i], "--test-page") == 0 || std::strcmp(argv[i], "--printer") == 0) {
      return veldrake::TestPageCommand(argc, argv);
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      return WriteStandardOutput(std::string(veldrake::kProgramName) + " " + veldrake::kVersion +
                                 "\n");
    }
  }
  pc::TerminalHost host;
  // Inside GNU screen the mouse is off, so that Esc acts at once; VELDRAKE_MOUSE=1 asks for it.
  const char* mouse = std::getenv("VELDRAKE_MOUSE");
  // Set before Open, which takes over the terminal. Only the exact value "1" counts: an unset or
  // empty variable, "0" or "yes" asks for nothing.
  host.WantMouseInsideScreen(mouse != nullptr && std::strcmp(mouse, "1") == 0);
  pc::TerminalRefusal refusal;
  // When the terminal is refused the editor never starts, and the reason goes to standard error as
  // one line.
  if (!host.Open(refusal)) {
    std::fprintf(stderr, "%s\n", RefusalMessage(refusal).c_str());
    return 1;
  }
  // The host is a local of main, so it outlives the editor that runs on it and is destroyed only
  // after the exit code is known.
  return pc::RunProgram(host, dos::ProgramArguments(argc, argv), veldrake::VeldrakeMain,
                        dos::ProgramPath(argv[0]));
}
