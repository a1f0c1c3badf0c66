// Whole runs of the editor one after another in one process: a run starts from nothing that an
// earlier run left, whatever that run changed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/veldrake/scenario.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/message_box.h"
#include "toolbox/files/clock.h"
#include "toolbox/files/file_picker.h"
#include "toolbox/files/text_viewer.h"
#include "toolbox/forms/forms.h"
#include "toolbox/forms/pick_list.h"
#include "toolbox/help/help_search.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/menus/menu_model.h"
#include "veldrake/credit_boxes.h"
#include "veldrake/definition_file.h"

using namespace veldrake_test;

namespace {

using State = std::map<std::string, std::string>;

std::string Pair(const kx::ColourPair& colours) {
  return std::to_string(colours.fg) + "/" + std::to_string(colours.bg);
}

// The settings and memory of the running program, by name.
State StateOfTheRun() {
  const kx::EventWaitState& idle = kx::EventWait();
  const kx::MenuState& menus = kx::Menus();
  const kx::FilePickerState& picker = kx::FilePicker();
  const kx::ClockState& clock = kx::Clock();
  int boxLines = 0;
  for (const kx::BoxLine* line = kx::MessageBox().BoxLinesHead.get(); line;
       line = line->next.get()) {
    ++boxLines;
  }
  return {
      {"SaverTimeout", std::to_string(idle.SaverTimeout)},
      {"SaverMessage", idle.SaverMessage},
      {"SaverFade", std::to_string(idle.SaverFade)},
      {"IdleHookAuto", std::to_string(idle.IdleHookAuto)},
      {"SaverHook", std::to_string(bool(idle.SaverHook))},
      {"MainText", Pair(kx::Colours().MainText)},
      {"ErrorBox", Pair(kx::Colours().ErrorBox)},
      {"MenuCount", std::to_string(menus.MenuCount)},
      {"MenuStatusLine", menus.MenuStatusLine},
      {"third title", menus.MainMenus[2].title},
      {"LastPickedPath", picker.LastPickedPath},
      {"PickerRememberedCursor", std::to_string(picker.PickerRememberedCursor)},
      {"Clock", std::to_string(clock.ClockColumn) + "," + std::to_string(clock.ClockRow) + "," +
                    std::to_string(clock.ClockSeconds)},
      {"ViewerStatusText", kx::Viewer().ViewerStatusText},
      {"PasswordChar", std::string(1, kx::Forms().PasswordChar)},
      {"PickUpMarker", std::string(1, kx::PickLists().PickUpMarker)},
      {"module list lines", std::to_string(kx::PickLists().ModulePickLists[0].count)},
      {"box lines", std::to_string(boxLines)},
      {"SearchInProgress", std::to_string(kx::HelpSearch().SearchInProgress)},
      {"HelpHook", std::to_string(bool(kx::HelpRoute().HelpHook))},
      {"MakerName", veldrake::Credits().MakerName},
      {"CurrentFileName", veldrake::DefinitionFile().CurrentFileName},
  };
}

// The screen without the figures of the picker's panel that the rest of the machine changes
// between two runs: the disk's free space, and the time of the directory above.
Screen WithoutDiskFigures(Screen screen) {
  for (int row = 1; row <= 25; ++row) {
    const std::string text = Row(screen, row);
    if (text.find("Available Space :") == std::string::npos &&
        text.find("Date :") == std::string::npos) {
      continue;
    }
    for (int column = 45; column <= 78; ++column) screen[size_t((row - 1) * 80 + column - 1) * 2] = ' ';
  }
  return screen;
}

// Everything a program may change, changed.
void ChangeEverything() {
  kx::EventWaitState& idle = kx::EventWait();
  idle.SaverTimeout = 5000;
  idle.SaverMessage = "Gone fishing";
  idle.SaverFade = false;
  idle.IdleHookAuto = false;
  idle.SaverHook = nullptr;
  kx::Colours().MainText = {14, 1};
  kx::Colours().ErrorBox = {0, 7};
  kx::AddMenu("&Extra");
  kx::Menus().MenuStatusLine = " Changed";
  kx::Clock() = {30, 25, false};
  kx::Viewer().ViewerStatusText = " Changed";
  kx::Forms().PasswordChar = '*';
  kx::PickLists().PickUpMarker = '^';
  kx::AddPickItem(kx::PickLists().ModulePickLists[0], "left over");
  kx::AddBoxLine("left over");
  kx::HelpSearch().SearchInProgress = true;
  kx::HelpRoute().HelpHook = nullptr;
  veldrake::Credits().MakerName = "Someone Else";
}

class SuccessiveRuns : public Scenario {
 protected:
  // A run of its own host; `atFirstWait` is called when the program first waits for the user,
  // `atEveryWait` each time.
  int RunAgain(const std::function<void()>& script, const std::function<void()>& atFirstWait,
               const std::function<void()>& atEveryWait = {}) {
    host = RecordingHost();
    nextKeyTick = 0;
    bool first = true;
    host.onPresent = [&](const pc::Machine&) {
      if (first) atFirstWait();
      first = false;
      if (atEveryWait) atEveryWait();
    };
    script();
    return Run();
  }
  // Open lists the definitions; Esc closes it; Alt+X quits.
  void LookAndQuit() {
    Key(pc::LetterKeyScanCode('O'));
    Esc();
    Key(kAltX);
  }
};

TEST_F(SuccessiveRuns, ASecondRunSeesNothingOfWhatTheFirstChanged) {
  for (const char* name : {"a.def", "b.def", "c.def"}) WriteFile(name, std::vector<uint8_t>(2301));

  State fresh;
  ASSERT_EQ(RunAgain([this] { LookAndQuit(); }, [&] { fresh = StateOfTheRun(); }), 0);
  const std::vector<Screen> freshScreens = host.atKey;
  const Screen freshEnd = host.last;

  // The first run changes every setting, opens the third line of the list and abandons its form.
  State leftBehind;
  ASSERT_EQ(RunAgain(
                [this] {
                  Key(pc::LetterKeyScanCode('O'));
                  Key(pc::scan::Down);
                  Key(pc::scan::Down);
                  KeyPair(13, pc::scan::Enter);
                  Esc();
                  Key(kAltX);
                },
                ChangeEverything, [&] { leftBehind = StateOfTheRun(); }),
            0);
  for (const auto& [name, value] : leftBehind) {
    EXPECT_NE(value, fresh.at(name)) << name << " was left as a run starts it";
  }

  State second;
  ASSERT_EQ(RunAgain([this] { LookAndQuit(); }, [&] { second = StateOfTheRun(); }), 0);
  EXPECT_EQ(second, fresh);
  ASSERT_EQ(host.atKey.size(), freshScreens.size());
  for (size_t k = 0; k < freshScreens.size(); ++k) {
    const Screen now = WithoutDiskFigures(host.atKey[k]);
    const Screen then = WithoutDiskFigures(freshScreens[k]);
    EXPECT_TRUE(now == then) << "key " << k << ", this run:\n"
                             << Dump(now) << "a fresh run:\n"
                             << Dump(then);
  }
  EXPECT_TRUE(host.last == freshEnd) << Dump(host.last);
}

}  // namespace
