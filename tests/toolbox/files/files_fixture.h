// A fresh headless machine with the toolbox started, and a scratch directory on the host that
// the test fills with files; its DOS path ends in a backslash.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos/dos_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/startup.h"

namespace files_test {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.host.caps.mouse = true;
    t.Start();
    kx::StartToolbox();
    kx::EventWait().SaverTimeout = 0;
    dosDir = dos::HostPathToDos(temp.path()) + "\\";
  }

  std::string Host(const std::string& relative) const { return temp.path() + "/" + relative; }
  void Write(const std::string& relative, const std::string& content) {
    std::ofstream out(Host(relative), std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << relative;
  }
  void MakeDir(const std::string& relative) { ASSERT_EQ(mkdir(Host(relative).c_str(), 0755), 0); }
  // Sets a host entry's modification time to a local date and time.
  void Touch(const std::string& relative, int year, int month, int day, int hour, int minute,
             int second) {
    tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    timeval times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(utimes(Host(relative).c_str(), times), 0) << relative;
  }

  testing_support::TestMachine t;
  testing_support::TempDirectory temp;
  std::string dosDir;
};

}  // namespace files_test
