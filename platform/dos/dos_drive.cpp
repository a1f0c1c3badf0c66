/*
 * Fetches the drive from the running machine on each call, caching nothing.
 */
#include "platform/dos/dos_drive.h"

#include "platform/machine.h"

namespace dos {

Drive& TheDrive() { return pc::TheMachine().State<Drive>(); }

uint64_t ListingsRead() { return TheDrive().listings.Reads(); }

}  // namespace dos
