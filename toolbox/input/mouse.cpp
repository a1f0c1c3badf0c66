#include "toolbox/input/mouse.h"

#include "platform/machine.h"

namespace kx {

bool MousePresent = false;
int16_t MouseShowCount = 0;
int16_t MouseX = 0, MouseY = 0;
int16_t MousePrevX = 0, MousePrevY = 0;
int16_t MouseCol = 1, MouseRow = 1;
int16_t MousePrevCol = 1, MousePrevRow = 1;
uint16_t SavedHorizontalSpeed = 0, SavedVerticalSpeed = 0;

namespace {

// ---- The driver's services. Without a driver nothing answers: queries give 0. ----

pc::MouseDriver& Driver() { return pc::TheMachine().mouse; }

// Software reset: true when a driver answers. The pointer is hidden afterwards and the
// release records are cleared.
bool DriverReset() {
  auto& d = Driver();
  if (!d.installed) return false;
  d.showCounter = 0;
  d.releases = {};
  return true;
}

void DriverShow(int change) {
  auto& d = Driver();
  if (d.installed) d.showCounter += change;
}

struct PositionAndButtons {
  int16_t x = 0, y = 0;
  uint8_t buttons = 0;
};

PositionAndButtons DriverPosition() {
  const auto& d = Driver();
  if (!d.installed) return {};
  return {d.x, d.y, d.buttons};
}

struct ReleaseRecord {
  uint8_t buttons = 0;  // buttons held now
  uint16_t count = 0;   // releases of the asked button since the last query
  int16_t x = 0, y = 0; // where it was last released
};

// The release query returns the count and resets it, as the driver does.
ReleaseRecord DriverReleaseQuery(int button) {
  auto& d = Driver();
  if (!d.installed) return {};
  auto& r = d.releases[button == 1 ? 1 : 0];
  ReleaseRecord result{d.buttons, r.count, r.x, r.y};
  r.count = 0;
  return result;
}

int16_t CellOf(int16_t pixel) { return int16_t(pixel / 8 + 1); }

}  // namespace

void InitMouse() {
  MouseShowCount = 0;
  MousePresent = DriverReset();
  MouseX = MousePixelX();
  MouseY = MousePixelY();
  MousePrevX = MousePixelX();
  MousePrevY = MousePixelY();
  MouseCol = CellOf(MousePixelX());
  MouseRow = CellOf(MousePixelY());
  MousePrevCol = CellOf(MousePixelX());
  MousePrevRow = CellOf(MousePixelY());
  const auto& d = Driver();
  SavedHorizontalSpeed = d.installed ? d.horizontalSpeed : 0;
  SavedVerticalSpeed = d.installed ? d.verticalSpeed : 0;
  pc::TheMachine().AddExitRoutine(MouseExit);
}

void ShowMouse() {
  DriverShow(+1);
  MouseShowCount = int16_t(MouseShowCount + 1);
}

void HideMouse() {
  DriverShow(-1);
  MouseShowCount = int16_t(MouseShowCount - 1);
}

bool MouseVisible() { return MousePresent && MouseShowCount > 0; }

int16_t MousePixelX() { return DriverPosition().x; }
int16_t MousePixelY() { return DriverPosition().y; }
bool LeftButtonDown() { return (DriverPosition().buttons & 1) != 0; }
bool RightButtonDown() { return (DriverPosition().buttons & 2) != 0; }

void PollMouse() {
  MousePrevX = MouseX;
  MousePrevY = MouseY;
  MouseX = MousePixelX();
  MouseY = MousePixelY();
  MousePrevCol = MouseCol;
  MousePrevRow = MouseRow;
  MouseCol = CellOf(MouseX);
  MouseRow = CellOf(MouseY);
}

void WaitButtonRelease(int button) {
  if (!MousePresent) return;
  ReleaseRecord last = DriverReleaseQuery(button);
  while (last.buttons != 0) {
    pc::TheMachine().IdleTimeSlice("the mouse button to be released");
    last = DriverReleaseQuery(button);
  }
  MouseCol = CellOf(last.x);
  MouseRow = CellOf(last.y);
}

void MouseExit() {
  auto& d = Driver();
  if (!d.installed) return;
  d.horizontalSpeed = SavedHorizontalSpeed;
  d.verticalSpeed = SavedVerticalSpeed;
  d.doubleSpeedThreshold = 0;
}

}  // namespace kx
