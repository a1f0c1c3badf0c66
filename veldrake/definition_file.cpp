/*
 * Keeps the definition being edited, converts its codes between bytes and typed text, and creates,
 * loads, saves and deletes its file. CurrentDefinition is the working copy and StoredDefinition
 * the bytes last created, loaded or saved, so a field left alone in the form can be taken back
 * unchanged. A usual edit runs from create or load through DefinitionToText and the form to
 * DefinitionFromForm and save. A record of the file just created, kept in the machine's state,
 * decides how a delete is done.
 */
#include "veldrake/definition_file.h"

#include <cstring>

#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "toolbox/files/file_error_box.h"
#include "toolbox/forms/forms.h"

namespace veldrake {

// Its codes hold real ESC bytes after a load and "esc" between DefinitionToText and
// DefinitionFromForm.
PrinterDefinition CurrentDefinition;
std::string CurrentFileName;
PrinterDefinition StoredDefinition;

namespace {

// The file the last CreateDefinitionFile of this run made, until it is loaded, saved or
// deleted: abandoning it deletes that file and nothing else its name may hold by then.
struct CreatedFile {
  std::string path;
  dos::FileIdentity id;
};

CreatedFile& Created() { return pc::TheMachine().State<CreatedFile>(); }

using TextMember = ShortString<kCodeMax> PrinterDefinition::*;

// Fields 2-17 in form order; field 1, the name, is longer and handled on its own.
constexpr TextMember kTextFields[kFieldCount + 1] = {
    nullptr,
    nullptr,
    &PrinterDefinition::italicOn,
    &PrinterDefinition::italicOff,
    &PrinterDefinition::boldOn,
    &PrinterDefinition::boldOff,
    &PrinterDefinition::underlineOn,
    &PrinterDefinition::underlineOff,
    &PrinterDefinition::reset,
    &PrinterDefinition::portrait,
    &PrinterDefinition::landscape,
    &PrinterDefinition::fixedSpace,
    &PrinterDefinition::proportional,
    &PrinterDefinition::highAscii,
    &PrinterDefinition::cpi10,
    &PrinterDefinition::cpi12,
    &PrinterDefinition::cpi15,
    &PrinterDefinition::pclGraphics,
};

constexpr int kHighAsciiField = 13;
constexpr int kPclGraphicsField = 17;

bool ValidField(int field) { return field >= 1 && field <= kFieldCount; }

// The text form before the cut to the field size.
std::string FullTextForm(const std::string& code) {
  std::string text;
  for (char c : code) {
    if (c == kEscape) {
      text += "esc";
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

// The cut counts characters, so it may fall inside an "esc" and leave only its first letters.
void EscapeToText(std::string& code) {
  code = FullTextForm(code);
  if (code.size() > kCodeMax) code.resize(kCodeMax);
}

bool TextFormFits(const std::string& code) { return FullTextForm(code).size() <= kCodeMax; }

// Goes left to right and matches lower case only: "escE" becomes two bytes, ESC and E, while "Esc"
// stays three letters. Near the end compare sees fewer than three characters and finds no match.
void TextToEscape(std::string& text) {
  std::string code;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "esc") == 0) {
      code += kEscape;
      i += 3;
    } else {
      code += text[i];
      ++i;
    }
  }
  text = code;
}

std::string FieldText(const PrinterDefinition& definition, int field) {
  if (field == kNameField) return definition.name.Text();
  if (!ValidField(field)) return {};
  // Slots 0 and 1 of the table are null, so the name and invalid numbers must be dealt with before
  // this line.
  return (definition.*kTextFields[field]).Text();
}

void SetFieldText(PrinterDefinition& definition, int field, const std::string& text) {
  if (field == kNameField) {
    definition.name.Assign(text);
  } else if (ValidField(field)) {
    (definition.*kTextFields[field]).Assign(text);
  }
}

void CopyField(PrinterDefinition& to, const PrinterDefinition& from, int field) {
  if (field == kNameField) {
    to.name = from.name;
  } else if (ValidField(field)) {
    to.*kTextFields[field] = from.*kTextFields[field];
  }
}

bool IsCodeField(int field) {
  return ValidField(field) && field != kNameField && field != kHighAsciiField &&
         field != kPclGraphicsField;
}

// The text the form is expected to show for a field. DefinitionFromForm compares with it to tell
// an untouched field from an edited one, so the two have to stay in step.
std::string EditableText(const PrinterDefinition& definition, int field) {
  std::string text = FieldText(definition, field);
  if (IsCodeField(field)) EscapeToText(text);
  // A flag is a one-cell check box: a longer stored text shows only its first character.
  if (field == kHighAsciiField || field == kPclGraphicsField) text = text.substr(0, 1);
  return text;
}

// Running it twice changes nothing more, as no ESC bytes are left after the first time.
void DefinitionToText() {
  for (int field = 1; field <= kFieldCount; ++field) {
    if (IsCodeField(field)) SetFieldText(CurrentDefinition, field, EditableText(CurrentDefinition, field));
  }
}

void DefinitionFromForm() {
  for (int field = 1; field <= kFieldCount; ++field) {
    std::string text = kx::GetFieldText(field);
    if (text == EditableText(StoredDefinition, field)) {
      // Left as shown: a code whose text form was cut for the screen keeps its whole bytes.
      CopyField(CurrentDefinition, StoredDefinition, field);
      continue;
    }
    // Only codes are converted: a printer named "Crescent" has "esc" in it and must keep its
    // letters.
    if (IsCodeField(field)) TextToEscape(text);
    SetFieldText(CurrentDefinition, field, text);
  }
}

int CreateDefinitionFile(const std::string& path) {
  // Both copies are emptied and the old record dropped before the file is made, so this holds even
  // when Create fails.
  CurrentDefinition = PrinterDefinition{};
  StoredDefinition = CurrentDefinition;
  Created().path.clear();
  dos::File file;
  int error = dos::Create(path, file);
  if (error != dos::Ok) return error;
  // The identity is taken while the file is open. If that fails the path stays empty, and a later
  // delete goes by name alone.
  if (dos::GetFileIdentity(file, Created().id) == dos::Ok) Created().path = path;
  const std::array<uint8_t, kDefinitionBytes> zeros{};
  uint32_t written = 0;
  error = dos::WriteBlock(file, zeros.data(), kDefinitionBytes, written);
  // Closed even after a failed write; the write's error is the one reported when both fail.
  int closeError = dos::Close(file);
  if (error == dos::Ok) error = closeError;
  // Takes away the file just made, so that a failed create leaves no partial record. The result of
  // this delete is not reported.
  if (error != dos::Ok) DeleteDefinitionFile(path);
  return error;
}

int LoadDefinitionFile(const std::string& path) {
  dos::File file;
  int error = dos::OpenRead(path, file);
  if (error != dos::Ok) return error;
  std::array<uint8_t, kDefinitionBytes> record{};
  uint32_t got = 0;
  error = dos::ReadBlock(file, record.data(), kDefinitionBytes, got);
  int closeError = dos::Close(file);
  // A read error comes first, then a short file, then a close error.
  if (error == dos::Ok && got < kDefinitionBytes) error = dos::ReadPastEnd;
  if (error == dos::Ok) error = closeError;
  if (error != dos::Ok) return error;
  // Copied only once a whole record is in, so a failed load leaves both definitions and the
  // created-file record as they were. PrinterDefinition must match the record byte for byte.
  std::memcpy(&CurrentDefinition, record.data(), kDefinitionBytes);
  StoredDefinition = CurrentDefinition;
  Created().path.clear();
  return dos::Ok;
}

int SaveDefinitionFile(const std::string& path) {
  int error = dos::ReplaceFile(path, &CurrentDefinition, kDefinitionBytes);
  if (error == dos::Ok) {
    // Changed only after success: when a save fails, the reopened form is still compared with what
    // was last stored.
    StoredDefinition = CurrentDefinition;
    Created().path.clear();
  }
  return error;
}

int DeleteDefinitionFile(const std::string& path) {
  CreatedFile& created = Created();
  if (created.path.empty() || created.path != path) return dos::Delete(path);
  // Cleared before the delete, so the record serves for one try; a second call with this path
  // deletes by name.
  created.path.clear();
  return dos::DeleteCreated(path, created.id);
}

// LoadDefinitionFile gives ReadPastEnd for a file with too few bytes; other codes get the
// toolbox's wording.
std::string DefinitionErrorText(int error) {
  // A short file is the one reason that only a definition can have.
  return error == dos::ReadPastEnd ? "Shorter than one printer definition" : kx::DosErrorText(error);
}

}  // namespace veldrake
