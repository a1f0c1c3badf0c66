// Drive C: as a program run has it: the host's root directory, whose current directory is
// the process's. What the DOS layer keeps of it (the host's change notifications, the kept
// listings, the current directory's tracking) is made for each machine, so that every run
// starts afresh, and is passed from here to where it is used.
#pragma once

#include <cstdint>

#include "platform/dos/dos_current_dir.h"
#include "platform/dos/dos_host_watches.h"
#include "platform/dos/dos_listing_cache.h"

namespace dos {

struct Drive {
  Drive() = default;
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  HostWatches watches;
  ListingCache listings{watches};
  CurrentDirectory current{watches};
};

// Drive C: of the running machine.
Drive& TheDrive();

// How many directories this machine has read from the host so far.
uint64_t ListingsRead();

}  // namespace dos
