// The printer codes form: the definition's name, fourteen control codes (with ESC written as
// "esc") and two capability flags in one data-entry form, saved to its file with F10.
#pragma once

#include <string>

namespace veldrake {

// The form's label of field 1-17, padded so that the colons line up; empty for other numbers.
std::string CodesFormLabel(int field);

struct CodesFormState {
  // True while the definition being edited was created by New in this pass of the command
  // loop: abandoning its form deletes the new file again.
  bool NewFileCreated = false;
};
CodesFormState& CodesForm();

// Edits CurrentDefinition, freshly loaded from or written to CurrentFileName. A save that fails
// shows why and returns to the form with everything typed still there. Clears NewFileCreated.
void RunCodesForm();

}  // namespace veldrake
