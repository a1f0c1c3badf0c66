/*
 * Reads each control code of a printer definition in two command languages and turns the result
 * into lines of plain text. ExplainCodes goes over the fields twice: Read first settles a code's
 * family from its bytes and its field alone while the clear cases are counted, then the counts
 * settle what is still undecided and AddLines writes the text. The passes can't be merged, because
 * an undecided field may hang on codes that come after it.
 */
#include "veldrake/code_explain.h"

#include <optional>

#include "veldrake/printer_commands.h"

namespace veldrake {
namespace {

using Commands = std::optional<std::vector<PrinterCommand>>;

// The kind of command each field is for; Other for the name and the flags.
CommandKind FieldKind(int field) {
  // The cases are field numbers of the definition record, so a field that is renumbered there has
  // to be renumbered here too.
  switch (field) {
    case 2: case 3: return CommandKind::Italic;
    case 4: case 5: return CommandKind::Bold;
    case 6: case 7: return CommandKind::Underline;
    case 8: return CommandKind::Reset;
    case 9: case 10: return CommandKind::Orientation;
    case 11: case 12: return CommandKind::Spacing;
    case 14: case 15: case 16: return CommandKind::Pitch;
    default: return CommandKind::Other;
  }
}

bool HasKind(const std::vector<PrinterCommand>& commands, CommandKind kind) {
  for (const PrinterCommand& command : commands) {
    if (command.kind == kind) return true;
  }
  return false;
}

// Compares the meanings in order, so the same commands in another order count as different. Two
// empty lists are the same.
bool SameMeanings(const std::vector<PrinterCommand>& a, const std::vector<PrinterCommand>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].meaning != b[i].meaning) return false;
  }
  return true;
}

// How one code reads.
enum class Family { None, Pcl, EscP, Alike, Undecided };

// The family tells which readings may be dereferenced: Pcl needs pcl set, EscP needs escP, and
// Alike and Undecided need both.
struct CodeReading {
  Commands pcl, escP;
  Family family = Family::None;
};

CodeReading Read(const PrinterDefinition& definition, int field) {
  std::string code = FieldText(definition, field);
  CodeReading reading{ReadPclCode(code), ReadEscPCode(code)};
  if (reading.pcl && reading.escP) {
    if (SameMeanings(*reading.pcl, *reading.escP)) {
      reading.family = Family::Alike;
    } else {
      // The field decides where only one of the readings does what the field is for.
      const CommandKind kind = FieldKind(field);
      const bool pclFits = HasKind(*reading.pcl, kind), escPFits = HasKind(*reading.escP, kind);
      // With "escE" in field 8 only the PCL 5 reset fits, giving Pcl; in field 4 only bold on
      // fits, giving EscP; in field 2 neither fits, so it stays Undecided.
      reading.family = pclFits == escPFits ? Family::Undecided
                       : pclFits           ? Family::Pcl
                                           : Family::EscP;
    }
  } else if (reading.pcl) {
    reading.family = Family::Pcl;
  } else if (reading.escP) {
    reading.family = Family::EscP;
  }
  return reading;
}

void AddLines(std::vector<std::string>& lines, const std::string& family,
              const std::vector<PrinterCommand>& commands) {
  const std::string lead = family + ": ";
  for (size_t i = 0; i < commands.size(); ++i) {
    // The lead "PCL 5: " is 7 characters, so later commands start after 7 spaces.
    lines.push_back((i == 0 ? lead : std::string(lead.size(), ' ')) + commands[i].meaning);
  }
}

}  // namespace

CodeExplanations ExplainCodes(const PrinterDefinition& definition) {
  std::array<CodeReading, kFieldCount + 1> readings{};
  int pclCodes = 0, escPCodes = 0;
  for (int field = 1; field <= kFieldCount; ++field) {
    if (!IsCodeField(field)) continue;
    readings[size_t(field)] = Read(definition, field);
    if (readings[size_t(field)].family == Family::Pcl) ++pclCodes;
    if (readings[size_t(field)].family == Family::EscP) ++escPCodes;
  }
  CodeExplanations explanations;
  for (int field = 1; field <= kFieldCount; ++field) {
    const CodeReading& reading = readings[size_t(field)];
    std::vector<std::string>& lines = explanations[size_t(field)];
    Family family = reading.family;
    // The codes counted are all others: an undecided code is counted for neither family.
    if (family == Family::Undecided && pclCodes != escPCodes) {
      // Three PCL codes against one ESC/P code make this one PCL; at two against two the family
      // stays Undecided and both readings are listed.
      family = pclCodes > escPCodes ? Family::Pcl : Family::EscP;
    }
    switch (family) {
      case Family::None: break;
      case Family::Pcl: AddLines(lines, "PCL 5", *reading.pcl); break;
      case Family::EscP: AddLines(lines, "ESC/P", *reading.escP); break;
      case Family::Alike: AddLines(lines, "PCL 5, ESC/P", *reading.pcl); break;
      case Family::Undecided:
        AddLines(lines, "PCL 5", *reading.pcl);
        AddLines(lines, "ESC/P", *reading.escP);
        break;
    }
  }
  return explanations;
}

}  // namespace veldrake
