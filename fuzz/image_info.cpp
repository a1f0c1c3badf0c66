// The image summary over any file: the bytes are read as a file of no telling name and as a
// .TGA (the one kind known by its name). A summary is empty or "(width*height*colours)" of
// decimal numbers, the colours perhaps as 2^N; the same file reads the same twice; and fitted
// to any width it keeps to that width, ending in "..." after whole numbers where it is cut.
#include "toolbox/files/image_info.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

bool Digits(std::string_view text) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "(width*height*colours)", each a decimal number, the last perhaps "2^N".
bool WellFormed(const std::string& summary) {
  if (summary.size() < 7 || summary.front() != '(' || summary.back() != ')') return false;
  const std::string_view inner = std::string_view(summary).substr(1, summary.size() - 2);
  const size_t first = inner.find('*'), second = inner.find('*', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  std::string_view colours = inner.substr(second + 1);
  if (colours.substr(0, 2) == "2^") colours.remove_prefix(2);
  return Digits(inner.substr(0, first)) && Digits(inner.substr(first + 1, second - first - 1)) &&
         Digits(colours);
}

void CheckFitted(const std::string& summary) {
  for (size_t width = 4; width <= summary.size() + 1; ++width) {
    const std::string fitted = kx::FitImageInfo(summary, width);
    Check(fitted.size() <= width, "a fitted summary wider than its room: " + fitted);
    if (summary.size() <= width) {
      Check(fitted == summary, "a summary that fits was changed: " + fitted);
      continue;
    }
    Check(fitted.size() >= 3 && fitted.compare(fitted.size() - 3, 3, "...") == 0,
          "a cut summary without \"...\": " + fitted);
    const std::string kept = fitted.substr(0, fitted.size() - 3);
    Check(summary.compare(0, kept.size(), kept) == 0,
          "a cut summary that is not its start: " + fitted);
    // Cut after a whole number (before a "*"), unless not even the width fits.
    const size_t star = summary.find('*');
    if (star != std::string::npos && star <= width - 3) {
      Check(summary[kept.size()] == '*', "a number cut short: " + fitted + " of " + summary);
    }
  }
}

void CheckSummaryOf(const std::string& dosName) {
  const std::string summary = kx::ImageInfo(dosName);
  Check(summary.empty() || WellFormed(summary), "a summary out of form: " + summary);
  Check(kx::ImageInfo(dosName) == summary, "the same file read otherwise the second time");
  if (!summary.empty()) CheckFitted(summary);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Scratch scratch;
  scratch.Write("picture.img", bytes);
  scratch.Write("picture.tga", bytes);
  fuzz::TestMachine t;
  t.Start();
  CheckSummaryOf("PICTURE.IMG");
  CheckSummaryOf("PICTURE.TGA");
  return 0;
}
