#include "toolbox/input/mouse.h"

#include "platform/machine.h"

namespace kx {

MouseState& Mouse() { return pc::TheMachine().State<MouseState>(); }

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
  MouseState& m = Mouse();
  // The reset hides the pointer: the count mirrors the driver's again.
  m.MouseShowCount = 0;
  m.MousePresent = DriverReset();
  m.MouseX = MousePixelX();
  m.MouseY = MousePixelY();
  m.MousePrevX = MousePixelX();
  m.MousePrevY = MousePixelY();
  m.MouseCol = CellOf(MousePixelX());
  m.MouseRow = CellOf(MousePixelY());
  m.MousePrevCol = CellOf(MousePixelX());
  m.MousePrevRow = CellOf(MousePixelY());
  const auto& d = Driver();
  m.SavedHorizontalSpeed = d.installed ? d.horizontalSpeed : 0;
  m.SavedVerticalSpeed = d.installed ? d.verticalSpeed : 0;
  pc::TheMachine().AddExitRoutine(MouseExit);
}

void ShowMouse() {
  DriverShow(+1);
  MouseState& m = Mouse();
  m.MouseShowCount = int16_t(m.MouseShowCount + 1);
}

void HideMouse() {
  DriverShow(-1);
  MouseState& m = Mouse();
  m.MouseShowCount = int16_t(m.MouseShowCount - 1);
}

bool MouseVisible() {
  const MouseState& m = Mouse();
  return m.MousePresent && m.MouseShowCount > 0;
}

int16_t MousePixelX() { return DriverPosition().x; }
int16_t MousePixelY() { return DriverPosition().y; }
bool LeftButtonDown() { return (DriverPosition().buttons & 1) != 0; }
bool RightButtonDown() { return (DriverPosition().buttons & 2) != 0; }

void PollMouse() {
  MouseState& m = Mouse();
  const PositionAndButtons now = DriverPosition();
  m.MousePrevX = m.MouseX;
  m.MousePrevY = m.MouseY;
  m.MouseX = now.x;
  m.MouseY = now.y;
  m.MousePrevCol = m.MouseCol;
  m.MousePrevRow = m.MouseRow;
  m.MouseCol = CellOf(m.MouseX);
  m.MouseRow = CellOf(m.MouseY);
}

MouseCell PointerCell() { return {CellOf(MousePixelX()), CellOf(MousePixelY())}; }

MouseCell WaitButtonRelease(int button) {
  MouseState& m = Mouse();
  if (!m.MousePresent) return {m.MouseCol, m.MouseRow};
  ReleaseRecord last = DriverReleaseQuery(button);
  while (last.buttons != 0) {
    pc::TheMachine().IdleTimeSlice("the mouse button to be released");
    last = DriverReleaseQuery(button);
  }
  m.MouseCol = CellOf(last.x);
  m.MouseRow = CellOf(last.y);
  return {m.MouseCol, m.MouseRow};
}

void MouseExit() {
  auto& d = Driver();
  if (!d.installed) return;
  const MouseState& m = Mouse();
  d.horizontalSpeed = m.SavedHorizontalSpeed;
  d.verticalSpeed = m.SavedVerticalSpeed;
  d.doubleSpeedThreshold = 0;
}

}  // namespace kx
