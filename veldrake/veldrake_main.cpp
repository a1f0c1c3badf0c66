/*
 * Runs the interactive program from start-up to the closing box. VeldrakeMain prepares the screen,
 * glyphs and menus, then repeats one cycle: the menu bar yields a command, ShortCut may replace it
 * according to the last key, and Dispatch carries it out, until the command is QuitCommand.
 * Creating and opening a file both lead to the codes form, and the chosen name travels there in
 * DefinitionFile().CurrentFileName, not as an argument. The program directory has to be set before
 * the loop, because the file picker and the documentation viewer start from it.
 */
#include "veldrake/veldrake_main.h"

#include <array>

#include "platform/console_window.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/files/clock.h"
#include "toolbox/files/dos_utilities.h"
#include "toolbox/files/file_picker.h"
#include "toolbox/files/text_viewer.h"
#include "toolbox/forms/forms.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/mouse.h"
#include "toolbox/menus/menu_bar.h"
#include "toolbox/menus/menu_model.h"
#include "toolbox/startup.h"
#include "veldrake/codes_form.h"
#include "veldrake/credit_boxes.h"
#include "veldrake/definition_file.h"
#include "veldrake/error_box.h"
#include "veldrake/program_layout.h"

namespace veldrake {

// Each call has to reach the same object: VeldrakeMain stores ProgramDirectory through it, and the
// menu handlers read it back later.
EditorState& Editor() { return pc::TheMachine().State<EditorState>(); }

namespace {

// DeclareMenus attaches these numbers to the menu items and Dispatch switches on them. 104 and 302
// are taken there by the "-" items, and 0 must stay unused because the command loop starts from
// it.
enum Command : uint16_t {
  NewCommand = 101,
  OpenCommand = 102,
  QuitCommand = 105,
  AboutCommand = 301,
  HelpContentsCommand = 304,
  ViewDocumentationCommand = 305,
};

// Scan codes of the short cuts the menu bar hands back.
constexpr uint8_t kAltQ = pc::LetterKeyScanCode('Q'), kAltO = pc::LetterKeyScanCode('O'),
                  kAltX = pc::LetterKeyScanCode('X'), kAltN = pc::LetterKeyScanCode('N');

constexpr int kWhite = 15, kBlue = 1, kBlack = 0, kCyan = 3;

// The mark (252 and 253 side by side) and the two faces, with the character a terminal shows
// in their place.
struct Glyph {
  uint8_t code;
  std::array<uint8_t, 16> rows;
  char32_t standIn;
};
constexpr Glyph kGlyphs[] = {
    {252, {0x07, 0x18, 0x23, 0x46, 0x4C, 0x8C, 0x8C, 0x8C, 0x4C, 0x46, 0x23, 0x18, 0x07, 0, 0, 0}, U'\u00A9'},
    {253, {0xE0, 0x18, 0xC4, 0x62, 0x22, 0x01, 0x01, 0x01, 0x22, 0x62, 0xC4, 0x18, 0xE0, 0, 0, 0}, U' '},
    {250, {0x00, 0x22, 0x7F, 0x22, 0x7F, 0x22, 0x00, 0x08, 0x08, 0x00, 0x41, 0x22, 0x1C, 0, 0, 0}, U'\u263A'},
    {251, {0x00, 0x00, 0x66, 0x66, 0x00, 0x18, 0x18, 0x18, 0x18, 0x81, 0x42, 0x66, 0x3C, 0, 0, 0}, U'\u263B'},
};

// Strings, not characters, so that + joins them in ShowTitleBox; two char constants would be added
// as numbers.
const std::string kBreak(1, kx::kLineBreak);
const std::string kCentre(1, kx::kCentreMark);

// Cuts the program's path back to its last backslash, which stays, so a file name can be appended
// directly: C:\TOOLS\VELDRAKE.EXE gives C:\TOOLS\. A path with no backslash ends up empty.
std::string DirectoryOfProgram() {
  std::string path = pc::TheMachine().ParamStr(0);
  while (!path.empty() && path.back() != '\\') path.pop_back();
  return path;
}

void ShowTitleBox() {
  const CreditState& credits = Credits();
  // Codes 252 and 253; \xFA and \xFB below are 250 and 251. The glyphs must therefore be loaded
  // before this box is drawn.
  const std::string circledC = "\xFC\xFD";
  kx::ClearBoxLines();
  kx::AddBoxLine(kBreak + kCentre + "Printer Definition Utility" + kBreak + kCentre +
                 "{F14}VELDRAKE.EXE" + kBreak + kCentre + kVersion + kBreak);
  kx::AddBoxLine(kCentre + circledC + " " + credits.YearText + " {F14}" + credits.MakerName +
                 " \xFA");
  kx::AddBoxLine(kCentre + circledC + " " + credits.YearText + " {F14}" +
                 credits.DistributorName + " \xFB" + kBreak);
  kx::ShowMessageBox(0, 0, 0, 0, kWhite, kBlue, "", "", 2, 1, kx::kBoxClear);
}

// The first argument of AddMenuItem is the menu's number in the order of the AddMenu calls, so
// moving a menu means renumbering its items. The Alt keys in the captions must agree with the
// cases in ShortCut.
void DeclareMenus() {
  kx::AddMenu("&File Menu");
  kx::AddMenuItem(1, "&New Definition File   Alt+N", NewCommand,
                  " Create a NEW Printer Definition File", false, "New Definition File");
  kx::AddMenuItem(1, "&Open Existing File    Alt+O ", OpenCommand,
                  " Open an EXISTING Printer Definition File", false, "Open Existing File");
  kx::AddMenuItem(1, "-", 104, "", false, "");
  kx::AddMenuItem(1, "&Quit                  Alt+Q", QuitCommand, " Quit Program", false, "Quit");
  kx::AddMenu("&Help");
  kx::AddMenuItem(2, "&About ... ", AboutCommand, " About this program", false, "About");
  kx::AddMenuItem(2, "-", 302, "", false, "");
  kx::AddMenuItem(2, "&Help Contents", HelpContentsCommand, " Help Contents", false, "Contents");
  kx::AddMenuItem(2, "&View Documentation", ViewDocumentationCommand,
                  " View VELDRAKE.DOC in the internal file viewer", false, "View Documentation");
}

// Turns the key that ended the menu bar into a command. The extended flag is tested first because
// a scan code can equal the code of an ordinary character. Alt+O gives 102 whatever command came
// in; a key without a case leaves the command unchanged.
uint16_t ShortCut(uint16_t command) {
  const kx::MenuState& menus = kx::Menus();
  if (!menus.LastMenuKeyExtended) return command;
  switch (menus.LastMenuKey) {
    case kAltQ:
    case kAltX: return QuitCommand;
    case kAltO: return OpenCommand;
    case kAltN: return NewCommand;
    default: return command;
  }
}

// The codes form on CurrentFileName; a file that cannot be read is reported instead.
void EditExistingFile() {
  // Callers set CurrentFileName before they come here.
  const std::string& fileName = DefinitionFile().CurrentFileName;
  int error = LoadDefinitionFile(fileName);
  if (error != dos::Ok) {
    ShowFileError("Cannot open", fileName, error);
    return;
  }
  RunCodesForm();
}

void NewDefinitionFile() {
  kx::OpenForm(4, 3, 40, 9, " New Definition File ", "", 0, kWhite, kBlue, kBlack, kCyan,
               kHelpFileName);
  kx::AddFormField("New File Name:", "", 10, 2, 13, 4, 8, char(176), " Enter a file name", "A",
                   true, "New File Name");
  // Leaving here keeps the previous CurrentFileName.
  if (!kx::RunForm(false)) return;
  std::string& fileName = DefinitionFile().CurrentFileName;
  // The extension is added before the cut, so the limit covers the whole name: LASER becomes
  // LASER.def.
  fileName = (kx::GetFieldText(1) + ".def").substr(0, kFileNameMax);
  // An existing file is opened for editing after the message, so CreateDefinitionFile is reached
  // only when no such file was found.
  if (kx::FileExists(fileName)) {
    ShowErrorBox(" File already exists! ");
    EditExistingFile();
    return;
  }
  int error = CreateDefinitionFile(fileName);
  if (error != dos::Ok) {
    ShowFileError("Cannot create", fileName, error);
    return;
  }
  // Set only once the file has been created, and before the form runs, so that the form can see
  // it.
  CodesForm().NewFileCreated = true;
  RunCodesForm();
}

void OpenExistingFile() {
  kx::DirEntry chosen;  // the picker's record of the file: the path is all the editor needs
  std::string path = kx::PickFile(PickerStartDirectory(Editor().ProgramDirectory), "*.def", 63,
                                  true, chosen, 10, 5, 10, kx::kPickerDetails, "", "");
  // An empty path means nothing was picked, and the current file name stays as it was.
  if (path.empty()) return;
  DefinitionFile().CurrentFileName = path.substr(0, kFileNameMax);
  EditExistingFile();
}

void ShowAbout() {
  const CreditState& credits = Credits();
  // The first piece is made a std::string because two character arrays cannot be joined with +.
  ShowAboutBox(std::string("{F14}") + kProgramName + " " + kVersion + " by " + credits.AuthorName,
               credits.MakerName + " " + credits.ProgramYears,
               "For use with programs built on Kestrix", true);
}

// The documentation in the viewer; F1 there looks for its topic in the documentation itself.
// A missing file shows nothing.
void ViewDocumentation() {
  EditorState& editor = Editor();
  // Saved before the viewer draws, since RestoreScreen below puts this copy back.
  kx::SaveScreen(editor.DocumentScreen);
  const kx::ColourPair& box = kx::Colours().HelpBox;
  kx::ViewFile(FindDataFile(kDocumentFileName, editor.ProgramDirectory), 3, 3, 77,
               kx::ScreenRows() - 2, box.fg, box.bg, kx::kSingleFrame, 0, true, "veldrake.doc",
               "View Documentation");
  kx::RestoreScreen(editor.DocumentScreen);
}

// QuitCommand and unknown numbers do nothing here, which lets the loop dispatch a command before
// testing whether it ends the program.
void Dispatch(uint16_t command) {
  switch (command) {
    case NewCommand: NewDefinitionFile(); break;
    case AboutCommand: ShowAbout(); break;
    case HelpContentsCommand: kx::ShowHelpThroughHook(kHelpFileName, "Contents"); break;
    case OpenCommand: OpenExistingFile(); break;
    case ViewDocumentationCommand: ViewDocumentation(); break;
    default: break;
  }
}

}  // namespace

int VeldrakeMain() {
  kx::StartToolbox();
  pc::ClrScr();
  EditorState& editor = Editor();
  editor.ProgramDirectory = DirectoryOfProgram();
  FindHelpFilesFrom(editor.ProgramDirectory);
  kx::FillArea(1, 1, 80, kx::ScreenRows(), kWhite, kBlue, ' ');
  kx::EventWait().IdleHook = kx::ShowClock;
  kx::EnableIdleHook();
  for (const Glyph& glyph : kGlyphs) kx::LoadGlyph(glyph.code, glyph.rows, glyph.standIn);
  ShowTitleBox();
  // A reference, so the assignment changes the menu bar's own text. The cut keeps it to 80
  // columns: 75 characters plus the 11 added make 86, and the last 6 are dropped.
  std::string& statusLine = kx::Menus().MenuStatusLine;
  statusLine = (statusLine + " F1 = Help.").substr(0, 80);
  DeclareMenus();

  uint16_t command = 0;
  while (command != QuitCommand) {
    command = ShortCut(kx::RunMenuBar(true, kHelpFileName, "Contents"));
    Dispatch(command);
  }

  pc::ClrScr();
  const CreditState& credits = Credits();
  ShowProgramInformation(kProgramName, credits.AuthorName, kVersion, credits.MakerName,
                         credits.YearText, true);
  pc::GotoXY(1, 23);
  return 0;
}

}  // namespace veldrake
