#include "veldrake/test_page.h"

#include <cstdint>
#include <string_view>

#include "veldrake/print_definition.h"

namespace veldrake {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kFormFeed = '\f';
// The labels' column: the samples and the codes' names line up after it.
constexpr size_t kLabelWidth = 15;
constexpr std::string_view kSample = "The quick brown fox jumps over the lazy dog";
// Digits show the pitch: ten of them are an inch wide at 10 characters per inch.
constexpr std::string_view kPitchSample = "1234567890 The quick brown fox jumps over the lazy dog";
// The raster picture: a square of this many dots a side, at 75 dots per inch.
constexpr int kPictureDots = 32;

bool FlagOn(const ShortString<kCodeMax>& flag) {
  std::string text = flag.Text();
  return !text.empty() && text[0] == 'Y';
}

// A code as the page names it: its text form as the codes form shows it, or "empty".
std::string CodeName(const std::string& code) {
  return code.empty() ? "empty" : PrintableText(code, true);
}

// The printer name as the page prints it: a control byte, and a byte above 127 that the
// printer cannot print, as "<NN>", so that the name prints as text and commands nothing.
std::string NameText(const std::string& name, bool highAscii) {
  std::string text;
  for (char c : name) {
    auto byte = uint8_t(c);
    bool printable = (byte >= 32 && byte < 127) || (byte > 127 && highAscii);
    text += printable ? std::string(1, c) : PrintableText(std::string(1, c), false);
  }
  return text;
}

// The PCL raster picture: a framed square with its diagonals, a row of dots at a time.
std::string PclPicture() {
  constexpr int kRowBytes = kPictureDots / 8;
  std::string picture = "\x1b*t75R\x1b*r1A";
  for (int row = 0; row < kPictureDots; ++row) {
    picture += "\x1b*b" + std::to_string(kRowBytes) + "W";
    for (int byte = 0; byte < kRowBytes; ++byte) {
      uint8_t dots = 0;
      for (int bit = 0; bit < 8; ++bit) {
        int column = byte * 8 + bit;
        bool edge =
            row == 0 || row == kPictureDots - 1 || column == 0 || column == kPictureDots - 1;
        bool diagonal = column == row || column == kPictureDots - 1 - row;
        if (edge || diagonal) dots = uint8_t(dots | (0x80 >> bit));
      }
      picture += char(dots);
    }
  }
  return picture + "\x1b*rB";
}

class TestPage {
 public:
  explicit TestPage(const PrinterDefinition& definition)
      : d_(definition), highAscii_(FlagOn(definition.highAscii)) {}

  std::string Job() {
    const std::string landscape = d_.landscape.Text();
    job_ += d_.reset.Text();
    job_ += d_.portrait.Text();
    Heading("");
    CodeLine("Reset", d_.reset.Text(), "sent at the start and at the end");
    CodeLine(
        "Portrait", d_.portrait.Text(),
        d_.portrait.Text().empty() ? "this page is in the printer's own orientation" : "this page");
    CodeLine("Landscape", landscape, landscape.empty() ? "no landscape page" : "the next page");
    job_ += kLineEnd;
    Sample("Italic", d_.italicOn, kSample, d_.italicOff, "on", "off");
    Sample("Bold", d_.boldOn, kSample, d_.boldOff, "on", "off");
    Sample("Underline", d_.underlineOn, kSample, d_.underlineOff, "on", "off");
    Sample("Proportional", d_.proportional, kSample, d_.fixedSpace, "proportional",
           "then fixed space");
    // Ending on 10, the pitch most printers start in.
    Sample("15 cpi", d_.cpi15, kPitchSample);
    Sample("12 cpi", d_.cpi12, kPitchSample);
    Sample("10 cpi", d_.cpi10, kPitchSample);
    job_ += kLineEnd;
    HighAscii();
    PclGraphics();
    if (!landscape.empty()) {
      job_ += kFormFeed;
      job_ += landscape;
      Heading(": landscape page");
      CodeLine("Landscape", landscape, "this page");
      job_ += kLineEnd;
      Sample("10 cpi", d_.cpi10, kPitchSample);
    }
    job_ += d_.reset.Text();
    job_ += kFormFeed;
    return std::move(job_);
  }

 private:
  void Line(std::string_view label, std::string_view rest) {
    std::string padded(label);
    padded.resize(kLabelWidth, ' ');
    job_ += padded;
    job_ += rest;
    job_ += kLineEnd;
  }

  // The printer name underlined with a rule, and what the page is.
  void Heading(std::string_view what) {
    std::string name = d_.name.Text();
    std::string heading = name.empty() ? "Printer Name empty" : NameText(name, highAscii_);
    heading += what;
    job_ += heading + std::string(kLineEnd);
    job_ += std::string(heading.size(), '=') + std::string(kLineEnd);
    job_ += "VELDRAKE test page: each line names the codes it sends; an empty code sends nothing.";
    job_ += kLineEnd;
    job_ += kLineEnd;
  }

  // A code named with what it does on this page; the code itself was sent elsewhere.
  void CodeLine(std::string_view label, const std::string& code, std::string_view what) {
    Line(label, CodeName(code) + ": " + std::string(what));
  }

  // The code before the sample, the sample, its partner after it; then the codes' names.
  void Sample(std::string_view label, const ShortString<kCodeMax>& before, std::string_view text,
              const ShortString<kCodeMax>& after, std::string_view beforeName,
              std::string_view afterName) {
    Line(label, before.Text() + std::string(text) + after.Text());
    Line("", std::string(beforeName) + " " + CodeName(before.Text()) + ", " +
                 std::string(afterName) + " " + CodeName(after.Text()));
  }

  // A setting that stays: the code, then the sample in it.
  void Sample(std::string_view label, const ShortString<kCodeMax>& code, std::string_view text) {
    Line(label, code.Text() + std::string(text));
    Line("", "code " + CodeName(code.Text()));
  }

  void HighAscii() {
    if (!highAscii_) {
      Line("High ASCII", "off: no character above 127 is sent");
      return;
    }
    Line("High ASCII", "on: the characters 128 to 255 of code page 437");
    // Four rows of 32, a space between characters, so that each row fits the page at 10 cpi.
    for (int first = 128; first < 256; first += 32) {
      std::string row;
      for (int c = first; c < first + 32; ++c) {
        row += char(c);
        row += ' ';
      }
      row.pop_back();
      Line(std::to_string(first) + "-" + std::to_string(first + 31), row);
    }
  }

  void PclGraphics() {
    if (!FlagOn(d_.pclGraphics)) {
      Line("PCL Graphics", "off: no raster picture is sent");
      return;
    }
    Line("PCL Graphics", "on: a raster picture of " + std::to_string(kPictureDots) + " by " +
                             std::to_string(kPictureDots) + " dots at 75 dpi below");
    job_ += PclPicture();
    job_ += kLineEnd;
  }

  const PrinterDefinition& d_;
  const bool highAscii_;
  std::string job_;
};

}  // namespace

std::string TestPageJob(const PrinterDefinition& definition) { return TestPage(definition).Job(); }

}  // namespace veldrake
