/*
 * Holds the active printer definition and the printer port count, both set by InitPrinter.
 */
#include "veldrake/printer.h"

#include "platform/machine.h"

namespace veldrake {

PrinterDefinition ActivePrinter;
uint16_t PrinterPortCount = 0;

void InitPrinter() {
  ActivePrinter = PrinterDefinition{};
  ActivePrinter.name.Assign("Generic Line Printer");
  PrinterPortCount = uint16_t(pc::TheMachine().equipment >> 14);
}

}  // namespace veldrake
