// The two boxes that say what program this is, who made it and where its toolbox comes from:
// the About box, and the program-information box shown once as the editor ends.
#pragma once

#include <cstdint>
#include <string>

namespace veldrake {

// The bottom row of the program-information box without a version line.
constexpr uint8_t kInformationBottom = 21;

struct CreditState {
  // Program settings: who made the editor, and who distributes its toolbox.
  std::string MakerName = "Quillmere Software";
  std::string AuthorName = "Corwen Ashvale";
  std::string ProgramYears = "1993-1995";  // the years of the program, for the About box
  std::string YearText = "1995";  // for the title box and the program-information box
  std::string DistributorName = "Fenwicket Data Services";
  std::string DistributorAddress1 = "Unit 5, Tallowmere Yard";
  std::string DistributorAddress2 = "Brackwater BW9 5ZZ";
  std::string DistributorPhone = "555-0142";
  std::string DistributorFax = "555-0143";
  std::string DistributorNetMail = "9:555/142";
  // The bottom row of the program-information box: one more while a version line is in it.
  uint8_t ProgramInformationBottomRow = kInformationBottom;
};
CreditState& Credits();

// Heading, second and third line (each cut to 80 characters; empty ones left out), then with
// `full` the toolbox credits; shown at columns 18-62 from row 3, waiting for a key.
void ShowAboutBox(const std::string& heading, const std::string& secondLine,
                  const std::string& thirdLine, bool full);

// The credits box from row 4. With `closing` it is drawn and left on the screen without waiting
// (the program is ending); otherwise it waits for a key and puts the screen back.
void ShowProgramInformation(const std::string& programName, const std::string& author,
                            const std::string& version, const std::string& maker,
                            const std::string& yearText, bool closing);

}  // namespace veldrake
