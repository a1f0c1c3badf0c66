// check_help FILE...: reports what would go wrong when the help viewer and the help search
// read each help file, one problem a line as "file:line: problem". Exit code 0 when every
// file is clean, 1 when one has problems, 2 when one cannot be read.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/cp437.h"
#include "toolbox/help/help_check.h"

namespace {

// Text goes to a terminal: control bytes are written as codes, never sent. Text from a help
// file shows the upper half of code page 437 as its characters; a host file name is left as
// it is.
std::string Printable(const std::string& text, bool fromHelpFile) {
  std::string shown;
  for (unsigned char c : text) {
    if (c < 32 || c == 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      shown += code;
    } else if (fromHelpFile) {
      pc::AppendUtf8(shown, pc::Cp437ToUnicode(c));
    } else {
      shown += char(c);
    }
  }
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: check_help FILE...\n";
    return 2;
  }
  int result = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const std::string shownName = Printable(name, false);
    struct stat st{};
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      std::cerr << shownName << ": not a readable file\n";
      result = 2;
      continue;
    }
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.good() && !in.eof()) {
      std::cerr << shownName << ": cannot be read\n";
      result = 2;
      continue;
    }
    const auto problems = kx::CheckHelpText(bytes.str());
    for (const auto& problem : problems)
      std::cout << shownName << ":" << problem.line << ": " << Printable(problem.message, true)
                << "\n";
    if (!problems.empty() && result == 0) result = 1;
  }
  return result;
}
