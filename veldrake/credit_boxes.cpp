#include "veldrake/credit_boxes.h"

#include "toolbox/console/message_box.h"
#include "toolbox/console/strings.h"

namespace veldrake {

std::string MakerName;
std::string AuthorName;
std::string ProgramYears;
std::string YearText;
std::string DistributorName;
std::string DistributorAddress1;
std::string DistributorAddress2;
std::string DistributorPhone;
std::string DistributorFax;
std::string DistributorNetMail;
uint8_t ProgramInformationBottomRow = 21;

namespace {

constexpr int kBlack = 0;
constexpr int kCyan = 3;
constexpr int kBoxLeft = 18;
constexpr int kBoxRight = 62;
constexpr int kAboutTop = 3;
constexpr int kInformationTop = 4;
constexpr int kInformationBottom = 21;
constexpr size_t kAboutLineMax = 80;
constexpr int kRuleWidth = 43;

const std::string kCentre(1, kx::kCentreMark);

std::string Rule() { return kx::StringOfChar(char(196), kRuleWidth); }

std::string CutToLine(const std::string& text) { return text.substr(0, kAboutLineMax); }

}  // namespace

void InitCredits() {
  MakerName = "Quillmere Software";
  AuthorName = "Corwen Ashvale";
  ProgramYears = "1993-1995";
  YearText = "1995";
  DistributorName = "Fenwicket Data Services";
  DistributorAddress1 = "Unit 5, Tallowmere Yard";
  DistributorAddress2 = "Brackwater BW9 5ZZ";
  DistributorPhone = "555-0142";
  DistributorFax = "555-0143";
  DistributorNetMail = "9:555/142";
  ProgramInformationBottomRow = kInformationBottom;
}

void ShowAboutBox(const std::string& heading, const std::string& secondLine,
                  const std::string& thirdLine, bool full) {
  kx::ClearBoxLines();
  kx::AddBoxLine(kCentre + CutToLine(heading));
  if (!secondLine.empty()) kx::AddBoxLine(kCentre + CutToLine(secondLine));
  if (!thirdLine.empty()) kx::AddBoxLine(kCentre + CutToLine(thirdLine));
  kx::AddBoxLine("");
  if (full) {
    kx::AddBoxLine(kCentre + Rule());
    kx::AddBoxLine(kCentre + "Created with the help of {F10}Kestrix");
    kx::AddBoxLine(kCentre + "the text-mode toolbox for DOS programs");
    kx::AddBoxLine("");
    kx::AddBoxLine(kCentre + "{F15}Available from:");
    kx::AddBoxLine(kCentre + DistributorName);
    kx::AddBoxLine(kCentre + DistributorAddress1);
    kx::AddBoxLine(kCentre + DistributorAddress2);
    kx::AddBoxLine(kCentre + "Phone   : " + DistributorPhone);
    kx::AddBoxLine(kCentre + "Fax/Data: " + DistributorFax);
    kx::AddBoxLine(kCentre + "FidoNet : " + DistributorNetMail);
  }
  int lines = 0;
  const kx::BoxLine* first = kx::MessageBox().BoxLinesHead.get();
  for (const kx::BoxLine* line = first; line; line = line->next.get()) ++lines;
  kx::ShowMessageBox(kBoxLeft, kAboutTop, kBoxRight, kAboutTop + lines + 2, kBlack, kCyan, "About",
                     "Press any key", 0, 1, kx::kBoxWait | kx::kBoxClear | kx::kBoxSave);
}

void ShowProgramInformation(const std::string& programName, const std::string& author,
                            const std::string& version, const std::string& maker,
                            const std::string& yearText, bool closing) {
  kx::ClearBoxLines();
  kx::AddBoxLine("");
  kx::AddBoxLine(kCentre + "{F14}" + programName + " {F00}by " + author);
  if (!version.empty()) {
    kx::AddBoxLine(kCentre + version);
    ++ProgramInformationBottomRow;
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
  kx::AddBoxLine(DistributorName);
  kx::AddBoxLine(DistributorAddress1);
  kx::AddBoxLine(DistributorAddress2);
  kx::AddBoxLine("Phone   : " + DistributorPhone);
  kx::AddBoxLine("Fax/Data: " + DistributorFax);
  kx::AddBoxLine("FidoNet : " + DistributorNetMail);
  const std::string title = "Program Information";
  if (closing) {
    kx::ShowMessageBox(kBoxLeft, kInformationTop, kBoxRight, ProgramInformationBottomRow, kBlack,
                       kCyan, title, title, 0, 1, kx::kBoxClear);
  } else {
    kx::ShowMessageBox(kBoxLeft, kInformationTop, kBoxRight, ProgramInformationBottomRow, kBlack,
                       kCyan, title, "Press any key", 0, 1,
                       kx::kBoxWait | kx::kBoxClear | kx::kBoxSave);
  }
  ProgramInformationBottomRow = kInformationBottom;
}

}  // namespace veldrake
