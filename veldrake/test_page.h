// The test page: a print job that sends every code of a definition to its printer, each beside
// a line that names it, so that the paper shows whether each code does what its label says.
#pragma once

#include <string>

#include "veldrake/printer.h"

namespace veldrake {

// The job, byte for byte as the printer is to receive it: the reset code, the printer name as
// a heading, a labelled sample for each pair and setting with its codes around the sample, the
// characters above 127 when High ASCII is Y, a raster picture when PCL Graphics is Y, a page
// in each orientation whose code is set (portrait first), then the reset code and a form feed.
// Codes go out exactly as stored; an empty one sends nothing and is named as empty. Lines end
// in CR LF.
std::string TestPageJob(const PrinterDefinition& definition);

}  // namespace veldrake
