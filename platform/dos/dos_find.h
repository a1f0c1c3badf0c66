// Find-first / find-next over a host directory, with DOS attribute masks and wildcards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dos {

constexpr uint8_t ReadOnly = 0x01, Hidden = 0x02, SysFile = 0x04, VolumeId = 0x08,
                  Directory = 0x10, Archive = 0x20, AnyFile = 0x3F;

struct DirEntry {
  uint8_t attr = 0;
  uint16_t time = 0, date = 0;   // packed DOS modification time
  uint32_t size = 0;             // clamped to 0xFFFFFFFF
  std::string name;              // upper-case 8.3 name
  uint32_t place = 0;            // reserved: which entry of its search's directory, + 1 (0: "." or "..")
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

// FindFirst, where a file is found only if its name matches `filePattern` ("*.DEF") as well,
// while every directory the pattern matches is found: a list of the subdirectories and of the
// files of one kind, read in one pass over the directory. An entry the directory says is
// neither a directory nor a link is passed over by its name alone, without being looked up.
// FindNext goes on with the same rule.
int FindFirstDirectoriesAnd(const std::string& dosPattern, uint8_t attrMask,
                            const std::string& filePattern, SearchRec& rec);

// The entry a search found, as the host knows it: the directory the search holds open, and
// the entry's host name and type (DT_*) as the directory told them when the search began.
// It points into the search's state, and holds while the record it came from lives.
struct FoundEntry {
  int dirFd = -1;
  const std::string* hostDir = nullptr;
  std::string_view hostName;
  unsigned char type = 0;
};
// Where `entry` lies, for a search begun by FindFirst into `search` (a copy of the record kept
// from then on, so the directory stays open after the search ends); false for "." and ".."
// and for an entry that search did not find.
bool LocateFound(const SearchRec& search, const DirEntry& entry, FoundEntry& found);

// The 8.3 name of the entry `place` (DirEntry::place) of the directory a search begun by
// FindFirst into `search` read (a copy of the record kept from then on); empty for none. It
// holds while the record it came from lives: the search keeps that reading of the directory,
// however the directory changes.
std::string_view FoundName(const SearchRec& search, uint32_t place);

// `entry`, found by `search` (a copy of the record kept from the search's start), as the host
// has it now: its attributes, time and size read again, without its name being looked up in
// the directory, while the directory lists what it listed when the search began. false where
// it is gone; where the directory's entries have changed since (its 8.3 name may name another
// entry now: FindFirst of its path tells); and for "." and "..", which the search does not hold.
bool ReadFoundAgain(const SearchRec& search, DirEntry& entry);

// The bytes free to the user on the file system of the directory `search` holds (a copy of
// the record kept from the search's start), read now without its path being walked again; -1
// where it holds none.
int64_t DiskFreeOfSearch(const SearchRec& search);

// How many entries the searches of this machine have looked up on the host (their type,
// size, times and attributes). A search looks up only the entries whose names match.
uint64_t EntriesLookedUp();

// The DOS attributes of a host entry (`hostName` its own name, for the dot-file rule).
uint8_t HostAttributes(const std::string& hostPath, const std::string& hostName, bool isDirectory,
                       unsigned mode);

}  // namespace dos
