/*
 * Makes a uniquely named directory on construction and deletes it on destruction, optionally
 * entering it meanwhile.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

TempDirectory::TempDirectory(const std::string& parent) {
  std::string pattern = parent + "/vkXXXXXX";
  // mkdtemp replaces the X's in place, so the name is known only after it succeeds.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory in " + parent);
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TempWorkingDirectory::TempWorkingDirectory() {
  std::error_code error;
  previous_ = std::filesystem::current_path(error).string();
  if (error) throw std::runtime_error("the working directory is gone");
  std::filesystem::current_path(path(), error);
  if (error) throw std::runtime_error("cannot enter " + path());
}

TempWorkingDirectory::~TempWorkingDirectory() {
  std::error_code ignored;
  // Runs before the base destructor, so the directory is left before it is removed.
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace testing_support
