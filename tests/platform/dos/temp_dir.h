// A fresh host directory under /tmp for one test, made the current directory for its life.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos/dos_error.h"
#include "tests/support/temp_dir.h"

namespace dos_test {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previous_ = cwd;
    temp_ = std::make_unique<testing_support::TempDirectory>();
    dir = temp_->path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    dos::ClearFaults();
  }
  void TearDown() override {
    dos::ClearFaults();
    if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
    temp_.reset();
  }

  // Host path of a name inside the test directory.
  std::string Host(const std::string& relative) const { return dir + "/" + relative; }

  void Write(const std::string& relative, const std::string& content) {
    std::ofstream out(Host(relative), std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << relative;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void MakeDir(const std::string& relative) { ASSERT_EQ(mkdir(Host(relative).c_str(), 0755), 0); }

  std::string dir;
  std::unique_ptr<testing_support::TempDirectory> temp_;

 private:
  std::string previous_;
};

}  // namespace dos_test
