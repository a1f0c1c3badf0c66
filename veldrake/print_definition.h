// A printer definition as plain text, for reading one outside the editor and for showing what
// changed between two versions of one (a git textconv driver).
#pragma once

#include <string>
#include <string_view>

#include "veldrake/printer.h"

namespace veldrake {

// `bytes` with every byte that a terminal could take as a command written out: ESC as "esc"
// when `escAsLetters` (as the codes form shows it), every other byte below 32 or above 126
// (ESC too otherwise) as "<NN>" in upper-case hexadecimal.
std::string PrintableText(std::string_view bytes, bool escAsLetters);

// The printer name, then one line for each code with its form label and its text form, each
// followed by what the code does on the printer (see ExplainCodes), indented to the code's
// column, then the two flags; each line ends in LF.
std::string DefinitionAsText(const PrinterDefinition& definition);

// Reads the first record of the definition file at `hostPath` without changing it: 0, or 1
// with the reason in `error` (no program name, no line end). Only a regular file is read; a
// FIFO or a device is refused without waiting on it.
int ReadDefinitionFile(const std::string& hostPath, PrinterDefinition& definition,
                       std::string& error);

// Reads the definition file at `hostPath` without changing it. 0 with the text in `out`, or 1
// with the reason in `error` (no program name, no line end).
int PrintDefinitionFile(const std::string& hostPath, std::string& out, std::string& error);

}  // namespace veldrake
