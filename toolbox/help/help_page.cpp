#include "toolbox/help/help_page.h"

#include <algorithm>

#include "platform/machine.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/markup.h"
#include "toolbox/console/message_box.h"
#include "toolbox/help/help_file.h"
#include "toolbox/console/strings.h"
#include "toolbox/files/file_details.h"

namespace kx {

namespace {

struct HelpPageState {
  StringList related;
};

bool RoomFor(uint32_t reserve, uint32_t bytes) {
  auto& machine = pc::TheMachine();
  return machine.MaxAvail() > reserve && machine.Allocate(bytes);
}

void WarnLowMemory(HelpPage& page) {
  if (page.lowMemoryWarned) return;
  page.lowMemoryWarned = true;
  const ColourPair& box = Colours().ErrorBox;
  ShowPopup(10, 5, box.fg, box.bg, " Low Memory ",
            kLineBreak + std::string(" Unable to load entire help page due to low memory! ") +
                kLineBreak,
            " Press Any Key ", kSingleFrame, 1, true);
}

// The first hot spot of `work` as the viewer selects it: its positions once the colour
// groups at the front of the line are gone.
void RecordHotSpot(HelpPage& page, const std::string& work, uint16_t lineNumber,
                   const std::string& target) {
  if (page.hotSpots.size() >= kPageCountMax || !RoomFor(kPageLineReserve, kHotSpotBytes)) return;
  std::string copy = work;
  // A group counts only while it holds the line's first "{" and its first "}".
  for (ColourCode code;;) {
    const size_t open = copy.find('{');
    if (open == std::string::npos || !ColourCodeAt(copy, open, code) || copy.find('}') != open + 4)
      break;
    copy.erase(open, 5);
  }
  const size_t open = copy.find('['), caret = copy.find('^');
  HotSpot spot;
  spot.line = lineNumber;
  spot.start = open == std::string::npos ? 0 : uint16_t(std::min<size_t>(open + 1, 0xFFFF));
  spot.caret = caret == std::string::npos ? 0 : uint16_t(std::min<size_t>(caret + 1, 0xFFFF));
  spot.target = target.substr(0, kHotSpotTargetMax);
  page.hotSpots.push_back(std::move(spot));
}

// Centres a line marked with 142 in the text width: the mark goes with the blanks around the
// text, and blanks in front put the visible text in the middle. Returns how far the text
// after the mark moved.
int CentreLine(std::string& line, int width, bool& centred) {
  centred = false;
  const size_t mark = line.find(kCentreMark);
  if (mark == std::string::npos) return 0;
  centred = true;
  line.erase(mark, 1);
  const size_t lead = std::min(line.find_first_not_of(' '), line.size());
  line = TrimSpaces(line);
  const int length = int(line.size());
  const int wanted = (length + (length - HelpLineWidth(line))) / 2 + width / 2;
  line = PadString(line, -std::max(wanted, 0));
  return int(line.size()) - length - int(lead) - 1;
}

}  // namespace

StringList& RelatedTopics() { return pc::TheMachine().State<HelpPageState>().related; }

HelpPage::~HelpPage() {
  ClearPageLines(*this);
  ClearHotSpots(*this);
}

void ClearPageLines(HelpPage& page) {
  pc::TheMachine().Free(uint32_t(page.lines.size()) * kPageLineBytes);
  page.lines.clear();
}

void ClearHotSpots(HelpPage& page) {
  pc::TheMachine().Free(uint32_t(page.hotSpots.size()) * kHotSpotBytes);
  page.hotSpots.clear();
}

void AddPageLine(HelpPage& page, const std::string& p) {
  if (page.lines.size() >= kPageCountMax || !RoomFor(kPageLineReserve, kPageLineBytes)) {
    WarnLowMemory(page);
    return;
  }
  std::string line = p;
  if (line.empty() || line.front() != ' ') line.insert(0, 1, ' ');
  if (line.back() != ' ') line.push_back(' ');
  if (line.size() > kPageLineMax) line.resize(kPageLineMax);
  page.lines.push_back(std::move(line));
}

void AddPageText(HelpPage& page, const std::string& s) {
  if (s.find(kLineBreak) == std::string::npos) {
    AddPageLine(page, s);
    return;
  }
  size_t from = 0;
  while (from < s.size()) {
    if (s[from] == kLineBreak) {
      AddPageLine(page, "");
      ++from;
      continue;
    }
    size_t next = s.find(kLineBreak, from);
    if (next == std::string::npos) next = s.size();
    AddPageLine(page, s.substr(from, next - from));
    from = next;
  }
}

void LoadPage(dos::TextFile& file, HelpPage& page) {
  ClearPageLines(page);
  StringList& related = RelatedTopics();
  size_t maxName = 0;
  auto& machine = pc::TheMachine();
  std::string line;
  // A full page counts as memory run out: the limit line closes it.
  auto pageFull = [&] { return page.lines.size() >= kPageCountMax; };
  while (machine.MaxAvail() > kPageReadReserve && !pageFull() && !dos::TextEof(file)) {
    if (!dos::ReadLine(file, line) || IsEndLine(line)) break;
    if (IsSeeAlsoLine(line)) {
      for (const std::string& name : SeeAlsoNames(line)) {
        StringListAdd(related, name);
        maxName = std::max(maxName, name.size());
      }
    } else if (!IsKeywordLine(line)) {
      AddPageText(page, line);
    }
  }
  if (StringListCount(related) > 0) {
    AddPageText(page, kRelatedTopicsLine);
    AddPageText(page, "");
    for (int32_t i = 1; i <= StringListCount(related); ++i) {
      const std::string name = StringListGet(related, i);
      AddPageText(page, "   [" + PadString(name, int(maxName)) + "^" + name + "]");
    }
    AddPageText(page, "");
  }
  StringListClear(related);
  if (machine.MaxAvail() <= kPageReadReserve || pageFull()) AddPageText(page, kMemoryLimitLine);
}

int HelpLineWidth(const std::string& line) {
  std::string s = line;
  size_t i = 0;
  HotSpotText spot;
  ColourCode code;
  while (i + 1 < s.size()) {
    if (ColourCodeAt(s, i, code)) {
      s.erase(i, 5);
    } else if (NextHotSpot(s, spot)) {
      s.erase(spot.caret, spot.close - spot.caret);
    } else {
      ++i;
    }
  }
  return int(s.size());
}

uint16_t PreparePageLines(HelpPage& page, int width, int background) {
  ClearHotSpots(page);
  const std::string prefix = "{F14}{B" + ZeroPad(uint16_t(background & 0xFF), 2) + "}";
  const std::string suffix = "{N00}";
  size_t recognised = 0;
  for (size_t n = 0; n < page.lines.size(); ++n) {
    std::string& line = page.lines[n];
    std::string work = line;
    HotSpotText spot;
    const size_t firstSpot = page.hotSpots.size();
    std::vector<bool> afterMark;  // for each spot recorded on this line
    while (NextHotSpot(work, spot)) {
      const std::string target = work.substr(spot.caret + 1, spot.close - spot.caret - 1);
      ++recognised;
      const size_t before = page.hotSpots.size();
      RecordHotSpot(page, work, uint16_t(std::min<size_t>(n + 1, kPageCountMax)), target);
      if (page.hotSpots.size() > before) afterMark.push_back(work.find(kCentreMark) < spot.open);
      // The line holds the same brackets as the work copy, but a malformed spot may have left
      // a stray one behind: every step looks its place up afresh.
      if (size_t open = line.find('['); open != std::string::npos) line.insert(open, prefix);
      if (size_t close = line.find(']'); close != std::string::npos)
        line.insert(close + 1, suffix);
      if (size_t open = line.find('['); open != std::string::npos) line.erase(open, 1);
      if (size_t caret = line.find('^'); caret != std::string::npos)
        line.erase(caret, target.size() + 2);
      work.erase(spot.open, 1);
      const size_t caret = work.find('^');
      if (caret != std::string::npos) work.erase(caret, target.size() + 2);
    }
    bool centred = false;
    const int moved = CentreLine(line, width, centred);
    // A hot spot of a centred line is chosen where it is drawn.
    if (!centred) continue;
    for (size_t i = firstSpot; i < page.hotSpots.size(); ++i) {
      HotSpot& hot = page.hotSpots[i];
      const int shift = moved + (afterMark[i - firstSpot] ? 0 : 1);
      hot.start = uint16_t(std::clamp(int(hot.start) + shift, 0, 0xFFFF));
      hot.caret = uint16_t(std::clamp(int(hot.caret) + shift, 0, 0xFFFF));
    }
  }
  return uint16_t(std::min(recognised, kPageCountMax));
}

}  // namespace kx
