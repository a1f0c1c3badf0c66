// The installed editor, started from an empty directory in a real pseudo-terminal (tmux): it
// finds its data in share/veldrake/ and makes its definitions where the user is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/veldrake/shell.h"
#include "tests/veldrake/tmux_session.h"

namespace fs = std::filesystem;

namespace {

// Every test gets its own installation: the fixture runs cmake --install from the build tree into
// a temporary prefix, then starts the program from a separate, empty work directory in a tmux
// session. The program is another process, so a test alternates between sending keys and waiting
// for text that shows they took effect. One test then checks the files left on disk, the other
// what the help, manual and picker screens show.
const std::string kBuildDir = fs::path(TEST_DIR).parent_path().string();

using veldrake_test::Cells;
using veldrake_test::Quoted;
using veldrake_test::RowText;
using veldrake_test::ShellOutput;
using veldrake_test::TmuxSession;

std::string ScreenText(const Cells& cells) {
  std::string text;
  // Rows count from 1, and each ends in a newline, so a search cannot match text that runs across
  // two rows.
  for (int r = 1; r <= int(cells.size()); ++r) text += RowText(cells, r) + "\n";
  return text;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Relative names, subdirectories included, let two snapshots be compared as sets; changed
    // contents under the same name go unnoticed.
    names.insert(fs::relative(entry.path(), dir).string());
  }
  return names;
}

class InstalledEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here, like a failed assertion below, keeps the test body from running, so it never
    // meets a null session.
    if (ShellOutput("tmux -V 2>/dev/null").empty()) GTEST_SKIP() << "tmux is not installed";
    stage = std::make_unique<testing_support::TempDirectory>();
    prefix = stage->path() + "/usr";
    std::string install =
        ShellOutput("cmake --install " + kBuildDir + " --prefix " + prefix + " 2>&1");
    ASSERT_TRUE(fs::exists(prefix + "/bin/veldrake")) << install;
    work = stage->path() + "/work";
    fs::create_directory(work);
    // Taken before the program starts, so that any file it adds under the prefix shows as a
    // difference.
    installed = Entries(prefix);
    // The echo puts the exit status on the screen the tests read, and the sleep keeps the session
    // alive long enough to read it.
    session = std::make_unique<TmuxSession>("cd " + Quoted(work) + " && TERM=tmux-256color " +
                                            Quoted(prefix + "/bin/veldrake") +
                                            "; echo \"PROMPT exit=$?\"; sleep 600");
  }

  // Each key or text once the editor waits with everything before it read and acted on.
  void Send(const std::string& keys) {
    session->WaitIdle("veldrake");
    session->Send(keys);
  }
  void SendText(const std::string& text) {
    session->WaitIdle("veldrake");
    session->SendText(text);
  }
  // The screen as text once `text` shows on it.
  std::string WaitFor(const std::string& text) { return ScreenText(session->WaitFor(text)); }
  void WaitGone(const std::string& text) { session->WaitGone(text); }

  std::unique_ptr<testing_support::TempDirectory> stage;
  std::string prefix, work;
  std::set<std::string> installed;
  // Declared last and so destroyed first, before the temporary directory the session works in.
  std::unique_ptr<TmuxSession> session;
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
  // The name is stored behind a length byte: "My Printer" has 10 characters, hence 0x0A and 11
  // bytes compared.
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
  // An empty string also yields npos, so the first pass always reads; blank lines are then skipped
  // until text or the end of the file.
  while (firstLine.find_first_not_of(" \r") == std::string::npos && std::getline(doc, firstLine)) {
  }
  // Binary mode keeps the carriage return of a CR LF line ending, which the screen text would not
  // match.
  if (!firstLine.empty() && firstLine.back() == '\r') firstLine.pop_back();
  firstLine = firstLine.substr(firstLine.find_first_not_of(' '));
  ASSERT_FALSE(firstLine.empty());
  Send("M-h");
  WaitFor("View Documentation");
  SendText("v");
  std::string viewer = WaitFor("Cursor Up/Dn/Lt/Rt, Page Up/Dn, Home/End");
  // Forty characters at most, so a long line need not fit whole on a screen row.
  EXPECT_NE(viewer.find(firstLine.substr(0, 40)), std::string::npos) << viewer;
  Send("Escape");
  WaitGone("Cursor Up/Dn/Lt/Rt, Page Up/Dn, Home/End");

  // Open starts where the user is, not in the data directory beside the program.
  std::ofstream(work + "/here.def", std::ios::binary) << std::string(2301, '\0');
  // The temporary stream has closed by now, so here.def is complete before the picker lists the
  // directory.
  Send("M-o");
  std::string picker = WaitFor("Selection Details");
  EXPECT_NE(picker.find("here.def"), std::string::npos) << picker;
  EXPECT_EQ(picker.find("laser.def"), std::string::npos) << "the data directory is not offered";
  Send("Escape");
  WaitGone("Selection Details");
  Send("M-x");
  WaitFor("PROMPT exit=0");
}
