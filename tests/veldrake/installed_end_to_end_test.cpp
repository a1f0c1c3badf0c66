// The installed editor, started from an empty directory in a real pseudo-terminal (tmux): it
// finds its data in share/veldrake/ and makes its definitions where the user is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/veldrake/shell.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuildDir = fs::path(TEST_DIR).parent_path().string();

using veldrake_test::Quoted;
using veldrake_test::ShellOutput;

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(entry.path(), dir).string());
  }
  return names;
}

class InstalledEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ShellOutput("tmux -V 2>/dev/null").empty()) GTEST_SKIP() << "tmux is not installed";
    stage = std::make_unique<testing_support::TempDirectory>();
    prefix = stage->path() + "/usr";
    std::string install =
        ShellOutput("cmake --install " + kBuildDir + " --prefix " + prefix + " 2>&1");
    ASSERT_TRUE(fs::exists(prefix + "/bin/veldrake")) << install;
    work = stage->path() + "/work";
    fs::create_directory(work);
    installed = Entries(prefix);
    socket = "veldrake_inst_" + std::to_string(getpid());
    std::string script = "cd " + Quoted(work) + " && TERM=tmux-256color " +
                         Quoted(prefix + "/bin/veldrake") + "; echo \"PROMPT exit=$?\"; sleep 60";
    Tmux("new-session -d -x 80 -y 25 -s vd " + Quoted(script));
  }

  void TearDown() override {
    if (!socket.empty()) Tmux("kill-server");
  }

  std::string Tmux(const std::string& arguments) {
    return ShellOutput("tmux -f /dev/null -L " + socket + " " + arguments + " 2>&1");
  }
  void Send(const std::string& keys) { Tmux("send-keys -t vd " + keys); }
  void SendText(const std::string& text) { Tmux("send-keys -t vd -l " + Quoted(text)); }
  // The screen once `text` shows on it, within ten seconds.
  std::string WaitFor(const std::string& text) {
    std::string screen;
    for (int attempt = 0; attempt < 200; ++attempt) {
      screen = Tmux("capture-pane -p -t vd");
      if (screen.find(text) != std::string::npos) return screen;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "\"" << text << "\" never showed; the screen:\n" << screen;
    return screen;
  }
  // Waits, within ten seconds, until `text` has left the screen.
  void WaitGone(const std::string& text) {
    std::string screen;
    for (int attempt = 0; attempt < 200; ++attempt) {
      screen = Tmux("capture-pane -p -t vd");
      if (screen.find(text) == std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "\"" << text << "\" never went; the screen:\n" << screen;
  }

  std::unique_ptr<testing_support::TempDirectory> stage;
  std::string prefix, work, socket;
  std::set<std::string> installed;
};

}  // namespace

TEST_F(InstalledEndToEnd, NewMakesTheDefinitionInTheCurrentDirectory) {
  WaitFor("Press ALT+Highlighted Character");
  Send("M-n");
  WaitFor("New File Name:");
  SendText("mine");
  Send("F10");
  WaitFor("Printer Codes - Enter 'esc' for Escape Code");
  SendText("My Printer");
  Send("Tab");
  SendText("escE");
  Send("F10");
  WaitFor("Press ALT+Highlighted Character");
  Send("M-x");
  WaitFor("PROMPT exit=0");

  EXPECT_EQ(Entries(work), std::set<std::string>{"mine.def"});
  EXPECT_EQ(fs::file_size(work + "/mine.def"), 2301u);
  std::ifstream in(work + "/mine.def", std::ios::binary);
  std::string record{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(record.substr(0, 11), "\x0AMy Printer");
  EXPECT_EQ(Entries(prefix), installed) << "nothing lands in bin/ or share/";
}

TEST_F(InstalledEndToEnd, HelpDocumentationAndOpenWorkFromAnEmptyDirectory) {
  WaitFor("Press ALT+Highlighted Character");
  // F1 at the bar: the installed help file's contents page, not the missing-file box.
  Send("F1");
  std::string help = WaitFor("VELDRAKE Help Contents");
  EXPECT_EQ(help.find("Missing Help File"), std::string::npos) << help;
  Send("Escape");
  WaitGone("VELDRAKE Help Contents");

  // Help, View Documentation: the installed manual in the viewer.
  std::ifstream doc(prefix + "/share/veldrake/VELDRAKE.DOC", std::ios::binary);
  std::string firstLine;
  while (firstLine.find_first_not_of(" \r") == std::string::npos && std::getline(doc, firstLine)) {
  }
  if (!firstLine.empty() && firstLine.back() == '\r') firstLine.pop_back();
  firstLine = firstLine.substr(firstLine.find_first_not_of(' '));
  ASSERT_FALSE(firstLine.empty());
  Send("M-h");
  WaitFor("View Documentation");
  SendText("v");
  std::string viewer = WaitFor("Cursor Up/Dn/Lt/Rt, Page Up/Dn, Home/End");
  EXPECT_NE(viewer.find(firstLine.substr(0, 40)), std::string::npos) << viewer;
  Send("Escape");
  WaitGone("Cursor Up/Dn/Lt/Rt, Page Up/Dn, Home/End");

  // Open starts where the user is, not in the data directory beside the program.
  std::ofstream(work + "/here.def", std::ios::binary) << std::string(2301, '\0');
  Send("M-o");
  std::string picker = WaitFor("Selection Details");
  EXPECT_NE(picker.find("here.def"), std::string::npos) << picker;
  EXPECT_EQ(picker.find("laser.def"), std::string::npos) << "the data directory is not offered";
  Send("Escape");
  WaitGone("Selection Details");
  Send("M-x");
  WaitFor("PROMPT exit=0");
}
