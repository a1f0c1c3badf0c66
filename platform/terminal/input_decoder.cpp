#include "platform/terminal/input_decoder.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/keyboard_layout.h"
#include "platform/cp437.h"

namespace pc {

namespace {

// Longest parameter run accepted inside one sequence; longer is line noise and is dropped.
constexpr size_t kMaxSequence = 64;
constexpr int kMaxCell = 9999;

void PushKey(std::vector<InputEvent>& out, uint8_t character, uint8_t scanCode) {
  if (character == 0 && scanCode == 0) return;
  InputEvent event;
  event.key = {character, scanCode};
  out.push_back(event);
}

// A byte below 80h as the PC keyboard would give it.
KeyStroke KeyOfByte(uint8_t b) {
  switch (b) {
    case 0x0D: return {0x0D, scan::Enter};
    case 0x09: return {0x09, scan::Tab};
    case 0x08:
    case 0x7F: return {0x08, scan::Backspace};
    default: break;
  }
  return {b, b < 0x20 ? ScanCodeOfControlCharacter(b) : ScanCodeOfCharacter(b)};
}

// The bytes that an ESC before them makes an Alt key: typed characters and the editing controls.
bool IsAltPrefixed(uint8_t b) {
  return (b >= 0x20 && b <= 0x7F) || b == 0x08 || b == 0x0D || b == 0x09;
}

// Alt with a typed character: no character, the key's scan code (Alt+digits have their own).
KeyStroke AltKey(uint8_t b) { return {0, AltScanCodeOfCharacter(b)}; }

// A cursor, editing or function key with xterm's modifier parameter (1 + shift 1, alt 2, ctrl 4).
KeyStroke ModifiedKey(uint8_t base, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  return {0, ModifiedScanCode(base, bits & 1, bits & 2, bits & 4)};
}

uint8_t CursorKeyOfFinal(char f) {
  switch (f) {
    case 'A': return scan::Up;
    case 'B': return scan::Down;
    case 'C': return scan::Right;
    case 'D': return scan::Left;
    case 'H': return scan::Home;
    case 'F': return scan::End;
    case 'P': return scan::F1;
    case 'Q': return scan::F2;
    case 'R': return scan::F3;
    case 'S': return scan::F4;
    default: return 0;
  }
}

uint8_t TildeKey(int n) {
  switch (n) {
    case 1: case 7: return scan::Home;
    case 2: return scan::Insert;
    case 3: return scan::Delete;
    case 4: case 8: return scan::End;
    case 5: return scan::PgUp;
    case 6: return scan::PgDn;
    case 11: case 12: case 13: case 14: case 15: return uint8_t(scan::F1 + n - 11);
    case 17: case 18: case 19: case 20: case 21: return uint8_t(scan::F6 + n - 17);
    case 23: return scan::F11;
    case 24: return scan::F12;
    default: return 0;
  }
}

// The numeric parameters of a sequence ("1;5" -> {1, 5}); an empty one is 0. Held in place:
// a moving mouse sends a report for every cell it crosses.
class Parameters {
 public:
  explicit Parameters(std::string_view text) {
    for (char c : text) {
      if (c == ';') {
        if (count_ < values_.size()) values_[count_++] = 0;
      } else if (c >= '0' && c <= '9') {
        int& value = values_[count_ - 1];
        value = std::min(value * 10 + (c - '0'), 100000);
      }
    }
  }
  size_t size() const { return count_; }
  int operator[](size_t k) const { return values_[k]; }
  int back() const { return values_[count_ - 1]; }

 private:
  std::array<int, 16> values_{};
  size_t count_ = 1;
};

bool IsParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

InputDecoder::InputDecoder(std::vector<KeySequence> keys) : keys_(std::move(keys)) {}

void InputDecoder::Feed(std::string_view bytes, uint64_t nowMillis, std::vector<InputEvent>& out) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  lastByteMillis_ = nowMillis;
  Drain(false, out);
}

void InputDecoder::Expire(uint64_t nowMillis, std::vector<InputEvent>& out) {
  if (pending_.empty() || nowMillis < DeadlineMillis()) return;
  Drain(true, out);
}

void InputDecoder::Drain(bool final, std::vector<InputEvent>& out) {
  std::string_view in(pending_);
  size_t at = 0;
  while (at < in.size()) {
    size_t used = DecodeOne(in.substr(at), final, out);
    if (used == 0) break;
    at += used;
  }
  pending_.erase(0, at);
}

size_t InputDecoder::DecodeOne(std::string_view in, bool final, std::vector<InputEvent>& out) {
  uint8_t b = uint8_t(in[0]);
  if (b == 0x1B) return DecodeEscape(in, final, out);
  if (b >= 0x80) return DecodeUtf8(in, final, out);
  KeyStroke k = KeyOfByte(b);
  PushKey(out, k.character, k.scan);
  return 1;
}

size_t InputDecoder::DecodeEscape(std::string_view in, bool final, std::vector<InputEvent>& out) {
  if (in.size() == 1) {
    if (!final) return 0;
    PushKey(out, 0x1B, scan::Esc);
    return 1;
  }
  // The terminal's own key strings first, the longest that matches.
  const KeySequence* match = nullptr;
  bool longerPossible = false;
  for (const KeySequence& key : keys_) {
    std::string_view bytes(key.bytes);
    if (in.substr(0, bytes.size()) == bytes) {
      if (!match || bytes.size() > match->bytes.size()) match = &key;
    } else if (in.size() < bytes.size() && bytes.substr(0, in.size()) == in) {
      longerPossible = true;
    }
  }
  if (match) {
    PushKey(out, match->key.character, match->key.scan);
    return match->bytes.size();
  }
  if (longerPossible && !final) return 0;

  uint8_t next = uint8_t(in[1]);
  if (next == '[') return DecodeCsi(in, final, out);
  if (next == 'O') return DecodeSs3(in, final, out);
  if (IsAltPrefixed(next)) {
    KeyStroke k = AltKey(next);
    PushKey(out, k.character, k.scan);
    return 2;
  }
  if (next == 0x1B) {
    // Esc twice, then a key: a terminal that held back a lone ESC (GNU screen) sends it stuck
    // to what comes next. Two Esc keys and the key itself, never Alt of it; but ESC before a
    // key sequence (rxvt's Alt+Up) is Esc and that key.
    const bool sequence = in.size() >= 3 && (in[2] == '[' || in[2] == 'O');
    if (!final && (in.size() < 3 || (sequence && in.size() < 4))) return 0;
    if (in.size() >= 3 && IsAltPrefixed(uint8_t(in[2])) && !(sequence && in.size() >= 4)) {
      PushKey(out, 0x1B, scan::Esc);
      PushKey(out, 0x1B, scan::Esc);
      return 2;
    }
  }
  // ESC before anything else is the Esc key; what follows is decoded on its own.
  PushKey(out, 0x1B, scan::Esc);
  return 1;
}

size_t InputDecoder::DecodeCsi(std::string_view in, bool final, std::vector<InputEvent>& out) {
  if (in.size() == 2) {
    if (!final) return 0;
    PushKey(out, 0, ScanCodeOfCharacter('['));  // Alt+[
    return 2;
  }
  if (in[2] == '[') {
    // The Linux console's F1-F5: ESC [ [ A to E.
    if (in.size() < 4) return final ? in.size() : 0;
    if (in[3] >= 'A' && in[3] <= 'E') {
      PushKey(out, 0, uint8_t(scan::F1 + in[3] - 'A'));
      return 4;
    }
    return 3;
  }
  size_t i = 2;
  char marker = 0;
  if (in[i] == '<' || in[i] == '=' || in[i] == '>' || in[i] == '?') marker = in[i++];
  size_t parametersFrom = i;
  while (i < in.size() && IsParameterByte(in[i]) && i < kMaxSequence) ++i;
  size_t parametersTo = i;
  while (i < in.size() && IsIntermediateByte(in[i]) && i < kMaxSequence) ++i;
  if (i >= kMaxSequence) return i;
  if (i == in.size()) return final ? in.size() : 0;
  if (!IsFinalByte(in[i])) return i;  // broken off: the stray byte is decoded on its own
  char f = in[i];
  size_t length = i + 1;
  bool bare = parametersFrom == parametersTo && parametersTo == i && marker == 0;

  if (f == 'M' && bare) {
    // A legacy mouse report: three bytes of button, column and row, each plus 32.
    if (in.size() < 6) return final ? in.size() : 0;
    int code = uint8_t(in[3]) - 32, column = uint8_t(in[4]) - 32, row = uint8_t(in[5]) - 32;
    if ((code & 3) == 3 && !(code & (32 | 64))) {
      buttons_ = 0;  // the legacy form's release names no button: every button is up
      Mouse(code, column, row, true, out);
    } else {
      Mouse(code, column, row, false, out);
    }
    return 6;
  }
  const Parameters p(in.substr(parametersFrom, parametersTo - parametersFrom));
  if (marker == '<') {
    if ((f == 'M' || f == 'm') && p.size() >= 3) Mouse(p[0], p[1], p[2], f == 'm', out);
    return length;
  }
  if (marker == '?' && f == 'y' && in.substr(parametersTo, i - parametersTo) == "$" &&
      p.size() == 2) {
    answers_.mode = p[0];
    answers_.modeState = p[1];
    return length;
  }
  if (marker == '?' && f == 'c' && parametersTo == i) {
    answers_.attributes = true;
    return length;
  }
  if (marker != 0 || parametersTo != i) return length;  // reports we never asked for
  int modifier = p.size() >= 2 ? p[1] : 1;
  if (f == 'Z') {
    PushKey(out, 0, scan::Tab);
  } else if (f == '~') {
    if (uint8_t key = TildeKey(p[0])) {
      KeyStroke k = ModifiedKey(key, modifier);
      PushKey(out, k.character, k.scan);
    }
  } else if (uint8_t key = CursorKeyOfFinal(f)) {
    KeyStroke k = ModifiedKey(key, modifier);
    PushKey(out, k.character, k.scan);
  }
  return length;
}

size_t InputDecoder::DecodeSs3(std::string_view in, bool final, std::vector<InputEvent>& out) {
  if (in.size() == 2) {
    if (!final) return 0;
    PushKey(out, 0, ScanCodeOfCharacter('o'));  // Alt+O
    return 2;
  }
  size_t i = 2;
  while (i < in.size() && (std::isdigit(uint8_t(in[i])) || in[i] == ';') && i < kMaxSequence) ++i;
  if (i >= kMaxSequence) return i;
  if (i == in.size()) return final ? in.size() : 0;
  bool withParameters = i > 2;
  char f = in[i];
  const Parameters p(in.substr(2, i - 2));
  int modifier = p.back() > 0 ? p.back() : 1;
  if (uint8_t key = CursorKeyOfFinal(f)) {
    KeyStroke k = ModifiedKey(key, modifier);
    PushKey(out, k.character, k.scan);
    return i + 1;
  }
  // The keypad in application mode types its characters.
  static constexpr std::string_view kKeypadFinals = "jkmnopqrstuvwxyX";
  static constexpr std::string_view kKeypadChars = "*+-./0123456789=";
  if (size_t n = kKeypadFinals.find(f); n != std::string_view::npos) {
    KeyStroke k = KeyOfByte(uint8_t(kKeypadChars[n]));
    PushKey(out, k.character, k.scan);
    return i + 1;
  }
  if (f == 'M') {
    PushKey(out, 0x0D, scan::Enter);
    return i + 1;
  }
  if (withParameters) return IsFinalByte(f) ? i + 1 : i;  // unknown: dropped
  PushKey(out, 0, ScanCodeOfCharacter('o'));  // Alt+O, then the next byte on its own
  return 2;
}

size_t InputDecoder::DecodeUtf8(std::string_view in, bool final, std::vector<InputEvent>& out) {
  uint8_t lead = uint8_t(in[0]);
  size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4                        ? 4
                                                                        : 0;
  if (length == 0) {  // not a lead byte: dropped
    refused_ = true;
    return 1;
  }
  char32_t ch = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < length; ++i) {
    if (i >= in.size()) {
      if (!final) return 0;
      refused_ = true;
      return i;
    }
    uint8_t b = uint8_t(in[i]);
    bool valid = b >= 0x80 && b <= 0xBF;
    if (i == 1) {
      if (lead == 0xE0) valid = valid && b >= 0xA0;
      if (lead == 0xED) valid = valid && b < 0xA0;
      if (lead == 0xF0) valid = valid && b >= 0x90;
      if (lead == 0xF4) valid = valid && b < 0x90;
    }
    if (!valid) {  // a broken character is dropped; the stray byte decodes anew
      refused_ = true;
      return i;
    }
    ch = ch << 6 | (b & 0x3F);
  }
  // A character of the code page arrives as its code, as typed on a PC keyboard with Alt and
  // the keypad: no scan code.
  int code = UnicodeToCp437(ch);
  if (code >= 128) {
    PushKey(out, uint8_t(code), 0);
  } else {
    refused_ = true;
  }
  return length;
}

void InputDecoder::Mouse(int code, int column, int row, bool release,
                         std::vector<InputEvent>& out) {
  // A motion report moves the pointer and nothing else. The buttons it names are not to be
  // trusted: rxvt-unicode names the last button pressed, held or not, and a wheel code with
  // the motion bit is no notch. What is held is what the presses and releases made it.
  const bool motion = (code & 32) != 0;
  if (!motion) {
    // A notch of the wheel is the Up or Down key; sideways wheels and extra buttons are nothing.
    if ((code & (64 | 128)) == 64 && (code & 3) < 2 && !release) {
      InputEvent notch;
      notch.key = {0, uint8_t(code & 1 ? scan::Down : scan::Up), true};
      out.push_back(notch);
    }
    if (code & (64 | 128)) return;
    int button = code & 3;
    uint8_t bit = button == 0 ? 1 : button == 2 ? 2 : 0;
    if (release) {
      buttons_ &= uint8_t(~bit);
    } else {
      buttons_ |= bit;
    }
  }
  InputEvent event;
  event.kind = InputEvent::Kind::Mouse;
  event.column = std::clamp(column, 1, kMaxCell);
  event.row = std::clamp(row, 1, kMaxCell);
  event.buttons = buttons_;
  out.push_back(event);
}

}  // namespace pc
