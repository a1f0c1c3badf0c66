#include "toolbox/input/event_wait.h"

#include "platform/machine.h"
#include "platform/timer_ticks.h"
#include "toolbox/input/mouse.h"

namespace kx {

namespace {

// An idle count needs more than this many timer ticks.
constexpr int32_t kTicksPerIdleCount = 18;

EventCode KeyCode(const pc::KeyStroke& key) {
  return key.character != 0 ? EventCode(key.character) : EventCode(key.scan << 8);
}

}  // namespace

EventWaitState& EventWait() { return pc::TheMachine().State<EventWaitState>(); }

void ResetIdle() {
  EventWaitState& idle = EventWait();
  idle.IdleCount = 0;
  idle.lastCountTick = idle.nowTick = pc::TheMachine().Ticks();
}

void IdleTick() {
  EventWaitState& idle = EventWait();
  if (!idle.SaverEnabled) return;
  idle.nowTick = pc::TheMachine().Ticks();
  // Counted across the counter's return to 0 at midnight; after the clock was set back the
  // count goes on from now. A pass may span many ticks: each count takes the ticks of one,
  // so none is lost.
  if (pc::TicksSince(idle.lastCountTick, idle.nowTick) < 0) idle.lastCountTick = idle.nowTick;
  while (pc::TicksSince(idle.lastCountTick, idle.nowTick) > kTicksPerIdleCount) {
    idle.lastCountTick = (idle.lastCountTick + kTicksPerIdleCount + 1) % pc::kTicksPerDay;
    ++idle.IdleCount;
    if (idle.IdleCount < idle.SaverTimeout) continue;
    if (Mouse().MousePresent) HideMouse();
    if (idle.SaverHook) idle.SaverHook();
    if (Mouse().MousePresent) ShowMouse();
    ResetIdle();
    return;
  }
}

namespace {

// The tick at which the idle count reaches the time-out, for the wait to wake at.
uint32_t SaverDueTick(const EventWaitState& idle) {
  int32_t counts = idle.SaverTimeout > idle.IdleCount ? idle.SaverTimeout - idle.IdleCount : 1;
  return idle.lastCountTick + uint32_t(counts) * (kTicksPerIdleCount + 1);
}

void CountIdle() {
  PollMouse();
  const MouseState& m = Mouse();
  if (m.MousePrevX != m.MouseX || m.MousePrevY != m.MouseY) ResetIdle();
  IdleTick();
}

// The end of a pass that found nothing: the host may sleep until input arrives, the saver's
// time-out is due or the clock's next second begins.
void IdlePass(const EventWaitState& idle, const char* waitingFor) {
  auto& machine = pc::TheMachine();
  if (idle.SaverEnabled) machine.WakeBy(SaverDueTick(idle));
  machine.IdleTimeSlice(waitingFor);
}

}  // namespace

EventCode WaitForEvent(const char* waitingFor, EventPoll poll) {
  EventWaitState& idle = EventWait();
  ResetIdle();
  idle.SaverEnabled = idle.SaverTimeout != 0;
  TakenEvent event;
  bool done = false;
  while (!done) {
    CountIdle();
    done = poll(event);
    if (idle.IdleHookEnabled && idle.IdleHook) idle.IdleHook();
    if (!done) IdlePass(idle, waitingFor);
  }
  idle.Taken = event;
  return event.code;
}

TakenEvent TakeKeyEvent(bool consumeKey) {
  auto& machine = pc::TheMachine();
  const MouseCell at = PointerCell();
  const uint32_t read = machine.PeekKeyRead();
  return {consumeKey ? KeyCode(machine.ReadKey()) : PeekKeyCode(), at.column, at.row, read,
          !consumeKey};
}

namespace {

// A button's event: when consumeKey, its release is awaited and the event has its cell.
TakenEvent ButtonEvent(EventCode code, int button, bool consumeKey) {
  const MouseCell at = consumeKey ? WaitButtonRelease(button) : PointerCell();
  return {code, at.column, at.row};
}

}  // namespace

bool RightButtonEvent(bool consumeKey, TakenEvent& event) {
  if (!RightButtonDown()) return false;
  event = ButtonEvent(kRightButtonEvent, 1, consumeKey);
  return true;
}

EventCode WaitEvent(bool consumeKey, bool mouseButtons, bool mouseMoves) {
  auto& machine = pc::TheMachine();
  const MouseState& m = Mouse();
  return WaitForEvent("a key or mouse button (WaitEvent)", [&](TakenEvent& event) {
    if (machine.KeyWaiting()) {
      event = TakeKeyEvent(consumeKey);
      return true;
    }
    if (!m.MousePresent) return false;
    bool done = false;
    if (mouseButtons) {
      if (RightButtonEvent(consumeKey, event)) {
        done = true;
      } else if (LeftButtonDown()) {
        event = ButtonEvent(kLeftButtonEvent, 0, consumeKey);
        done = true;
      }
    }
    if (mouseMoves && (m.MouseCol != m.MousePrevCol || m.MouseRow != m.MousePrevRow)) {
      EventCode code = kDownEvent;
      if (m.MouseCol > m.MousePrevCol) {
        code = kRightEvent;
      } else if (m.MouseCol < m.MousePrevCol) {
        code = kLeftEvent;
      } else if (m.MouseRow < m.MousePrevRow) {
        code = kUpEvent;
      }
      const MouseCell at = PointerCell();
      event = {code, at.column, at.row};
      done = true;
      PollMouse();  // the next movement is measured from here
    }
    return done;
  });
}

uint8_t WaitEventChar(bool consumeKey, bool mouseButtons, bool mouseMoves, bool& extended) {
  EventCode code = WaitEvent(consumeKey, mouseButtons, mouseMoves);
  return EventByte(code, extended);
}

EventCode PeekKeyCode() {
  auto& machine = pc::TheMachine();
  if (!machine.KeyWaiting()) return 0;
  return KeyCode(machine.PeekKey());
}

void EnableIdleHook() {
  EventWaitState& idle = EventWait();
  if (idle.IdleHookAuto) idle.IdleHookEnabled = true;
}

uint8_t ShiftFlags() { return pc::TheMachine().keyboardFlags; }
bool RightShiftDown() { return (ShiftFlags() & pc::kRightShiftFlag) != 0; }
bool LeftShiftDown() { return (ShiftFlags() & pc::kLeftShiftFlag) != 0; }
bool CtrlDown() { return (ShiftFlags() & pc::kCtrlFlag) != 0; }
// Read straight from the flags byte of the BIOS data area.
bool AltDown() { return (pc::TheMachine().keyboardFlags & pc::kAltFlag) != 0; }
bool InsertOn() { return (ShiftFlags() & pc::kInsertFlag) != 0; }

}  // namespace kx
