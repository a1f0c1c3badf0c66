// A fresh headless machine with the toolbox started and a temporary directory made current,
// for help tests: help files are written there in the DOS way (CR LF line ends).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/text_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/startup.h"

namespace help_test {

// The lines joined with CR LF after each; character 141 and 142 may be written as \x8D, \x8E.
inline std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The screen as it stood at some moment, read back like the live one.
struct Snapshot {
  std::array<uint8_t, pc::kVideoBytes> video{};
  uint8_t Char(int column, int row) const {
    return video[size_t(((row - 1) * 80 + column - 1) * 2)];
  }
  uint8_t Attr(int column, int row) const {
    return video[size_t(((row - 1) * 80 + column - 1) * 2 + 1)];
  }
  std::string Row(int row, int from = 1, int to = 80) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += char(Char(c, row));
    return s;
  }
  std::string Text() const {
    std::string s;
    for (int r = 1; r <= pc::kMaxRows; ++r) s += Row(r) + "\n";
    return s;
  }
};

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previous_ = cwd;
    temp_ = std::make_unique<testing_support::TempDirectory>();
    ASSERT_EQ(chdir(temp_->path().c_str()), 0);
  }
  void TearDown() override {
    dos::CloseText(file);
    if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
  }

  pc::Machine& Start() {
    pc::Machine& machine = tm.Start();
    kx::StartToolbox();
    return machine;
  }

  void Write(const std::string& name, const std::string& content) {
    std::ofstream out(temp_->path() + "/" + name, std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << name;
  }
  std::string HostPath(const std::string& name) const { return temp_->path() + "/" + name; }

  // Opens a help file written by Write, by its DOS name.
  void Open(const std::string& dosName) {
    dos::CloseText(file);
    ASSERT_EQ(dos::OpenText(dosName, file), 0) << dosName;
  }

  // Keeps a copy of the screen on every pass of every wait, so that what a box showed while
  // it waited can be read after it has restored the screen.
  void RecordScreensWhileWaiting() {
    kx::IdleHookEnabled = true;
    kx::IdleHook = [this] {
      Snapshot shot;
      shot.video = tm.machine().video;
      if (shots.empty() || shots.back().video != shot.video) shots.push_back(shot);
    };
  }
  // The last recorded screen that holds `text`, or none.
  const Snapshot* ShotWith(const std::string& text) const {
    for (auto it = shots.rbegin(); it != shots.rend(); ++it)
      if (it->Text().find(text) != std::string::npos) return &*it;
    return nullptr;
  }

  testing_support::TestMachine tm;
  dos::TextFile file;
  std::vector<Snapshot> shots;

 private:
  std::unique_ptr<testing_support::TempDirectory> temp_;
  std::string previous_;
};

}  // namespace help_test
