// A fresh host directory under /tmp for one test, made the current directory for its life.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace dos_test {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<testing_support::TempWorkingDirectory>();
    dir = temp_->path();
    machine.Start();
  }
  void TearDown() override { temp_.reset(); }

  // The host's file clock, as the drive's kept listings read it, `seconds` after the real
  // one: every file made so far lies that far back.
  void SetClockAhead(int seconds) {
    dos::TheDrive().listings.SetFileClock([seconds] {
      timespec now = dos::HostFileClock();
      now.tv_sec += seconds;
      return now;
    });
  }

  // The modification time of an entry a day back.
  void SetLongAgo(const std::string& relative) {
    timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Host(relative).c_str(), times, 0), 0) << relative;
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
  std::unique_ptr<testing_support::TempWorkingDirectory> temp_;
  // The DOS layer keeps its faults and its drive on the running machine.
  testing_support::TestMachine machine;
};

}  // namespace dos_test
