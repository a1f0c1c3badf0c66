// What the codes of a definition do on the printer, in a few plain words each, for the text
// form of a definition. A code reads as PCL 5 or as ESC/P. Where it reads in both and the two
// differ ("escE" is a reset in PCL 5 and bold on in ESC/P), the field it is in decides first,
// then the family most of the definition's other codes belong to; a tie gives both readings.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "veldrake/definition_file.h"
#include "veldrake/printer.h"

namespace veldrake {

// By field number (1-17; 0 unused): the lines that explain the field's code, each led by the
// family ("PCL 5: stroke weight 3 (bold)"), a command a line, the lines after the first led by
// spaces as wide as that. None for a field that is not a code, an empty code and a code that
// reads as neither family, whole.
using CodeExplanations = std::array<std::vector<std::string>, kFieldCount + 1>;
CodeExplanations ExplainCodes(const PrinterDefinition& definition);

}  // namespace veldrake
