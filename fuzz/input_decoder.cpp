// The terminal input decoder over any bytes a terminal may send. The first byte picks the
// terminal whose key strings the decoder knows and the size of the reads; the rest is the
// input. Whatever the bytes, every event is well formed, nothing is left pending once the
// time-out has passed, and where the reads are cut makes no difference to what comes out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/terminal/input_decoder.h"
#include "platform/terminal/terminal_caps.h"

namespace {

using fuzz::Fail;
using pc::InputDecoder;
using pc::InputEvent;

// "" is a terminal without a terminfo entry: the fixed forms alone.
const char* const kTerminals[] = {"xterm-256color", "linux", "screen", "tmux-256color", "rxvt", ""};
constexpr size_t kTerminalCount = sizeof kTerminals / sizeof kTerminals[0];

const std::vector<pc::KeySequence>& KeysOf(size_t terminal) {
  static std::vector<std::vector<pc::KeySequence>> keys = [] {
    std::vector<std::vector<pc::KeySequence>> all;
    for (const char* term : kTerminals) {
      pc::TerminalCaps caps;
      pc::ReadTerminalCaps(term, {}, caps);
      all.push_back(caps.keys);
    }
    return all;
  }();
  return keys[terminal];
}

bool SameEvent(const InputEvent& a, const InputEvent& b) {
  return a.kind == b.kind && a.key.character == b.key.character && a.key.scan == b.key.scan &&
         a.key.wheel == b.key.wheel && a.column == b.column && a.row == b.row &&
         a.buttons == b.buttons;
}

void CheckWellFormed(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::Key) {
      if (e.key.character == 0 && e.key.scan == 0) Fail("a key of neither character nor scan code");
    } else if (e.column < 1 || e.row < 1 || e.column > 9999 || e.row > 9999 || e.buttons > 3) {
      Fail("a mouse report out of range");
    }
  }
}

// The bytes in reads of `chunk` bytes each (0: all in one), all at one moment, then the
// time-out.
std::vector<InputEvent> Decode(size_t terminal, std::string_view bytes, size_t chunk) {
  InputDecoder decoder(KeysOf(terminal));
  std::vector<InputEvent> out;
  const uint64_t now = 1000;
  if (chunk == 0) chunk = bytes.size();
  for (size_t at = 0; at < bytes.size(); at += chunk)
    decoder.Feed(bytes.substr(at, chunk), now, out);
  decoder.Expire(now + InputDecoder::kEscapeTimeoutMillis, out);
  if (decoder.Pending()) Fail("bytes left pending after the time-out");
  CheckWellFormed(out);
  return out;
}

// The same with time passing between the reads, now and then more than the time-out, so
// that sequences are cut by it: only well-formed events, nothing left over.
void DecodeOverTime(size_t terminal, std::string_view bytes, size_t chunk) {
  InputDecoder decoder(KeysOf(terminal));
  std::vector<InputEvent> out;
  uint64_t now = 0;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    now += uint8_t(bytes[at]) % 97;
    decoder.Expire(now, out);
    decoder.Feed(bytes.substr(at, chunk), now, out);
    if (decoder.Pending() && decoder.DeadlineMillis() != now + InputDecoder::kEscapeTimeoutMillis)
      Fail("a deadline other than the time-out after the last byte");
  }
  decoder.Expire(now + InputDecoder::kEscapeTimeoutMillis, out);
  if (decoder.Pending()) Fail("bytes left pending after the time-out");
  CheckWellFormed(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t terminal = data[0] % kTerminalCount;
  const size_t chunk = size_t(data[0] / kTerminalCount) % 17 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::vector<InputEvent> whole = Decode(terminal, bytes, 0);
  for (size_t cut : {size_t(1), chunk}) {
    const std::vector<InputEvent> pieces = Decode(terminal, bytes, cut);
    if (pieces.size() != whole.size()) Fail("reads cut otherwise give another number of events");
    for (size_t i = 0; i < whole.size(); ++i) {
      if (!SameEvent(pieces[i], whole[i])) Fail("reads cut otherwise give other events");
    }
  }
  DecodeOverTime(terminal, bytes, chunk);
  return 0;
}
