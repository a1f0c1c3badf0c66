#include "platform/terminal/colour_map.h"

#include <string>
#include <vector>

namespace pc {

namespace {

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int NearestCubeLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    int d = kCubeLevels[i] - v, b = kCubeLevels[best] - v;
    if (d * d < b * b) best = i;
  }
  return best;
}

int Distance(Rgb a, int r, int g, int b) {
  int dr = a.r - r, dg = a.g - g, db = a.b - b;
  return dr * dr + dg * dg + db * db;
}

uint32_t Packed(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

std::string ColourParameter(uint32_t value, bool background, ColourDepth depth) {
  if (value == Pen::kDefault) return background ? "49" : "39";
  switch (depth) {
    case ColourDepth::TrueColour:
      return std::string(background ? "48;2;" : "38;2;") + std::to_string(value >> 16 & 0xFF) +
             ";" + std::to_string(value >> 8 & 0xFF) + ";" + std::to_string(value & 0xFF);
    case ColourDepth::Palette256:
      return std::string(background ? "48;5;" : "38;5;") + std::to_string(value);
    case ColourDepth::Sixteen:
      if (value >= 8) return std::to_string((background ? 100 : 90) + int(value) - 8);
      return std::to_string((background ? 40 : 30) + int(value));
    case ColourDepth::Eight:
    case ColourDepth::Monochrome:
      break;
  }
  return std::to_string((background ? 40 : 30) + int(value & 7));
}

std::string Join(const std::vector<std::string>& parameters) {
  std::string s = "\x1b[";
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (i) s += ';';
    s += parameters[i];
  }
  if (s == "\x1b[0") s = "\x1b[";  // a lone reset needs no parameter
  return s + "m";
}

void AddFlags(std::vector<std::string>& parameters, uint8_t flags) {
  if (flags & Pen::kBold) parameters.push_back("1");
  if (flags & Pen::kUnderline) parameters.push_back("4");
  if (flags & Pen::kReverse) parameters.push_back("7");
}

}  // namespace

Rgb TextColourRgb(const std::array<uint8_t, 64 * 3>& palette, int index) {
  size_t reg = kColourToDacRegister[size_t(index & 15)];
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
    if (d < bestDistance) {
      bestDistance = d;
      best = 232 + i;
    }
  }
  return best;
}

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
      if (fg & 8) pen.flags |= Pen::kBold;
      break;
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

std::string SgrChange(const Pen& from, bool fromKnown, const Pen& to, ColourDepth depth) {
  if (fromKnown && from == to) return {};
  // From scratch: reset, then everything the new pen differs from the terminal's default in.
  std::vector<std::string> fresh = {"0"};
  AddFlags(fresh, to.flags);
  if (to.fg != Pen::kDefault) fresh.push_back(ColourParameter(to.fg, false, depth));
  if (to.bg != Pen::kDefault) fresh.push_back(ColourParameter(to.bg, true, depth));
  std::string reset = Join(fresh);
  if (!fromKnown) return reset;

  // As a change: switch off what goes, switch on what comes, set colours that differ.
  std::vector<std::string> change;
  uint8_t gone = uint8_t(from.flags & ~to.flags);
  if (gone & Pen::kBold) change.push_back("22");
  if (gone & Pen::kUnderline) change.push_back("24");
  if (gone & Pen::kReverse) change.push_back("27");
  AddFlags(change, uint8_t(to.flags & ~from.flags));
  if (from.fg != to.fg) change.push_back(ColourParameter(to.fg, false, depth));
  if (from.bg != to.bg) change.push_back(ColourParameter(to.bg, true, depth));
  std::string delta = Join(change);
  return delta.size() <= reset.size() ? delta : reset;
}

}  // namespace pc
