// A small program under the terminal host for the end-to-end tests: a blue desktop with a
// menu line, a framed form, an error pop-up; then it collects events until Esc and writes
// their codes to standard output. With "wait" it waits for events until it is ended; with
// "beep" it starts two tones at once and a third after a pause first. With "saver" the screen
// saver starts after one idle count (about a second), once. With "cells" it waits in a window
// the size of the screen and writes with each code the cell a click was pressed in and the cell
// of the event taken (where it was let go). With "closing" it ends as the editor does: the
// screen cleared, a shadowed box on rows 4-8 left on it, the cursor below.
#include <cstdio>
#include <string>

#include "platform/console_window.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_host.h"
#include "toolbox/console/beep_delay.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/screen_saver.h"
#include "toolbox/console/strings.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/mouse.h"
#include "toolbox/input/window_event_wait.h"
#include "toolbox/startup.h"

namespace {

bool g_wait = false;
bool g_beep = false;
bool g_saver = false;
bool g_cells = false;
bool g_closing = false;

std::string Hex(unsigned code) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", code & 0xFFFF);
  return text;
}

int DemoBody() {
  kx::StartToolbox();
  if (g_saver) {
    kx::EventWait().SaverTimeout = 1;
    kx::EventWait().SaverHook = [] {
      kx::ScreenSaver();
      kx::EventWait().SaverTimeout = 0;  // once: the test then types at its own pace
      kx::EventWait().SaverEnabled = false;
    };
  }
  int rows = kx::ScreenRows();
  kx::FillArea(1, 1, 80, rows, 15, 1, ' ');
  kx::WriteAt(1, 1, kx::PadString(" File  Edit  Help", 80), 0, 3);
  kx::DrawFrame(10, 5, 70, 15, 0, 3, 1, 1);
  kx::WriteAt(12, 7, "Name:", 0, 3);
  kx::HideCursor();
  if (g_beep) {
    pc::Machine& machine = pc::TheMachine();
    machine.Sound(880);
    machine.NoSound();
    machine.Sound(660);  // within 100 ms of the first: no second bell
    machine.NoSound();
    kx::DelayTicks(3);
    machine.Sound(440);
    machine.NoSound();
  }
  if (kx::Mouse().MousePresent) kx::ShowMouse();
  // No saver starts over a pop-up: the saver's run goes straight to the event loop.
  const kx::ColourPair& box = kx::Colours().ErrorBox;
  if (!g_saver) kx::ShowPopup(20, 9, box.fg, box.bg, "Error", "Disk not ready", "", 1, 1, false);
  std::string codes;
  for (;;) {
    int16_t pressCol = 0, pressRow = 0;
    kx::EventCode code = g_cells ? kx::WaitWindowEvent(true, true, 1, 1, 80, rows, pressCol,
                                                       pressRow, false, false)
                                 : kx::WaitEvent(true, true, false);
    if (g_wait) continue;
    codes += " " + Hex(code);
    if (g_cells && code == kx::kLeftButtonEvent) {
      const kx::TakenEvent& taken = kx::LastEvent();
      codes += "@" + std::to_string(pressCol) + "," + std::to_string(pressRow) + "-" +
               std::to_string(taken.column) + "," + std::to_string(taken.row);
    }
    if (code == 0x001B) break;
  }
  if (g_closing) {
    pc::ClrScr();
    kx::DrawFrame(18, 4, 62, 8, 0, 3, 0, 1);
    kx::WriteAt(20, 6, "Closing box", 14, 3);
    pc::GotoXY(1, 9);
    return 0;
  }
  pc::Machine& machine = pc::TheMachine();
  machine.cursorRow = 22;
  machine.cursorColumn = 0;
  machine.WriteStdout("events:" + codes + "\r\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_wait = argc > 1 && std::string(argv[1]) == "wait";
  g_beep = argc > 1 && std::string(argv[1]) == "beep";
  g_saver = argc > 1 && std::string(argv[1]) == "saver";
  g_cells = argc > 1 && std::string(argv[1]) == "cells";
  g_closing = argc > 1 && std::string(argv[1]) == "closing";
  pc::TerminalHost host;
  pc::TerminalRefusal refusal;
  if (!host.Open(refusal)) {
    // The reason as a number, so that a test can tell which condition the host found.
    std::fprintf(stderr, "terminal_demo: refused (%d)\n", int(refusal.reason));
    return 1;
  }
  return pc::RunProgram(host, {argv[0]}, DemoBody);
}
