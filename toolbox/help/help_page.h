// The help page builder: one topic of a help file made into the lines the help viewer shows,
// with a blank margin at each end of every line, lines split at character 141, a related
// topics block made from the see-also lines, hot spots rewritten into colour codes and
// recorded by position, and lines marked with character 142 centred. It draws nothing but
// the low-memory box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/text_file.h"
#include "toolbox/help/string_list.h"

namespace kx {

constexpr size_t kPageLineMax = 255;
// What the records cost, and the free memory reading and adding need above them.
constexpr uint32_t kPageLineBytes = 260;
constexpr uint32_t kHotSpotBytes = 91;
constexpr uint32_t kPageReadReserve = 18000;
constexpr uint32_t kPageLineReserve = 17000;
// Line and hot spot counts are 16-bit: a page stops at the largest as if memory ran out.
constexpr size_t kPageCountMax = 65535;

constexpr char kMemoryLimitLine[] = "<**** MEMORY LIMIT ****>";
constexpr char kRelatedTopicsLine[] = "Related Topics:";

struct HotSpot {
  uint16_t line = 0;   // page line, 1-based
  uint16_t start = 0;  // position of the first visible character in the displayed line
  uint16_t caret = 0;  // position of the "^": the visible text runs start .. caret - 2
  std::string target;  // at most 80 characters
};

// The page of one topic. The records are accounted on the machine's heap while they live.
struct HelpPage {
  std::vector<std::string> lines;
  std::vector<HotSpot> hotSpots;
  bool lowMemoryWarned = false;  // the low-memory box has been shown for this page

  HelpPage() = default;
  HelpPage(const HelpPage&) = delete;
  HelpPage& operator=(const HelpPage&) = delete;
  ~HelpPage();
};

void ClearPageLines(HelpPage& page);
void ClearHotSpots(HelpPage& page);

// Appends p with a blank added at each end unless one is there (an empty p is one blank).
// Below the line reserve the line is dropped and, once per page, the low-memory box shown.
void AddPageLine(HelpPage& page, const std::string& p);
// AddPageLine for every run of characters other than 141, and an empty line for every 141.
void AddPageText(HelpPage& page, const std::string& s);

// Reads the body that follows a header, up to the end line or the end of the file, while
// memory allows; see-also names become the related-topics block at the end.
void LoadPage(dos::TextFile& file, HelpPage& page);

// The width a page line claims: colour groups and hot spot targets take no room, the
// brackets of hot spots do.
int HelpLineWidth(const std::string& line);

// Rewrites the hot spots of every line into colour codes (foreground 14 on `background`),
// records each with its position, and centres the lines marked with 142 in `width` columns.
// Returns the number of hot spots recognised.
uint16_t PreparePageLines(HelpPage& page, int width, int background);

// The list the see-also names are gathered in while one page is read.
StringList& RelatedTopics();

}  // namespace kx
