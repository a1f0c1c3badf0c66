/*
 * Shows a printer definition as a form and loops until it is saved or abandoned. Field texts are
 * copied out of CurrentDefinition once, after its codes are put in text form, and from then on
 * travel between the form and a local array. DefinitionFromForm turns the form back into bytes for
 * the save. StoredDefinition keeps the uncut bytes meanwhile, which both the label marks and that
 * conversion depend on.
 */
#include "veldrake/codes_form.h"

#include <array>
#include <string>

#include "platform/machine.h"
#include "toolbox/forms/forms.h"
#include "veldrake/definition_file.h"
#include "veldrake/error_box.h"
#include "veldrake/program_layout.h"

namespace veldrake {

CodesFormState& CodesForm() { return pc::TheMachine().State<CodesFormState>(); }

namespace {

// One row of the form table: where label and field stand, how wide the field is, and the help that
// goes with it.
struct CodesField {
  const char* label;
  int labelColumn, labelRow, fieldColumn, fieldRow, width;
  const char* picture;
  bool required;
  const char* helpLine;
  const char* helpTopic;
};

// In the order of the field numbers of the definition record.
constexpr CodesField kFields[kFieldCount] = {
    {"Printer Name  :", 2, 2, 18, 2, 40, "A", true, " Printer Definition Name", "Printer Name"},
    {"Italic On     :", 2, 4, 18, 4, 20, "A", false, " Italic On Code", "Italic On"},
    {"Italic Off    :", 2, 5, 18, 5, 20, "A", false, " Italic Off Code", "Italic Off"},
    {"Bold On       :", 2, 6, 18, 6, 20, "A", false, " Bold On Code", "Bold On"},
    {"Bold Off      :", 2, 7, 18, 7, 20, "A", false, " Bold Off Code", "Bold Off"},
    {"Underline On  :", 2, 8, 18, 8, 20, "A", false, " Underline On Code", "Underline On"},
    {"Underline Off :", 2, 9, 18, 9, 20, "A", false, " Underline Off Code", "Underline Off"},
    {"Reset         :", 2, 10, 18, 10, 20, "A", false, " Printer Reset Code", "Reset"},
    {"Portrait      :", 2, 11, 18, 11, 20, "A", false, " Portrait Printing", "Portrait"},
    {"Landscape     :", 2, 12, 18, 12, 20, "A", false, " Landscape Printing", "Landscape"},
    {"Fixed Space   :", 2, 13, 18, 13, 20, "A", false, " Fixed Space Font Code", "Fixed Space"},
    {"Proportional  :", 2, 14, 18, 14, 20, "A", false, " Proportional Font Code",
     "Proportional"},
    {"High ASCII    :", 2, 15, 18, 15, 1, "X", false,
     " Leave BLANK if a printer CAN NOT cope with High ASCII", "High ASCII"},
    {"CPI 10        :", 2, 16, 18, 16, 20, "A", false, " 10 Characters per inch", "CPI 10"},
    {"CPI 12        :", 2, 17, 18, 17, 20, "A", false, " 12 Characters per inch", "CPI 12"},
    {"CPI 15        :", 2, 18, 18, 18, 20, "A", false, " 15 Characters per inch", "CPI 15"},
    {"PCL Graphics  :", 42, 4, 58, 4, 1, "X", false,
     " Leave BLANK if the printer can not handle PCL raster graphics codes ", "PCL Graphics"},
};

constexpr char kFillChar = char(176);
// Drawn in place of a label's colon when the field shows a code cut to fit it.
constexpr char kCutCodeMark = char(175);

using FieldTexts = std::array<std::string, kFieldCount>;

// Looks at StoredDefinition, since CurrentDefinition already holds the cut text by now and would
// seem to fit. Each ESC takes three places as "esc" instead of one, so a code that fits as bytes
// may not fit as text.
std::string Label(int field) {
  std::string label = kFields[field - 1].label;
  if (IsCodeField(field) && !TextFormFits(FieldText(DefinitionFile().StoredDefinition, field))) {
    label.back() = kCutCodeMark;
  }
  return label;
}

// Adds the fields in number order, 1 to 17, the same numbers GetFieldText is asked for after the
// form has run.
void OpenCodesForm(const FieldTexts& texts) {
  kx::OpenForm(1, 2, 80, 24, "Printer Codes - Enter 'esc' for Escape Code ", "", 0, 15, 1, 0, 3,
               kHelpFileName);
  for (int field = 1; field <= kFieldCount; ++field) {
    const CodesField& f = kFields[field - 1];
    kx::AddFormField(Label(field), texts[size_t(field - 1)], f.labelColumn, f.labelRow,
                     f.fieldColumn, f.fieldRow, f.width, kFillChar, f.helpLine, f.picture,
                     f.required, f.helpTopic);
  }
}

}  // namespace

// Gives the table's own label, with its colon even where the open form shows the cut mark.
std::string CodesFormLabel(int field) {
  return field >= 1 && field <= kFieldCount ? kFields[field - 1].label : "";
}

void RunCodesForm() {
  const DefinitionFileState& definition = DefinitionFile();
  bool& newFileCreated = CodesForm().NewFileCreated;
  // Has to come before the texts are gathered, or the form would be given raw ESC bytes.
  DefinitionToText();
  FieldTexts texts;
  for (int field = 1; field <= kFieldCount; ++field) {
    texts[size_t(field - 1)] = FieldText(definition.CurrentDefinition, field);
  }
  for (;;) {
    OpenCodesForm(texts);
    if (!kx::RunForm(false)) {
      // The form was abandoned. Only a file made for this edit is deleted; one that existed before
      // stays as it was.
      if (newFileCreated) {
        int error = DeleteDefinitionFile(definition.CurrentFileName);
        if (error != 0) pc::TheMachine().RunError(error);
      }
      break;
    }
    for (int field = 1; field <= kFieldCount; ++field) {
      // Kept before the save is tried, so that a failed save opens the next form with what was
      // typed and not with the converted bytes.
      texts[size_t(field - 1)] = kx::GetFieldText(field);
    }
    DefinitionFromForm();
    int error = SaveDefinitionFile(definition.CurrentFileName);
    if (error == 0) break;
    ShowFileError("Cannot save", definition.CurrentFileName, error);
  }
  // Reached after a save as well as after abandoning, so that a later edit of an existing file
  // can't delete it.
  newFileCreated = false;
}

}  // namespace veldrake
