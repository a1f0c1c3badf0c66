#include "toolbox/files/clock.h"

#include <string>

#include "platform/dos/dos_time.h"
#include "platform/machine.h"
#include "toolbox/console/screen.h"
#include "toolbox/files/file_details.h"
#include "toolbox/input/mouse.h"
#include "toolbox/console/strings.h"

namespace kx {

ClockState& Clock() { return pc::TheMachine().State<ClockState>(); }

namespace {

// A two-character field read as a number: a leading blank is allowed, and anything that is
// not a number counts as 0 (so such text never stops the clock by itself).
int FieldValue(const std::string& field) {
  size_t first = field.find_first_not_of(' ');
  return first == std::string::npos ? 0 : StrToIntOrZero(field.substr(first));
}

// The place is free for the clock: blank, or showing a time (its own, or one left there).
bool PlaceIsFree(const std::string& text, bool seconds) {
  if (TrimSpaces(text).empty()) return true;
  if (text.size() < 6) return false;
  return FieldValue(text.substr(0, 2)) <= 23 && text[2] == ':' &&
         FieldValue(text.substr(3, 2)) <= 59 && (!seconds || text[5] == ':');
}

}  // namespace

void ShowClock() {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  dos::GetTime(hour, minute, second, hundredths);
  const char* suffix = hour >= 12 ? "pm" : "am";
  if (hour > 12) hour -= 12;
  if (hour == 0) hour = 12;

  ClockState& clock = Clock();
  if (clock.ClockColumn == 0 || clock.ClockRow == 0) {
    clock.ClockRow = 1;
    clock.ClockColumn = clock.ClockSeconds ? 70 : 73;
  }

  PollMouse();
  bool pointerHidden = false;
  const MouseState& m = Mouse();
  if (m.MousePresent && m.MouseRow == 1 && m.MouseCol >= 70 && m.MouseCol <= 79) {
    HideMouse();
    pointerHidden = true;
  }

  const int width = clock.ClockSeconds ? 10 : 7;
  if (PlaceIsFree(ReadScreenText(clock.ClockColumn, clock.ClockRow, width), clock.ClockSeconds)) {
    std::string text = PadString(LongToText(hour), -2) + ":" + ZeroPad(uint16_t(minute), 2);
    if (clock.ClockSeconds) text += ":" + ZeroPad(uint16_t(second), 2);
    WritePlane(clock.ClockColumn, clock.ClockRow, text + suffix, 0);
  }

  if (pointerHidden) ShowMouse();
}

}  // namespace kx
