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

// The time's text as last made, and the time and form it was made for: it changes once a
// second, and the clock is drawn on every pass of every wait.
struct ClockText {
  std::string text;
  int secondOfDay = -1;
  bool seconds = true;
};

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

  ClockState& clock = Clock();
  if (clock.ClockColumn == 0 || clock.ClockRow == 0) {
    clock.ClockRow = 1;
    clock.ClockColumn = clock.ClockSeconds ? 70 : 73;
  }
  ClockText& made = pc::TheMachine().State<ClockText>();
  const int secondOfDay = (hour * 60 + minute) * 60 + second;
  if (secondOfDay != made.secondOfDay || clock.ClockSeconds != made.seconds) {
    const char* suffix = hour >= 12 ? "pm" : "am";
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
    made.text = PadString(LongToText(hour), -2) + ":" + ZeroPad(uint16_t(minute), 2);
    if (clock.ClockSeconds) made.text += ":" + ZeroPad(uint16_t(second), 2);
    made.text += suffix;
    made.secondOfDay = secondOfDay;
    made.seconds = clock.ClockSeconds;
  }

  PollMouse();
  const int width = clock.ClockSeconds ? 10 : 7;
  const std::string shown = ReadScreenText(clock.ClockColumn, clock.ClockRow, width);
  // Already showing this time: writing it again would change nothing.
  if (shown == made.text) return;

  bool pointerHidden = false;
  const MouseState& m = Mouse();
  if (m.MousePresent && m.MouseRow == 1 && m.MouseCol >= 70 && m.MouseCol <= 79) {
    HideMouse();
    pointerHidden = true;
  }
  if (PlaceIsFree(shown, clock.ClockSeconds)) {
    WritePlane(clock.ClockColumn, clock.ClockRow, made.text, 0);
  }
  if (pointerHidden) ShowMouse();
}

}  // namespace kx
