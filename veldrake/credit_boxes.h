// The two boxes that say what program this is, who made it and where its toolbox comes from:
// the About box, and the program-information box shown once as the editor ends.
#pragma once

#include <cstdint>
#include <string>

namespace veldrake {

// Program settings: who made the editor, and who distributes its toolbox.
extern std::string MakerName;
extern std::string AuthorName;
extern std::string ProgramYears;  // the years of the program, for the About box
extern std::string YearText;      // for the title box and the program-information box
extern std::string DistributorName;
extern std::string DistributorAddress1;
extern std::string DistributorAddress2;
extern std::string DistributorPhone;
extern std::string DistributorFax;
extern std::string DistributorNetMail;

// The bottom row of the program-information box: 21, one more while a version line is in it.
extern uint8_t ProgramInformationBottomRow;

// Start-up: the settings above take their defaults.
void InitCredits();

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
