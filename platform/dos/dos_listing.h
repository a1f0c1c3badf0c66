// One host directory as DOS sees it: its entries sorted by host name with their 8.3 names,
// read from the host, and the lookup of a DOS name component in it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_names.h"

namespace dos {

struct Listing {
  std::string hostDir;
  NameTable names;
  std::vector<uint8_t> types;   // per name, the host's entry type as the directory tells it (DT_*)
  // On the drive's count of readings and checks: when the listing was read, and when it was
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

// A directory's names as read: all in one buffer, each followed by a NUL byte, each entry an
// offset into it, so that a large directory costs a few large blocks in place of a string for
// every entry. Each entry also holds its name's first eight bytes as a number that orders as
// the bytes do, by which the listing is sorted without going back to the names.
struct DirectoryNames {
  struct Entry {
    uint64_t prefix;
    uint32_t at;
    uint16_t size;   // a host name is at most 255 bytes
    uint8_t type;
  };
  std::string bytes;
  std::vector<Entry> entries;
  std::string_view Name(size_t i) const { return {bytes.data() + entries[i].at, entries[i].size}; }
};

// The entries of the host directory `hostDir` ("." and ".." left out) as the host gives them
// now, into `names`. `directoryBytes`: the directory's size, which bounds how many entries it
// can hold closely enough for one reservation. 0, or the DOS error (3 when it is missing).
int ReadNames(const std::string& hostDir, off_t directoryBytes, DirectoryNames& names);

// The listing of `hostDir` made of the names read: sorted bytewise, each with its 8.3 name.
// The listing takes the names' buffer over.
std::shared_ptr<Listing> BuildListing(const std::string& hostDir, DirectoryNames&& names);

// `old` with one entry more, `name`, where that changes no other entry's 8.3 name: a valid 8.3
// name of its own that no entry has, not even in another letter case, and not of the form
// aliases take. nullptr where it would (the directory must then be read again).
std::shared_ptr<Listing> WithEntryAdded(const Listing& old, const std::string& name,
                                        bool isDirectory);

// The entry a DOS name component names: first the entry with that 8.3 name, then the entry
// whose host name is the same but for case (the one of exactly that case first); -1 for none.
long FindComponent(const Listing& listing, const std::string& dosComponent);

// The entry of exactly that (upper-case) 8.3 name; -1 for none.
long FindDosName(const Listing& listing, std::string_view dosName);

// The first entry whose host name upper-cased is `upper`; -1 for none.
long FindUpperName(const Listing& listing, std::string_view upper);

// The entry of exactly that host name; -1 for none.
long FindHostName(const Listing& listing, std::string_view hostName);

}  // namespace dos
