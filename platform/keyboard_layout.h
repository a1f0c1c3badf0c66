// The PC keyboard as the BIOS reports it: which key types a character, and the scan codes of
// the keys without one. Every host turns its input into these pairs, and every layer above
// names keys by these constants.
#pragma once

#include <cstdint>

namespace pc {

// Characters that keys type, as the toolbox compares them.
namespace ch {
constexpr uint8_t Backspace = 8, Tab = 9, Enter = 13, Esc = 27;
}  // namespace ch

// Scan codes of the keys.
namespace scan {
constexpr uint8_t Esc = 0x01, Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C;
// Shift+Tab types no character and reports the Tab key's scan code.
constexpr uint8_t ShiftTab = Tab;
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41,
                  F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
constexpr uint8_t NumLock = 0x45, ScrollLock = 0x46;
constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F,
                  Down = 0x50, PgDn = 0x51, Insert = 0x52, Delete = 0x53;
constexpr uint8_t CtrlLeft = 0x73, CtrlRight = 0x74;
}  // namespace scan

// The scan code of the key that types `c` on a US keyboard (0 when none). Alt+letter reports
// the letter key's scan code with no character.
constexpr uint8_t ScanCodeOfCharacter(uint8_t c) {
  // Each entry: scan code, then the unshifted and the shifted character of that key.
  constexpr const char* rows[] = {
      "\x02" "1!", "\x03" "2@", "\x04" "3#", "\x05" "4$", "\x06" "5%", "\x07" "6^", "\x08" "7&",
      "\x09" "8*", "\x0A" "9(", "\x0B" "0)", "\x0C" "-_", "\x0D" "=+", "\x10" "qQ", "\x11" "wW",
      "\x12" "eE", "\x13" "rR", "\x14" "tT", "\x15" "yY", "\x16" "uU", "\x17" "iI", "\x18" "oO",
      "\x19" "pP", "\x1A" "[{", "\x1B" "]}", "\x1E" "aA", "\x1F" "sS", "\x20" "dD", "\x21" "fF",
      "\x22" "gG", "\x23" "hH", "\x24" "jJ", "\x25" "kK", "\x26" "lL", "\x27" ";:", "\x28" "'\"",
      "\x29" "`~", "\x2B" "\\|", "\x2C" "zZ", "\x2D" "xX", "\x2E" "cC", "\x2F" "vV", "\x30" "bB",
      "\x31" "nN", "\x32" "mM", "\x33" ",<", "\x34" ".>", "\x35" "/?", "\x39" "  "};
  for (const char* row : rows) {
    if (uint8_t(row[1]) == c || uint8_t(row[2]) == c) return uint8_t(row[0]);
  }
  switch (c) {
    case ch::Enter: return scan::Enter;
    case ch::Esc: return scan::Esc;
    case ch::Backspace: return scan::Backspace;
    case ch::Tab: return scan::Tab;
    default: return 0;
  }
}

// The scan code of a letter's key in either case, 0 for any other character.
constexpr uint8_t LetterKeyScanCode(char c) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return letter ? ScanCodeOfCharacter(uint8_t(c)) : 0;
}

// The scan code of the key that, with Ctrl, types the control character `c` (below 20h);
// Ctrl+@ is typed on the 2 key.
constexpr uint8_t ScanCodeOfControlCharacter(uint8_t c) {
  switch (c) {
    case 0x00: return ScanCodeOfCharacter('2');
    case 0x1B: return scan::Esc;
    case 0x1C: return ScanCodeOfCharacter('\\');
    case 0x1D: return ScanCodeOfCharacter(']');
    case 0x1E: return ScanCodeOfCharacter('6');
    case 0x1F: return ScanCodeOfCharacter('-');
    default: break;
  }
  if (c >= 1 && c <= 26) return ScanCodeOfCharacter(uint8_t('a' + c - 1));
  return ScanCodeOfCharacter(c);
}

// The scan code Alt gives with the key that types `c`: the digit row, - and =, and Tab have
// codes of their own; other keys report their own scan code.
constexpr uint8_t AltScanCodeOfCharacter(uint8_t c) {
  if (c >= '1' && c <= '9') return uint8_t(0x78 + c - '1');
  switch (c) {
    case '0': return 0x81;
    case '-': return 0x82;
    case '=': return 0x83;
    case ch::Tab: return 0xA5;
    case 0x7F: return scan::Backspace;
    default: return ScanCodeOfCharacter(c);
  }
}

// The scan code of a key without a character pressed with Shift, Alt or Ctrl: F1-F12 and the
// cursor and editing keys have codes of their own (Ctrl before Alt before Shift).
constexpr uint8_t ModifiedScanCode(uint8_t base, bool shift, bool alt, bool ctrl) {
  if (base >= scan::F1 && base <= scan::F10) {
    const int n = base - scan::F1;
    if (ctrl) return uint8_t(0x5E + n);
    if (alt) return uint8_t(0x68 + n);
    if (shift) return uint8_t(0x54 + n);
    return base;
  }
  if (base == scan::F11 || base == scan::F12) {
    const int n = base - scan::F11;
    if (ctrl) return uint8_t(0x89 + n);
    if (alt) return uint8_t(0x8B + n);
    if (shift) return uint8_t(0x87 + n);
    return base;
  }
  struct Variants {
    uint8_t base, ctrl, alt;
  };
  constexpr Variants kVariants[] = {
      {scan::Up, 0x8D, 0x98},    {scan::Down, 0x91, 0xA0}, {scan::Left, scan::CtrlLeft, 0x9B},
      {scan::Right, scan::CtrlRight, 0x9D}, {scan::Home, 0x77, 0x97}, {scan::End, 0x75, 0x9F},
      {scan::PgUp, 0x84, 0x99},  {scan::PgDn, 0x76, 0xA1}, {scan::Insert, 0x92, 0xA2},
      {scan::Delete, 0x93, 0xA3}};
  for (const Variants& v : kVariants) {
    if (v.base != base) continue;
    if (ctrl) return v.ctrl;
    if (alt) return v.alt;
  }
  return base;
}

}  // namespace pc
