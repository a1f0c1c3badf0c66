/*
 * Collects a shell command's exit code and output through a pipe; standard error needs a file,
 * since popen's pipe carries standard output alone.
 */
#include "tests/veldrake/shell.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"

namespace veldrake_test {

ShellRun RunShell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    run.output.append(buffer, got);
  }
  const int status = pclose(pipe);
  // A command shell ended by a signal gives -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

CommandRun RunCommand(const std::string& command) {
  testing_support::TempDirectory scratch;
  const std::string errPath = scratch.path() + "/stderr";
  // The parentheses put the whole of `a; b` under the redirection, not just `b`.
  ShellRun run = RunShell("(" + command + ") 2>" + Quoted(errPath));
  std::ifstream err(errPath, std::ios::binary);
  return {run.exitCode, std::move(run.output), std::string(std::istreambuf_iterator<char>(err), {})};
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // For example, `it's` becomes `'it'\''s'`.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace veldrake_test
