// The words of the DOS errors, paths shortened to fit a box, and the error pop-up of a failed
// file operation, which stays on the screen whatever path it names.
#include "toolbox/files/file_error_box.h"

#include "files_fixture.h"
#include "platform/dos/dos_error.h"
#include "platform/keyboard_layout.h"
#include "platform/timer_ticks.h"
#include "toolbox/console/colours.h"

namespace {

using files_test::FilesTest;

// Two different codes share the words "Disk full", and a code without words of its own is shown by
// its number.
TEST(DosErrorText, EachErrorHasItsWords) {
  const struct {
    int error;
    const char* text;
  } cases[] = {
      {dos::FileNotFound, "File not found"},   {dos::PathNotFound, "Path not found"},
      {dos::AccessDenied, "Access denied"},    {dos::ReadFault, "Read fault"},
      {dos::WriteFault, "Write fault"},        {dos::GeneralFailure, "General failure"},
      {dos::HandleDiskFull, "Disk full"},      {dos::DiskFull, "Disk full"},
      {dos::SharingViolation, "File is in use"}, {dos::ReadPastEnd, "Read past end of file"},
      {999, "DOS error 999"},
  };
  for (const auto& c : cases) EXPECT_EQ(kx::DosErrorText(c.error), c.text) << c.error;
}

// Here the dots count towards the maximum. "C:\...\CCCCCCCC\NAME.TXT" is 24 characters, so it fits
// in 25 but not in 23, where another directory goes. A path of exactly the maximum, 20 in the
// second case, stays whole. In the last resort three dots and the final maximum - 3 characters
// remain.
TEST(FittedPath, APathKeepsItsDriveAndAsMuchOfItsEndAsFits) {
  const struct {
    std::string path;
    size_t maximum;
    std::string fitted;
  } cases[] = {
      {"C:\\DOCS\\VELDRAKE.DOC", 40, "C:\\DOCS\\VELDRAKE.DOC"},
      {"C:\\DOCS\\VELDRAKE.DOC", 20, "C:\\DOCS\\VELDRAKE.DOC"},
      {"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\NAME.TXT", 25, "C:\\...\\CCCCCCCC\\NAME.TXT"},
      {"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\NAME.TXT", 23, "C:\\...\\NAME.TXT"},
      {"C:\\A\\LOOP\\LOOP\\LOOP\\LOOP\\", 20, "C:\\...\\LOOP\\LOOP\\"},
      // Where not even the last name fits beside the drive, the path's end.
      {"C:\\AAAAAAAA\\BBBBBBBBBBBBBBBBBBBB", 15, "...BBBBBBBBBBBB"},
      {"C:\\AAAAAAAA\\LONGDIRECTORY\\", 12, "...IRECTORY\\"},
      {"VELDRAKE.HLP.WITH.A.LONG.NAME", 10, "...NG.NAME"},
  };
  for (const auto& c : cases) {
    const std::string fitted = kx::FittedPath(c.path, c.maximum);
    EXPECT_EQ(fitted, c.fitted) << c.path << " in " << c.maximum;
    EXPECT_LE(fitted.size(), c.maximum) << c.path;
  }
}

class FileErrorPopup : public FilesTest {};

TEST_F(FileErrorPopup, TheBoxNamesTheFileAndTheReasonWithinTheScreen) {
  // The second path is 257 characters long, far wider than the screen, so the box can show only
  // its fitted form.
  for (const std::string& path : {std::string("C:\\DOCS\\VELDRAKE.DOC"),
                                 "C:\\" + std::string(40, 'D') + "\\" + std::string(200, 'E') +
                                     "\\VELDRAKE.DOC"}) {
    SCOPED_TRACE(path.size());
    std::string shown;
    uint8_t corner = 0, farCorner = 0, text = 0;
    t.host.onPresent = [&](const pc::Machine&) {
      // Keeps the first picture presented; later ones could already show the screen after the box
      // has gone.
      if (!shown.empty()) return;
      shown = t.Dump();
      corner = t.Char(10, 5);
      text = t.Attr(12, 7);
      // Remembers the rightmost top-right corner in row 5. It stays 0 if there is none up to
      // column 80, which the check against 10 below catches.
      for (int col = 11; col <= 80; ++col) farCorner = t.Char(col, 5) == 0xBF ? uint8_t(col) : farCorner;
    };
    const std::string before = t.Dump();
    // The list of tones grows over both passes of the loop, so the beep is judged against the
    // count taken just before the call.
    const uint32_t tones = uint32_t(t.host.tones.size());
    // The key is due 30 ticks, about 1.6 seconds, from now, which leaves time for the box to be
    // presented before it is dismissed. The current tick is added because the first pass has
    // already moved the clock on.
    t.host.Key(' ', pc::ScanCodeOfCharacter(' '), uint32_t(pc::TickAtMicros(t.host.virtualMicros())) + 30);
    kx::ShowFileErrorPopup(" Read Error ", "Cannot read", path, dos::ReadFault);
    // The hook refers to locals of this pass, so it has to go before they do.
    t.host.onPresent = nullptr;
    EXPECT_EQ(corner, 0xDA) << shown;
    EXPECT_NE(shown.find("\xDA\xC4 Read Error \xC4"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" Cannot read " + kx::FittedPath(path, 55) + " "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" Read fault "), std::string::npos);
    EXPECT_NE(shown.find(" Press Any Key "), std::string::npos);
    EXPECT_EQ(text, kx::ErrorBox.bg * 16 + kx::ErrorBox.fg);
    EXPECT_GT(farCorner, 10) << "the right corner is on the screen";
    EXPECT_GT(t.host.tones.size(), tones) << "it beeps";
    EXPECT_EQ(t.Dump(), before) << "the screen comes back";
  }
}

}  // namespace
