// A fresh headless machine with the toolbox started and a temporary directory made current,
// for help tests. The host keeps the screen as it stood when each scripted key or click
// reached the program, so that what a window showed can be read after it has closed.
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
#include "platform/headless/headless_host.h"
#include "platform/keyboard_layout.h"
#include "platform/machine.h"
#include "tests/support/screen_copy.h"
#include "tests/support/temp_dir.h"
#include "toolbox/help/topic_scan.h"
#include "toolbox/startup.h"

namespace help_test {

// The lines joined with CR LF after each.
inline std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The names of the topics a search found, in its order.
inline std::vector<std::string> NamesOf(const std::vector<kx::FoundTopic>& found) {
  std::vector<std::string> names;
  for (const kx::FoundTopic& topic : found) names.push_back(topic.name);
  return names;
}

// A small help file: a contents page with two hot spots, two topics with keyword and see-also
// lines, and one see-also name that names no topic.
inline const std::vector<std::string> kExample = {
    "**Contents**",
    "\x8E{F15}Help Contents{N00}",
    "",
    "[Opening a file^Opening Files]   [Saving a file^Saving Files]",
    "KEYWORDS: index overview",
    "*END*",
    "This line is outside any topic and is never shown.",
    "*Opening Files*",
    "Choose Open from the File menu and pick a file from the list.",
    "KEYWORDS: load read",
    "SEE ALSO: Saving Files|Contents",
    "*END*",
    "*Saving Files*",
    "Press F10 in the form to save the file.",
    "SEE ALSO: Opening Files|Nowhere",
    "*END*",
};

// The screen and the cursor at one moment.
struct Snapshot : testing_support::ScreenCopy {
  int cursorColumn = 0, cursorRow = 0;  // 1-based
  uint16_t cursorShape = 0;
  std::string Text(int rows = 25) const {
    std::string s;
    for (int r = 1; r <= rows; ++r) s += Row(r) + "\n";
    return s;
  }
  bool Shows(const std::string& text) const { return Text(pc::kMaxRows).find(text) != std::string::npos; }
};

inline Snapshot SnapshotOf(const pc::Machine& machine) {
  Snapshot shot;
  shot.video = machine.video;
  shot.cursorColumn = machine.cursorColumn + 1;
  shot.cursorRow = machine.cursorRow + 1;
  shot.cursorShape = machine.cursorShape;
  return shot;
}

class RecordingHost : public pc::HeadlessHost {
 public:
  void PollInput(pc::Machine& machine) override {
    const Snapshot before = SnapshotOf(machine);
    const bool keyBefore = machine.KeyWaiting();
    const uint8_t buttonsBefore = machine.mouse.buttons;
    HeadlessHost::PollInput(machine);
    // A key arriving or a button going down; pointer moves and releases are not counted.
    if ((!keyBefore && machine.KeyWaiting()) || (machine.mouse.buttons & ~buttonsBefore) != 0)
      atAction.push_back(before);
  }
  // [k]: the screen when scripted key or button press k (0-based) reached the program.
  std::vector<Snapshot> atAction;
};

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<testing_support::TempWorkingDirectory>();
  }
  void TearDown() override {
    dos::CloseText(file);
    temp_.reset();
  }

  // After the members of the derived tests, which may still give memory back to the machine.
  ~HelpTest() override {
    if (machine_) pc::InstallMachine(nullptr);
  }

  // The host's capabilities may be changed before Start().
  pc::Machine& Start() {
    machine_ = std::make_unique<pc::Machine>(host);
    pc::InstallMachine(machine_.get());
    kx::StartToolbox();
    return *machine_;
  }
  pc::Machine& machine() { return *machine_; }
  Snapshot Now() const { return SnapshotOf(*machine_); }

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

  // Scripted input, a few ticks apart as a person's: a key pressed while a box beeps would be
  // flushed with the beep.
  void Key(uint8_t character, uint8_t scan) {
    tick_ += 4;
    host.Key(character, scan, tick_);
  }
  void Ext(uint8_t scan) { Key(0, scan); }
  // A character key, with the scan code of its key.
  void Type(char c) { Key(uint8_t(c), pc::ScanCodeOfCharacter(uint8_t(c))); }
  void Esc() { Key(pc::ch::Esc, pc::scan::Esc); }
  void Enter() { Key(pc::ch::Enter, pc::scan::Enter); }
  void Tab() { Key(pc::ch::Tab, pc::scan::Tab); }
  void Backspace() { Key(pc::ch::Backspace, pc::scan::Backspace); }
  void Click(int column, int row, int button = 0) {
    tick_ += 4;
    host.MoveTo(column, row, tick_);
    host.Press(button, tick_);
    host.Release(button, tick_ + 1);
  }
  // The screen when key or click k (0-based; negative counts from the end) arrived.
  const Snapshot& At(int k) {
    static const Snapshot none{};
    const int index = k < 0 ? int(host.atAction.size()) + k : k;
    if (index < 0 || index >= int(host.atAction.size())) {
      ADD_FAILURE() << "no screen for action " << k << " of " << host.atAction.size();
      return none;
    }
    return host.atAction[size_t(index)];
  }

  RecordingHost host;
  dos::TextFile file;

 private:
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<testing_support::TempWorkingDirectory> temp_;
  uint32_t tick_ = 0;
};

}  // namespace help_test
