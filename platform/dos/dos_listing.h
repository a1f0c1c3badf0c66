// One host directory as DOS sees it: its entries sorted by host name with their 8.3 names,
// and the lookup of a DOS name component in it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_names.h"

namespace dos {

struct Listing {
  std::string hostDir;
  std::vector<HostName> names;
  std::vector<uint8_t> types;   // per name, the host's entry type as the directory tells it (DT_*)
  // On the machine's count of readings and checks: when the listing was read, and when it was
  // last known to be the listing of the directory at its path. A listing reached from a parent
  // is trusted only if it was known to be there after the parent's listing was read.
  uint64_t readGeneration = 0;
  mutable uint64_t checkedGeneration = 0;
  // Look-up tables of entry numbers (open addressing; a slot holds the key's hash in its high
  // half and entry + 1 in its low half), each built on its first use, since a wildcard search
  // needs none of them.
  mutable std::vector<uint64_t> byDos;     // 8.3 name -> entry
  mutable std::vector<uint64_t> byUpper;   // upper-cased host name -> first entry of that name
  mutable std::vector<uint64_t> byHost;    // exact host name -> entry
};

// The entries of a host directory ("." and ".." left out) as they are now: a file created by
// another program a moment ago is in it. A directory is read again only when it may have
// changed since it was last read (see the .cpp); the listings are kept on the running machine,
// and the time is the machine's clock. Returns 0, or the DOS error for a directory that cannot
// be read (3 when it is missing).
// `parent` is the listing of the directory a path walk came from, which the walk has just read
// or checked (nullptr: the walk starts here, and the directory is checked on the host).
// `changesTaken`: the changes the host reported were taken in a moment ago (by
// CurrentHostDirectory, for the walk that starts here).
int ReadListing(const std::string& hostDir, std::shared_ptr<const Listing>& listing,
                const Listing* parent = nullptr, bool changesTaken = false);

// The same read afresh without any machine (before a program runs): nothing is kept.
int ReadListingUncached(const std::string& hostDir, std::shared_ptr<const Listing>& listing);

// The process's real current directory as a host path (the host's reported changes taken in); false when it has been removed (or
// cannot be named), so that nothing falls back to another directory. The path is asked of the
// host again only when the directory may have changed (another one made current, it or one
// above it moved or removed).
bool CurrentHostDirectory(std::string& path);
// The same without any machine.
bool CurrentHostDirectoryUncached(std::string& path);
// A path walk that starts at the current directory, whose host path `cwdPath` the host gave
// a moment ago: while it goes on, the directories it checks below the current one are named
// to the host relative to it.
class WalkFromCurrent {
 public:
  explicit WalkFromCurrent(const std::string& cwdPath);
  ~WalkFromCurrent();
  WalkFromCurrent(const WalkFromCurrent&) = delete;
  WalkFromCurrent& operator=(const WalkFromCurrent&) = delete;
};
// `hostPath` as the shortest path that names the same entry: relative to the current directory
// when it lies below it and the current directory's path is known good; else `hostPath` itself.
const char* ShortestHostPath(const std::string& hostPath);

// The host path of `name` inside the directory `dir`.
std::string HostPathIn(const std::string& dir, std::string_view name);
// The directory that holds the entry `hostPath` names ("/" for an entry of the root).
std::string HostParentOf(const std::string& hostPath);

// How many directories this machine has read from the host so far.
uint64_t ListingsRead();

// The entry a DOS name component names: first the entry with that 8.3 name, then the entry
// whose host name is the same but for case (the one of exactly that case first); -1 for none.
long FindComponent(const Listing& listing, const std::string& dosComponent);

// The entry of exactly that (upper-case) 8.3 name; -1 for none.
long FindDosName(const Listing& listing, const std::string& dosName);

// The first entry whose host name upper-cased is `upper`; -1 for none.
long FindUpperName(const Listing& listing, const std::string& upper);

// The entry of exactly that host name; -1 for none.
long FindHostName(const Listing& listing, const std::string& hostName);

}  // namespace dos
