// Turns the bytes a terminal sends into PC keyboard pairs and mouse reports: terminfo's key
// strings, the common fixed forms (CSI and SS3 cursor and function keys, modifier parameters,
// the Linux console's function keys), Alt as an ESC prefix, SGR mouse reports and UTF-8 text.
// A sequence cut between two reads is kept until the rest arrives; an ESC that nothing follows
// for 50 ms is the Esc key. A character that code page 437 lacks (or bytes that are no UTF-8)
// cannot be typed: it is dropped and noted, so that the host can sound the bell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/input_event.h"
#include "platform/terminal/terminal_caps.h"

namespace pc {

class InputDecoder {
 public:
  static constexpr uint64_t kEscapeTimeoutMillis = 50;

  // `keys` are the terminal's own key strings (terminfo), matched before the fixed forms.
  explicit InputDecoder(std::vector<KeySequence> keys = {});

  // Bytes that arrived at `nowMillis`; complete keys and reports are appended to `out`.
  void Feed(std::string_view bytes, uint64_t nowMillis, std::vector<InputEvent>& out);
  // Time has passed: a partial sequence left alone for the time-out is settled (a lone ESC
  // becomes the Esc key, an unfinished sequence is dropped).
  void Expire(uint64_t nowMillis, std::vector<InputEvent>& out);
  // When a partial sequence is held: the time by which Expire settles it.
  bool Pending() const { return !pending_.empty(); }
  uint64_t DeadlineMillis() const { return lastByteMillis_ + kEscapeTimeoutMillis; }
  // The buttons are known to be up (their release was lost): later motion reports start from
  // nothing held.
  void ReleaseButtons() { buttons_ = 0; }
  // What the terminal answered to the host's questions since the last call; answers are no
  // keys. A mode's state (DECRPM: 0 not known, 1 set, 2 reset, 3 always set, 4 always
  // reset), and its device attributes, which every terminal sends and which come after the
  // answers to anything asked before them.
  struct Answers {
    int mode = -1, modeState = 0;  // mode -1: none came
    bool attributes = false;
  };
  Answers TakeAnswers() { return std::exchange(answers_, Answers{}); }
  // Whether a typed character was dropped since the last call.
  bool TakeRefused() {
    bool refused = refused_;
    refused_ = false;
    return refused;
  }

 private:
  // Each decodes one key or report from the front of `in` and answers the bytes it used
  // (0 when more bytes are needed; never 0 when `final`).
  size_t DecodeOne(std::string_view in, bool final, std::vector<InputEvent>& out);
  size_t DecodeEscape(std::string_view in, bool final, std::vector<InputEvent>& out);
  size_t DecodeCsi(std::string_view in, bool final, std::vector<InputEvent>& out);
  size_t DecodeSs3(std::string_view in, bool final, std::vector<InputEvent>& out);
  size_t DecodeUtf8(std::string_view in, bool final, std::vector<InputEvent>& out);
  void Drain(bool final, std::vector<InputEvent>& out);
  void Mouse(int code, int column, int row, bool release, std::vector<InputEvent>& out);

  std::vector<KeySequence> keys_;
  std::string pending_;
  uint64_t lastByteMillis_ = 0;
  uint8_t buttons_ = 0;
  bool refused_ = false;
  Answers answers_;
};

}  // namespace pc
