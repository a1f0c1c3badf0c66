#include "toolbox/input/keys.h"

#include "platform/keyboard_layout.h"
#include "platform/machine.h"
#include "toolbox/input/event_wait.h"

namespace kx {

uint8_t LetterScanCode(char ch) { return pc::LetterKeyScanCode(ch); }

void FlushKeyboard() { pc::TheMachine().FlushKeys(); }

void FlushKeysTypedDuringAction() {
  auto& machine = pc::TheMachine();
  TakenEvent& event = EventWait().Taken;
  // The key acted on goes with the rest, also when the wait only looked at it.
  if (event.keyLeft && machine.KeyWaiting() && machine.PeekKeyRead() == event.read &&
      PeekKeyCode() == event.code) {
    machine.ReadKey();
  }
  event.keyLeft = false;
  machine.FlushKeysAfterRead(event.read);
}

}  // namespace kx
