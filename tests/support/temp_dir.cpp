#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

TempDirectory::TempDirectory() {
  char pattern[] = "/tmp/vkXXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a directory in /tmp");
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testing_support
