#include "toolbox/input/keys.h"

#include "platform/keyboard_layout.h"
#include "platform/machine.h"
#include "toolbox/input/event_wait.h"

namespace kx {

uint8_t LetterScanCode(char ch) { return pc::LetterKeyScanCode(ch); }

void FlushKeyboard() { pc::TheMachine().FlushKeys(); }

void FlushKeysTypedDuringAction() { pc::TheMachine().FlushKeysAfterRead(LastEvent().read); }

}  // namespace kx
