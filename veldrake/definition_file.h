// Printer definition files: one PrinterDefinition record per file, created, loaded, saved and
// deleted here, and the conversion between stored control codes and the text the user edits,
// in which the escape character (27) is written as the letters "esc".
#pragma once

#include <string>

#include "veldrake/printer.h"

namespace veldrake {

constexpr size_t kFileNameMax = 255;
constexpr char kEscape = 27;

// The definition being edited and the path of its file. While the codes form is open the code
// fields hold their text form.
extern PrinterDefinition CurrentDefinition;
extern std::string CurrentFileName;
// The record as its file holds it since the last load, create or save: a field the user left
// alone is written back from here, byte for byte.
extern PrinterDefinition StoredDefinition;

// The file operations return 0 or a DOS error number, and never end the program. A failed
// load or save leaves the file on disk as it was.
// A new file of one all-zero record; CurrentDefinition is zeroed too. A file half written is
// deleted again.
int CreateDefinitionFile(const std::string& path);
// The file's first record into CurrentDefinition; bytes after it are ignored. A file shorter
// than one record gives 100 and changes nothing.
int LoadDefinitionFile(const std::string& path);
// CurrentDefinition as the file's one record, replacing the file (see dos::ReplaceFile: a
// read-only file is refused, the file's links, owner and protection stay).
int SaveDefinitionFile(const std::string& path);
// After CreateDefinitionFile, deletes the file it made, and only that: a link or another file
// put at the name since stays. Otherwise deletes the file at `path`.
int DeleteDefinitionFile(const std::string& path);
// The reason for a DOS error number, as the user reads it in an error box: the toolbox's words,
// and for a file too short to hold a definition, words of its own.
std::string DefinitionErrorText(int error);

// Every ESC becomes "esc"; the result is cut to 20 characters.
void EscapeToText(std::string& code);
// Every "esc" (lower case only, scanning left to right without overlaps) becomes one ESC.
void TextToEscape(std::string& text);
// Whether the text form of `code` fits its 20-character field uncut.
bool TextFormFits(const std::string& code);

// The record's seventeen texts, numbered as the codes form shows them: 1 name, 2-7 italic,
// bold and underline on and off, 8 reset, 9 portrait, 10 landscape, 11 fixed space,
// 12 proportional, 13 high ASCII, 14-16 CPI 10, 12 and 15, 17 PCL graphics.
constexpr int kFieldCount = 17;
constexpr int kNameField = 1;
std::string FieldText(const PrinterDefinition& definition, int field);
// Cut to the field's maximum. Other numbers than 1-17 do nothing.
void SetFieldText(PrinterDefinition& definition, int field, const std::string& text);
// Length byte and all character bytes of one field.
void CopyField(PrinterDefinition& to, const PrinterDefinition& from, int field);
// The fourteen control codes (not the name and not the two flags).
bool IsCodeField(int field);
// What the codes form shows in a field: the text form of a code, the first character of a
// flag, the name as stored.
std::string EditableText(const PrinterDefinition& definition, int field);

// The code fields of CurrentDefinition take their text form.
void DefinitionToText();
// After the codes form was saved: each field that the user changed is copied from the form
// (codes through TextToEscape); each field left as shown keeps the bytes StoredDefinition has.
void DefinitionFromForm();

}  // namespace veldrake
