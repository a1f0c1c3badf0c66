// Commands run through the shell by the tests that drive the built or the installed editor.
#pragma once

#include <string>

namespace veldrake_test {

struct ShellRun {
  int exitCode = -1;   // -1 when the command could not be started or did not exit
  std::string output;  // its standard output
};

// Runs `command` with /bin/sh and reads its standard output to the end.
ShellRun RunShell(const std::string& command);
// The standard output alone.
inline std::string ShellOutput(const std::string& command) { return RunShell(command).output; }

struct CommandRun {
  int exitCode = -1;
  std::string out, err;  // its standard output and its standard error
};
// Runs `command` with /bin/sh, its standard error into a scratch file; both read to the end.
CommandRun RunCommand(const std::string& command);

// `text` in single quotes for the shell.
std::string Quoted(const std::string& text);

}  // namespace veldrake_test
