// The printer module: the definition record that tells an application which control codes to
// send to one printer model.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldrake {

// A length byte followed by `Max` character bytes, as the record stores its texts. Bytes past
// the length are not significant; a length byte larger than `Max` reads as `Max`.
template <size_t Max>
struct ShortString {
  uint8_t length = 0;
  std::array<uint8_t, Max> bytes{};

  std::string Text() const {
    return std::string(bytes.begin(), bytes.begin() + std::min<size_t>(length, Max));
  }
  // Cut to `Max` on assignment; the bytes past the new length are left as they were.
  void Assign(std::string_view text) {
    size_t n = std::min(text.size(), Max);
    std::copy_n(text.begin(), n, bytes.begin());
    length = uint8_t(n);
  }
};

constexpr size_t kNameMax = 40;
constexpr size_t kCodeMax = 20;
constexpr size_t kDefinitionBytes = 2301;
constexpr size_t kTailBytes = 1924;

// One printer definition, byte for byte as its file holds it.
struct PrinterDefinition {
  ShortString<kNameMax> name;
  ShortString<kCodeMax> reset;
  ShortString<kCodeMax> portrait;
  ShortString<kCodeMax> landscape;
  ShortString<kCodeMax> italicOn;
  ShortString<kCodeMax> italicOff;
  ShortString<kCodeMax> boldOn;
  ShortString<kCodeMax> boldOff;
  ShortString<kCodeMax> underlineOn;
  ShortString<kCodeMax> underlineOff;
  ShortString<kCodeMax> fixedSpace;
  ShortString<kCodeMax> proportional;
  ShortString<kCodeMax> highAscii;  // flag: "Y" the printer copes, empty or "N" it does not
  ShortString<kCodeMax> cpi10;
  ShortString<kCodeMax> cpi12;
  ShortString<kCodeMax> cpi15;
  ShortString<kCodeMax> pclGraphics;  // flag, as highAscii
  std::array<uint8_t, kTailBytes> tail{};  // another program's bytes: carried, never read
};

static_assert(sizeof(PrinterDefinition) == kDefinitionBytes);
static_assert(offsetof(PrinterDefinition, reset) == 41);
static_assert(offsetof(PrinterDefinition, highAscii) == 272);
static_assert(offsetof(PrinterDefinition, pclGraphics) == 356);
static_assert(offsetof(PrinterDefinition, tail) == 377);

}  // namespace veldrake
