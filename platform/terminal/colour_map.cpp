/*
 * Turns a PC text attribute into a terminal pen and the change between two pens into an escape
 * sequence. PenOf picks colours to suit the terminal's depth, going through the palette for true
 * colour and 256 colours and straight from the colour number for fewer. AppendSgrChange then
 * writes the pen out, and must be given the depth the pen was made for, since that decides what
 * its colour values mean.
 */
#include "platform/terminal/colour_map.h"

#include <charconv>
#include <string>
#include <string_view>

namespace pc {

namespace {

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int NearestCubeLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    int d = kCubeLevels[i] - v, b = kCubeLevels[best] - v;
    // On a tie the lower level stays: 115 is 20 away from both 95 and 135 and gives 95.
    if (d * d < b * b) best = i;
  }
  return best;
}

int Distance(Rgb a, int r, int g, int b) {
  int dr = a.r - r, dg = a.g - g, db = a.b - b;
  return dr * dr + dg * dg + db * db;
}

uint32_t Packed(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// An SGR sequence built in place: the parameters of a pen change, without a string for each.
class Sgr {
 public:
  void Add(uint32_t n) {
    if (count_++ > 0) text_[size_++] = ';';
    size_ = size_t(std::to_chars(text_ + size_, text_ + sizeof text_, n).ptr - text_);
  }
  void AddFlags(uint8_t flags) {
    if (flags & Pen::kBold) Add(1);
    if (flags & Pen::kUnderline) Add(4);
    if (flags & Pen::kReverse) Add(7);
  }
  void AddColour(uint32_t value, bool background, ColourDepth depth) {
    if (value == Pen::kDefault) return Add(background ? 49 : 39);
    switch (depth) {
      case ColourDepth::TrueColour:
        Add(background ? 48 : 38);
        Add(2);
        Add(value >> 16 & 0xFF);
        Add(value >> 8 & 0xFF);
        return Add(value & 0xFF);
      case ColourDepth::Palette256:
        Add(background ? 48 : 38);
        Add(5);
        return Add(value);
      case ColourDepth::Sixteen:
        // Bright colours have a range of their own: light red, value 9, becomes 91 as foreground
        // and 101 as background.
        if (value >= 8) return Add((background ? 100 : 90) + value - 8);
        return Add((background ? 40 : 30) + value);
      case ColourDepth::Eight:
      case ColourDepth::Monochrome:
        break;
    }
    Add((background ? 40 : 30) + (value & 7));
  }
  // The whole sequence: a lone reset needs no parameter.
  std::string_view Finish() {
    // ESC [ 0 m shrinks to ESC [ m, which means the same.
    if (count_ == 1 && size_ == 3 && text_[2] == '0') size_ = 2;
    text_[size_++] = 'm';
    return {text_, size_};
  }

 private:
  // ESC [, at most 16 parameters of at most 3 digits and their separators, m.
  char text_[2 + 16 * 4 + 1] = {'\x1b', '['};
  size_t size_ = 2;
  int count_ = 0;
};

}  // namespace

Rgb TextColourRgb(const std::array<uint8_t, 64 * 3>& palette, int index) {
  size_t reg = kColourToDacRegister[size_t(index & 15)];
  // Adding 31, half the divisor, rounds to the nearest value: 21 becomes 85, 42 becomes 170 and 63
  // becomes 255.
  auto scale = [](uint8_t six) { return uint8_t(((six & 63) * 255 + 31) / 63); };
  return {scale(palette[reg * 3]), scale(palette[reg * 3 + 1]), scale(palette[reg * 3 + 2])};
}

int NearestXterm256(Rgb rgb) {
  int ri = NearestCubeLevel(rgb.r), gi = NearestCubeLevel(rgb.g), bi = NearestCubeLevel(rgb.b);
  int best = 16 + 36 * ri + 6 * gi + bi;
  int bestDistance = Distance(rgb, kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
  for (int i = 0; i < 24; ++i) {
    int level = 8 + 10 * i;
    int d = Distance(rgb, level, level, level);
    // A grey must be strictly nearer than the cube colour to win. For 85, 85, 85 the cube offers
    // 95 at distance 300 and the grey ramp 88 at distance 27, so the answer is 240.
    if (d < bestDistance) {
      bestDistance = d;
      best = 232 + i;
    }
  }
  return best;
}

// The PC has blue in bit 0 and red in bit 2, ANSI the other way round, so the two swap: blue 1
// becomes 4 and brown 6 becomes 3. Bit 3 is dropped, and the caller deals with brightness.
int AnsiColourOf(int index) { return (index & 1) << 2 | (index & 2) | (index & 4) >> 2; }

Pen PenOf(uint8_t attribute, ColourDepth depth, const std::array<uint8_t, 64 * 3>& palette,
          bool& invisible) {
  invisible = false;
  Pen pen;
  int fg = attribute & 15, bg = attribute >> 4;
  switch (depth) {
    case ColourDepth::TrueColour:
      pen.fg = Packed(TextColourRgb(palette, fg));
      pen.bg = Packed(TextColourRgb(palette, bg));
      break;
    case ColourDepth::Palette256:
      pen.fg = uint32_t(NearestXterm256(TextColourRgb(palette, fg)));
      pen.bg = uint32_t(NearestXterm256(TextColourRgb(palette, bg)));
      break;
    case ColourDepth::Sixteen:
      pen.fg = uint32_t(AnsiColourOf(fg) + (fg & 8));
      pen.bg = uint32_t(AnsiColourOf(bg) + (bg & 8));
      break;
    case ColourDepth::Eight:
      pen.fg = uint32_t(AnsiColourOf(fg));
      pen.bg = uint32_t(AnsiColourOf(bg));
      // Eight colours have no bright half, so bold stands in for a bright foreground; a bright
      // background loses its brightness.
      if (fg & 8) pen.flags |= Pen::kBold;
      break;
    // The colours stay at the terminal's default and only flags tell attributes apart: 70h is
    // reversed, 01h underlined, and 00h reported as invisible for the caller to handle.
    case ColourDepth::Monochrome: {
      int fore = fg & 7, back = bg & 7;
      if (back == 7 && fore == 0) {
        pen.flags = Pen::kReverse;
      } else if (fore == 0 && back == 0) {
        invisible = true;
        return pen;
      } else if (fore == 1 && back == 0) {
        pen.flags = Pen::kUnderline;
      }
      if (fg & 8) pen.flags |= Pen::kBold;
      break;
    }
  }
  return pen;
}

void AppendSgrChange(std::string& out, const Pen& from, bool fromKnown, const Pen& to,
                     ColourDepth depth) {
  if (fromKnown && from == to) return;
  // From scratch: reset, then everything the new pen differs from the terminal's default in.
  Sgr fresh;
  // The fullest sequence here is the reset, three flags and five parameters for each colour: 14,
  // within the 16 that Sgr has room for.
  fresh.Add(0);
  fresh.AddFlags(to.flags);
  if (to.fg != Pen::kDefault) fresh.AddColour(to.fg, false, depth);
  if (to.bg != Pen::kDefault) fresh.AddColour(to.bg, true, depth);
  const std::string_view reset = fresh.Finish();
  if (!fromKnown) {
    out += reset;
    return;
  }
  // As a change: switch off what goes, switch on what comes, set colours that differ.
  Sgr change;
  const uint8_t gone = uint8_t(from.flags & ~to.flags);
  if (gone & Pen::kBold) change.Add(22);
  if (gone & Pen::kUnderline) change.Add(24);
  if (gone & Pen::kReverse) change.Add(27);
  change.AddFlags(uint8_t(to.flags & ~from.flags));
  if (from.fg != to.fg) change.AddColour(to.fg, false, depth);
  if (from.bg != to.bg) change.AddColour(to.bg, true, depth);
  const std::string_view delta = change.Finish();
  // Both sequences end in the same pen, so the shorter is sent. From reverse to the default pen,
  // the change ESC [ 27 m takes five bytes and the reset ESC [ m three, so the reset goes out.
  out += delta.size() <= reset.size() ? delta : reset;
}

std::string SgrChange(const Pen& from, bool fromKnown, const Pen& to, ColourDepth depth) {
  std::string out;
  AppendSgrChange(out, from, fromKnown, to, depth);
  return out;
}

}  // namespace pc
