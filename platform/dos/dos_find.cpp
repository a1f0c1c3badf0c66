#include "platform/dos/dos_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_host_path.h"
#include "platform/dos/dos_listing.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"
#include "platform/machine.h"

namespace dos {

namespace {

constexpr const char* kDosAttribName = "user.DOSATTRIB";
constexpr uint8_t kStoredBits = Hidden | SysFile | Archive;


uint32_t Le(const unsigned char* p, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = bytes; i-- > 0;) v = v << 8 | p[i];
  return v;
}

// The attribute bits stored in user.DOSATTRIB: the text form "0x22", or the binary forms
// whose version word is repeated as the level word (3 and 4: flags word, then attributes).
bool ParseDosAttrib(const unsigned char* value, size_t size, uint8_t& bits) {
  if (size >= 3 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    uint32_t v = 0;
    size_t digits = 0;
    for (size_t i = 2; i < size && digits < 8; ++i, ++digits) {
      unsigned char c = value[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) break;
      v = v << 4 | uint32_t(d);
    }
    if (digits == 0) return false;
    bits = uint8_t(v & kStoredBits);
    return true;
  }
  if (size >= 12) {
    uint32_t version = Le(value, 2);
    if ((version == 3 || version == 4) && Le(value + 2, 2) == version) {
      bits = uint8_t(Le(value + 8, 4) & kStoredBits);
      return true;
    }
  }
  return false;
}

// The extended attribute `name` of the entry `hostName` of the open directory `dirFd`, read
// without walking the directory's path again where the host offers that (Linux 6.13 on);
// elsewhere by the whole path.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};
bool g_noGetxattrat = false;   // the host has no such call: asked once per process

// -1 with ENOSYS where the host has no such call, or a sandbox refuses calls it does not
// know (which it answers with EPERM, an error getxattr itself never gives).
ssize_t ReadXattrAt(int dirFd, const char* hostName, unsigned char* value, size_t size) {
  if (g_noGetxattrat) {
    errno = ENOSYS;
    return -1;
  }
  XattrArgs args{uint64_t(uintptr_t(value)), uint32_t(size), 0};
  long got = syscall(SYS_getxattrat, dirFd, hostName, 0, kDosAttribName, &args,
                     sizeof args);
  if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
    g_noGetxattrat = true;
    errno = ENOSYS;
  }
  return ssize_t(got);
}

// `xattrs` starts true and turns false once the file system says it keeps no extended
// attributes, so a long listing does not ask again for every file. `hostPath` is the entry's
// path; with a `dirFd` it may be left empty and is made only where needed.
uint8_t Attributes(int dirFd, const std::string& hostDir, const std::string& hostPath,
                   const char* hostName, bool isDirectory, unsigned mode, bool& xattrs) {
  uint8_t attr = isDirectory ? Directory : 0;
  if ((mode & S_IWUSR) == 0) attr |= ReadOnly;
  if (xattrs) {
    unsigned char value[256];
    ssize_t got = dirFd >= 0 ? ReadXattrAt(dirFd, hostName, value, sizeof value) : -1;
    if (dirFd < 0 || (got < 0 && errno == ENOSYS)) {
      const std::string path = !hostPath.empty() ? hostPath : HostPathIn(hostDir, hostName);
      got = getxattr(path.c_str(), kDosAttribName, value, sizeof value);
    }
    uint8_t bits = 0;
    if (got > 0 && ParseDosAttrib(value, size_t(got), bits)) return uint8_t(attr | bits);
    if (got < 0 && errno == ENOTSUP) xattrs = false;
  }
  if (!isDirectory) attr |= Archive;
  if (hostName[0] == '.') attr |= Hidden;
  return attr;
}

// What a search shows of an entry besides its name.
struct EntryStatus {
  bool present = false;   // false when the entry vanished or is a dangling link
  bool isDirectory = false;
  uint8_t attr = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
};

void StatusOf(const std::string& hostDir, int dirFd, const char* hostName,
              EntryStatus& status, bool& xattrs, uint64_t& lookedUp) {
  ++lookedUp;
  struct stat st{};
  if (fstatat(dirFd, hostName, &st, 0) != 0) return;  // gone, or a dangling link
  status.present = true;
  status.isDirectory = S_ISDIR(st.st_mode);
  status.attr = Attributes(dirFd, hostDir, std::string(), hostName, status.isDirectory,
                           st.st_mode, xattrs);
  DateTime t = FromHostTime(st.st_mtim.tv_sec);
  status.time = PackTime(t);
  status.date = PackDate(t);
  status.size = status.isDirectory ? 0 : st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
}

bool MaskAllows(uint8_t attr, uint8_t mask) {
  return (attr & (Hidden | SysFile | Directory) & ~mask) == 0;
}

struct FindCounts {
  uint64_t entriesLookedUp = 0;
};

}  // namespace

uint64_t EntriesLookedUp() { return pc::TheMachine().State<FindCounts>().entriesLookedUp; }

struct SearchState {
  std::shared_ptr<const Listing> listing;
  int dirFd = -1;
  DosPattern matcher{};
  uint8_t mask = 0;
  int dotsLeft = 0;     // "." and ".." still to offer (inside subdirectories)
  size_t next = 0;
  size_t last = SIZE_MAX;   // entries from `last` on are not looked at
  std::string exactName;    // the one name a pattern without wildcards can match
  std::optional<DosPattern> filesLike;   // a file must match this too
  bool xattrs = true;
  uint64_t* lookedUp = nullptr;   // the machine's count (a search ends before its machine)

  ~SearchState() {
    if (dirFd >= 0) close(dirFd);
  }
};

namespace {

// What the directory says of an entry's type rules out a directory, also one it links to.
bool SurelyNoDirectory(unsigned char type) {
  return type != DT_UNKNOWN && type != DT_DIR && type != DT_LNK;
}

int Advance(SearchState& s, DirEntry& entry) {
  while (s.dotsLeft > 0) {
    const char* name = s.dotsLeft == 2 ? "." : "..";
    --s.dotsLeft;
    EntryStatus dot;
    if (WildcardMatch(s.matcher, name)) {
      StatusOf(s.listing->hostDir, s.dirFd, name, dot, s.xattrs, *s.lookedUp);
    }
    if (dot.present) {
      entry = {Directory, dot.time, dot.date, 0, name};
      return Ok;
    }
  }
  const Listing& l = *s.listing;
  if (!s.exactName.empty() && s.next < l.names.size()) {
    // A name without wildcards matches one 8.3 name at most: look it up, skip the rest.
    long found = FindDosName(l, s.exactName);
    s.next = found < 0 ? l.names.size() : size_t(found);
    s.exactName.clear();
    s.last = s.next + 1;
  }
  while (s.next < l.names.size() && s.next < s.last) {
    size_t i = s.next++;
    const std::string_view dos = l.names.Dos(i);
    if (dos.empty() || !WildcardMatch(s.matcher, dos)) continue;
    const bool fileMatches = !s.filesLike || WildcardMatch(*s.filesLike, dos);
    if (!fileMatches && SurelyNoDirectory(l.types[i])) continue;
    // Only an entry whose name matches is looked up.
    EntryStatus st;
    StatusOf(l.hostDir, s.dirFd, l.names.HostCString(i), st, s.xattrs, *s.lookedUp);
    if (!st.present || !MaskAllows(st.attr, s.mask) || (!fileMatches && !st.isDirectory)) continue;
    entry = {st.attr, st.time, st.date, st.size, std::string(dos), uint32_t(i + 1)};
    return Ok;
  }
  return NoMoreFiles;
}

}  // namespace

uint8_t HostAttributes(const std::string& hostPath, const std::string& hostName, bool isDirectory,
                       unsigned mode) {
  bool xattrs = true;
  return Attributes(-1, std::string(), hostPath, hostName.c_str(), isDirectory, mode, xattrs);
}

namespace {

int StartSearch(const std::string& dosPattern, uint8_t attrMask,
                const std::optional<DosPattern>& filesLike, SearchRec& rec) {
  rec = SearchRec{};
  size_t cut = dosPattern.find_last_of("\\/");
  if (cut == std::string::npos && dosPattern.size() >= 2 && dosPattern[1] == ':') cut = 1;
  std::string dirPart = cut == std::string::npos ? "." : dosPattern.substr(0, cut + 1);
  std::string namePart = cut == std::string::npos ? dosPattern : dosPattern.substr(cut + 1);

  std::string hostDir;
  if (ResolvePath(dirPart, hostDir) != Ok) return PathNotFound;
  auto state = std::make_shared<SearchState>();
  int err = TheDrive().listings.Read(hostDir, state->listing);
  if (err != Ok) return err == FileNotFound ? PathNotFound : err;
  // A volume-label search finds nothing: host disks carry no label.
  if (namePart.empty() || attrMask == VolumeId) return NoMoreFiles;
  state->dirFd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (state->dirFd < 0) return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  state->lookedUp = &pc::TheMachine().State<FindCounts>().entriesLookedUp;
  state->matcher = MakePattern(namePart);
  state->exactName = WildcardFreeName(namePart);
  state->mask = attrMask;
  state->dotsLeft = hostDir != "/" && (attrMask & Directory) ? 2 : 0;
  state->filesLike = filesLike;
  rec.state = state;
  err = Advance(*state, rec.entry);
  if (err != Ok) rec.state.reset();
  return err;
}

}  // namespace

int FindFirst(const std::string& dosPattern, uint8_t attrMask, SearchRec& rec) {
  return StartSearch(dosPattern, attrMask, std::nullopt, rec);
}

int FindFirstDirectoriesAnd(const std::string& dosPattern, uint8_t attrMask,
                            const std::string& filePattern, SearchRec& rec) {
  return StartSearch(dosPattern, attrMask, MakePattern(filePattern), rec);
}

bool LocateFound(const SearchRec& search, const DirEntry& entry, FoundEntry& found) {
  const SearchState* s = search.state.get();
  if (s == nullptr || s->dirFd < 0 || entry.place == 0) return false;
  const Listing& l = *s->listing;
  const size_t i = entry.place - 1;
  if (i >= l.names.size() || l.names.Dos(i) != entry.name) return false;
  found = {s->dirFd, &l.hostDir, l.names.Host(i), l.types[i]};
  return true;
}

std::string_view FoundName(const SearchRec& search, uint32_t place) {
  const SearchState* s = search.state.get();
  if (s == nullptr || place == 0 || place > s->listing->names.size()) return {};
  return s->listing->names.Dos(place - 1);
}

bool ReadFoundAgain(const SearchRec& search, DirEntry& entry) {
  FoundEntry found;
  if (!LocateFound(search, entry, found)) return false;
  SearchState& s = *search.state;
  // Its name still names it only while the directory lists what it listed then.
  std::shared_ptr<const Listing> now;
  if (TheDrive().listings.Read(*found.hostDir, now) != Ok || now != s.listing) return false;
  EntryStatus st;
  StatusOf(*found.hostDir, found.dirFd, s.listing->names.HostCString(entry.place - 1), st,
           s.xattrs, *s.lookedUp);
  if (!st.present) return false;
  entry.attr = st.attr;
  entry.time = st.time;
  entry.date = st.date;
  entry.size = st.size;
  return true;
}

int64_t DiskFreeOfSearch(const SearchRec& search) {
  struct statvfs fs{};
  if (!search.state || search.state->dirFd < 0 || fstatvfs(search.state->dirFd, &fs) != 0) return -1;
  return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

int FindNext(SearchRec& rec) {
  if (!rec.state) return NoMoreFiles;
  int err = Advance(*rec.state, rec.entry);
  if (err != Ok) rec.state.reset();
  return err;
}

}  // namespace dos
