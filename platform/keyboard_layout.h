// The PC keyboard as the BIOS reports it: which key types a character, and the scan codes of
// the keys without one. Every host turns its input into these pairs.
#pragma once

#include <cstdint>

namespace pc {

// The scan code of the key that types `ch` on a US keyboard (0 when none).
uint8_t ScanCodeOfCharacter(uint8_t ch);

// Key codes of keys without a character, as scan codes.
namespace scan {
constexpr uint8_t Esc = 0x01, Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C;
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41,
                  F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F,
                  Down = 0x50, PgDn = 0x51, Insert = 0x52, Delete = 0x53;
constexpr uint8_t CtrlLeft = 0x73, CtrlRight = 0x74;
}  // namespace scan

}  // namespace pc
