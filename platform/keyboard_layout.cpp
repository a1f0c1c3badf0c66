/*
 * Finds the key that types a character by searching a table of keys, then a few control
 * characters.
 */
#include "platform/keyboard_layout.h"

namespace pc {

uint8_t ScanCodeOfCharacter(uint8_t ch) {
  // Each row holds the scan code, then the key's plain and shifted characters: 'A' matches the row
  // "aA" and gives 0x1E. The literals are split because a hex escape would otherwise swallow a
  // following digit.
  static const char* const rows[] = {
      "\x02" "1!", "\x03" "2@", "\x04" "3#", "\x05" "4$", "\x06" "5%", "\x07" "6^", "\x08" "7&",
      "\x09" "8*", "\x0A" "9(", "\x0B" "0)", "\x0C" "-_", "\x0D" "=+", "\x10" "qQ", "\x11" "wW",
      "\x12" "eE", "\x13" "rR", "\x14" "tT", "\x15" "yY", "\x16" "uU", "\x17" "iI", "\x18" "oO",
      "\x19" "pP", "\x1A" "[{", "\x1B" "]}", "\x1E" "aA", "\x1F" "sS", "\x20" "dD", "\x21" "fF",
      "\x22" "gG", "\x23" "hH", "\x24" "jJ", "\x25" "kK", "\x26" "lL", "\x27" ";:", "\x28" "'\"",
      "\x29" "`~", "\x2B" "\\|", "\x2C" "zZ", "\x2D" "xX", "\x2E" "cC", "\x2F" "vV", "\x30" "bB",
      "\x31" "nN", "\x32" "mM", "\x33" ",<", "\x34" ".>", "\x35" "/?", "\x39" "  "};
  for (const char* row : rows) {
    if (uint8_t(row[1]) == ch || uint8_t(row[2]) == ch) return uint8_t(row[0]);
  }
  switch (ch) {
    case 13: return 0x1C;
    case 27: return 0x01;
    case 8: return 0x0E;
    case 9: return 0x0F;
    default: return 0;
  }
}

}  // namespace pc
