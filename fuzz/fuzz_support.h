// What the fuzz targets share: a property that fails aborts, so that libFuzzer keeps the input
// as a crash; the inputs are tried in a scratch directory of the process's own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace fuzz {

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
  std::abort();
}

inline void Check(bool holds, const std::string& what) {
  if (!holds) Fail(what);
}

// The headless machine of the tests with its clock at the host's time: by a clock days behind,
// every directory would look changed a moment ago, and be watched (see below).
class TestMachine : public testing_support::TestMachine {
 public:
  TestMachine() { host.SetClock(std::time(nullptr)); }
};

// The directory every input of the process is tried in, the working directory meanwhile, so
// that files are named to DOS relative to it. It is made once, in memory where the host has
// such a file system, and its entries are made once and then only written over: a directory
// changed a moment ago is watched by the DOS layer, and a watch costs some 20 ms to tear down
// when each input's machine goes, many times what an input costs.
class Scratch {
 public:
  Scratch() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  static const std::string& path() {
    static const testing_support::TempDirectory directory(
        access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp");
    return directory.path();
  }

  // Writes `bytes` over the host file `name` in the directory (making it the first time).
  void Write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    Check(out.good(), "cannot write " + name + " in the scratch directory");
  }

 private:
  std::filesystem::path previous_;
};

}  // namespace fuzz
