// Find-first / find-next over a host directory, with DOS attribute masks and wildcards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace dos {

constexpr uint8_t ReadOnly = 0x01, Hidden = 0x02, SysFile = 0x04, VolumeId = 0x08,
                  Directory = 0x10, Archive = 0x20, AnyFile = 0x3F;

struct DirEntry {
  uint8_t attr = 0;
  uint16_t time = 0, date = 0;   // packed DOS modification time
  uint32_t size = 0;             // clamped to 0xFFFFFFFF
  std::string name;              // upper-case 8.3 name
};

struct SearchState;
struct SearchRec {
  DirEntry entry;
  std::shared_ptr<SearchState> state;   // what FindNext continues from
};

// 0 and the first match in rec.entry; 18 (no more files) when nothing matches, as DOS answers,
// also for a volume-label search and for a pattern without a name ("C:\\"); 3 for a directory
// that does not exist (or another drive). Normal files are always found; hidden, system and
// directory entries only when the mask asks for them.
int FindFirst(const std::string& dosPattern, uint8_t attrMask, SearchRec& rec);
// 0 and the next match, or 18 when there are no more.
int FindNext(SearchRec& rec);

// How many entries the searches of this machine have looked up on the host (their type,
// size, times and attributes). A search looks up only the entries whose names match.
uint64_t EntriesLookedUp();

// The DOS attributes of a host entry (`hostName` its own name, for the dot-file rule).
uint8_t HostAttributes(const std::string& hostPath, const std::string& hostName, bool isDirectory,
                       unsigned mode);

}  // namespace dos
