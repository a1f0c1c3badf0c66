/*
 * Builds two credit boxes line by line in the toolbox's shared list of box lines, then has
 * ShowMessageBox draw them. Each box must clear that list before adding its own lines. The About
 * box works out its bottom row by counting the list, while the program-information box keeps its
 * bottom row in CreditState and adjusts it for the version line.
 */
#include "veldrake/credit_boxes.h"

#include "platform/machine.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/strings.h"

namespace veldrake {

CreditState& Credits() { return pc::TheMachine().State<CreditState>(); }

namespace {

constexpr int kBlack = 0;
constexpr int kCyan = 3;
constexpr int kBoxLeft = 18;
constexpr int kBoxRight = 62;
constexpr int kAboutTop = 3;
constexpr int kInformationTop = 4;
constexpr size_t kAboutLineMax = 80;
// Fills the box between its borders: columns 18 to 62 are 45 wide, less one border on each side.
constexpr int kRuleWidth = 43;

// Put in front of a line's text to centre it; a string rather than a char so that + joins it to
// literals.
const std::string kCentre(1, kx::kCentreMark);

std::string Rule() { return kx::StringOfChar(char(196), kRuleWidth); }

// Applied before the centre mark is added, so the mark doesn't count towards the 80 characters.
std::string CutToLine(const std::string& text) { return text.substr(0, kAboutLineMax); }

}  // namespace

void ShowAboutBox(const std::string& heading, const std::string& secondLine,
                  const std::string& thirdLine, bool full) {
  kx::ClearBoxLines();
  kx::AddBoxLine(kCentre + CutToLine(heading));
  if (!secondLine.empty()) kx::AddBoxLine(kCentre + CutToLine(secondLine));
  if (!thirdLine.empty()) kx::AddBoxLine(kCentre + CutToLine(thirdLine));
  // This blank line is added with or without the toolbox credits, so the shortest box has two
  // lines, an empty heading included.
  kx::AddBoxLine("");
  if (full) {
    const CreditState& credits = Credits();
    kx::AddBoxLine(kCentre + Rule());
    kx::AddBoxLine(kCentre + "Created with the help of {F10}Kestrix");
    kx::AddBoxLine(kCentre + "the text-mode toolbox for DOS programs");
    kx::AddBoxLine("");
    kx::AddBoxLine(kCentre + "{F15}Available from:");
    kx::AddBoxLine(kCentre + credits.DistributorName);
    kx::AddBoxLine(kCentre + credits.DistributorAddress1);
    kx::AddBoxLine(kCentre + credits.DistributorAddress2);
    kx::AddBoxLine(kCentre + "Phone   : " + credits.DistributorPhone);
    kx::AddBoxLine(kCentre + "Fax/Data: " + credits.DistributorFax);
    kx::AddBoxLine(kCentre + "FidoNet : " + credits.DistributorNetMail);
  }
  int lines = 0;
  const kx::BoxLine* first = kx::MessageBox().BoxLinesHead.get();
  for (const kx::BoxLine* line = first; line; line = line->next.get()) ++lines;
  // The box needs two rows more than its lines, for the borders, and one is left over: 15 lines
  // from row 3 put the bottom at 3 + 15 + 2 = 20.
  kx::ShowMessageBox(kBoxLeft, kAboutTop, kBoxRight, kAboutTop + lines + 2, kBlack, kCyan, "About",
                     "Press any key", 0, 1, kx::kBoxWait | kx::kBoxClear | kx::kBoxSave);
}

void ShowProgramInformation(const std::string& programName, const std::string& author,
                            const std::string& version, const std::string& maker,
                            const std::string& yearText, bool closing) {
  CreditState& credits = Credits();
  kx::ClearBoxLines();
  kx::AddBoxLine("");
  kx::AddBoxLine(kCentre + "{F14}" + programName + " {F00}by " + author);
  if (!version.empty()) {
    kx::AddBoxLine(kCentre + version);
    // The other 16 lines and two borders fill rows 4 to 21; the version line moves the bottom to
    // 22. A line added to or taken from this box needs kInformationBottom changed to match.
    ++credits.ProgramInformationBottomRow;
  }
  // The circled C of the loaded glyphs 252 and 253.
  kx::AddBoxLine(kCentre + "\xFC\xFD " + yearText + " " + maker);
  kx::AddBoxLine("");
  kx::AddBoxLine(kCentre + "Created using {F10}Kestrix{F00}, the");
  kx::AddBoxLine(kCentre + "text-mode toolbox for DOS programs,");
  kx::AddBoxLine(kCentre + "by Mara Quellin and Tobias Wrenfield");
  kx::AddBoxLine("");
  kx::AddBoxLine(kCentre + Rule());
  kx::AddBoxLine("{F15}Available from:");
  kx::AddBoxLine(credits.DistributorName);
  kx::AddBoxLine(credits.DistributorAddress1);
  kx::AddBoxLine(credits.DistributorAddress2);
  kx::AddBoxLine("Phone   : " + credits.DistributorPhone);
  kx::AddBoxLine("Fax/Data: " + credits.DistributorFax);
  kx::AddBoxLine("FidoNet : " + credits.DistributorNetMail);
  const std::string title = "Program Information";
  if (closing) {
    // Without kBoxWait and kBoxSave the call neither waits for a key nor puts the old screen back,
    // so the bottom text is the title instead of a prompt.
    kx::ShowMessageBox(kBoxLeft, kInformationTop, kBoxRight, credits.ProgramInformationBottomRow,
                       kBlack, kCyan, title, title, 0, 1, kx::kBoxClear);
  } else {
    kx::ShowMessageBox(kBoxLeft, kInformationTop, kBoxRight, credits.ProgramInformationBottomRow,
                       kBlack, kCyan, title, "Press any key", 0, 1,
                       kx::kBoxWait | kx::kBoxClear | kx::kBoxSave);
  }
  // Undoes the step for the version line; without this each call with a version would make the
  // next box a row taller.
  credits.ProgramInformationBottomRow = kInformationBottom;
}

}  // namespace veldrake
