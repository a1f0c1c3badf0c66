#include "platform/dos/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <list>
#include <string_view>
#include <unordered_set>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/machine.h"

namespace dos {

namespace {

// When a kept listing may be reused. Every entry added, removed or renamed sets the
// directory's change and modification times to the file system's clock, which runs in
// coarse steps. A listing read while that clock may still show the directory's last change
// time could miss a change made in the same step; a listing read once the clock has moved on
// cannot, as any later change shows as different times. Local file systems step at most a
// few milliseconds; for others (network, FUSE, FAT) the margin allows for coarse times and
// clocks that differ.
constexpr long long kLocalMarginMicros = 50'000;
constexpr long long kOtherMarginMicros = 2'000'000;
// Kept listings, however many directories: up to this many names in all, the least recently
// used listing going first.
constexpr size_t kKeptNames = 400'000;
// and up to this many directories, so that a walk through many directories does not take up
// the watches the user's other programs need.
constexpr size_t kKeptDirectories = 512;
// Watching costs the host a wait when the program ends (its notifications are torn down,
// often some 20 ms), which a short run should not pay; it spares a look at the host for every
// directory a path crosses. A run starts watching the directories it has read once it has
// looked this many times whether a directory or the current directory is still as it was,
// and at once a directory changed too lately to be trusted by its times.
constexpr uint64_t kWatchAfterChecks = 8192;
// A directory that changes while it is read is read again, this many times at most.
constexpr int kReadAttempts = 4;

bool LocalFileSystem(long type) {
  switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case 0xEF53:        // ext2, ext3, ext4
    case 0x58465342:    // xfs
    case 0x9123683E:    // btrfs
    case 0x01021994:    // tmpfs
    case 0xF2F52010:    // f2fs
    case 0xCA451A4E:    // bcachefs
    case 0x2FC12FC1:    // zfs
    case 0x794C7630:    // overlayfs
    case 0x3153464A:    // jfs
    case 0x52654973:    // reiserfs
      return true;
    default:
      return false;
  }
}

// What proves a directory unchanged: its identity and both times of its last change.
struct DirectoryKey {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec ctime{}, mtime{};
  off_t size = 0;
  nlink_t links = 0;

  static DirectoryKey Of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_ctim, st.st_mtim, st.st_size, st.st_nlink};
  }
  bool operator==(const DirectoryKey& o) const {
    return dev == o.dev && ino == o.ino && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && size == o.size && links == o.links;
  }
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (long long)doe - 719468;
}

// Local wall-clock time as microseconds on one scale, for the machine's clock and for the
// host's file times alike.
long long WallMicros(int year, int month, int day, long long microsOfDay) {
  return DaysFromCivil(year, unsigned(month), unsigned(day)) * 86'400'000'000LL + microsOfDay;
}

long long WallMicros(const timespec& t) {
  tm local{};
  time_t seconds = t.tv_sec;
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return WallMicros(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1'000'000LL +
                        t.tv_nsec / 1000);
}

long long MachineWallMicros() {
  pc::LocalTime now = pc::TheMachine().Now();
  return WallMicros(now.year, now.month, now.day, (long long)now.microsOfDay);
}

int StatDirectory(const char* hostDir, struct stat& st) {
  if (stat(hostDir, &st) != 0) {
    return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  }
  return S_ISDIR(st.st_mode) ? Ok : PathNotFound;
}

int StatDirectory(const std::string& hostDir, struct stat& st) {
  return StatDirectory(hostDir.c_str(), st);
}

// A directory's names as read: all in one buffer, each entry an offset into it, so that a
// large directory costs a few large blocks in place of a string for every entry.
struct RawNames {
  struct Entry {
    uint32_t at;
    uint32_t size;
    uint8_t type;
  };
  std::string bytes;
  std::vector<Entry> entries;
  std::string_view Name(size_t i) const { return {bytes.data() + entries[i].at, entries[i].size}; }
};

// `directoryBytes`: the directory's size, which bounds how many entries it can hold closely
// enough for one reservation (pages of it not filled are never touched).
int ReadNames(const std::string& hostDir, off_t directoryBytes, RawNames& raw) {
  raw.bytes.clear();
  raw.entries.clear();
  if (directoryBytes > 0) {
    raw.bytes.reserve(size_t(std::min<off_t>(directoryBytes, off_t(1) << 26)));
    raw.entries.reserve(size_t(std::min<off_t>(directoryBytes / 16 + 16, 1 << 20)));
  }
  DIR* dir = opendir(hostDir.c_str());
  if (dir == nullptr) return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  while (dirent* d = readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    const size_t size = strlen(name);
    raw.entries.push_back({uint32_t(raw.bytes.size()), uint32_t(size), d->d_type});
    raw.bytes.append(name, size);
  }
  closedir(dir);
  return Ok;
}

// The first eight bytes of a name as a number that orders as the bytes do.
uint64_t Prefix(std::string_view name) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) key = key << 8 | (i < name.size() ? uint8_t(name[i]) : 0);
  return key;
}

// Sorts (prefix, entry) pairs by prefix: by bytes from the last to the first, skipping the
// bytes every prefix shares, which in a large directory is most of them.
void SortByPrefix(std::vector<std::pair<uint64_t, uint32_t>>& order) {
  if (order.size() < 256) {
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return;
  }
  std::vector<std::array<uint32_t, 256>> counts(8);
  for (auto& c : counts) c.fill(0);
  for (const auto& o : order) {
    for (size_t b = 0; b < 8; ++b) ++counts[b][(o.first >> (8 * b)) & 0xFF];
  }
  std::vector<std::pair<uint64_t, uint32_t>> other(order.size());
  for (size_t b = 0; b < 8; ++b) {
    std::array<uint32_t, 256>& c = counts[b];
    const uint32_t first = uint32_t((order.front().first >> (8 * b)) & 0xFF);
    if (c[first] == order.size()) continue;   // the same byte everywhere
    uint32_t at = 0;
    for (uint32_t& n : c) {
      const uint32_t here = n;
      n = at;
      at += here;
    }
    for (const auto& o : order) other[c[(o.first >> (8 * b)) & 0xFF]++] = o;
    order.swap(other);
  }
}

std::shared_ptr<Listing> Build(const std::string& hostDir, const RawNames& raw) {
  // Sorted bytewise: by the leading bytes as one number, then, among equal leading bytes, by
  // the whole name; only the pairs move.
  const size_t count = raw.entries.size();
  std::vector<std::pair<uint64_t, uint32_t>> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = {Prefix(raw.Name(i)), uint32_t(i)};
  SortByPrefix(order);
  for (size_t from = 0; from < order.size();) {
    size_t to = from + 1;
    while (to < order.size() && order[to].first == order[from].first) ++to;
    if (to - from > 1) {
      std::sort(order.begin() + long(from), order.begin() + long(to),
                [&](const auto& a, const auto& b) { return raw.Name(a.second) < raw.Name(b.second); });
    }
    from = to;
  }
  std::vector<std::string_view> sorted;
  sorted.reserve(count);
  auto listing = std::make_shared<Listing>();
  listing->types.reserve(count);
  for (const auto& o : order) {
    sorted.push_back(raw.Name(o.second));
    listing->types.push_back(raw.entries[o.second].type);
  }
  std::vector<std::pair<uint64_t, uint32_t>>().swap(order);
  listing->hostDir = hostDir;
  listing->names = AssignDosNamesOfViews(sorted);
  return listing;
}

struct KeptListing {
  DirectoryKey key;
  std::shared_ptr<const Listing> listing;
  int watch = -1;   // the change notification on the directory, or -1: trusted by its times
  bool local = false;   // on a local file system, which can be watched
};

bool Within(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (dir == "/" || path[dir.size()] == '/');
}

}  // namespace

// The listings kept for reuse; one set for each machine, so every program run starts afresh.
// On local file systems each kept directory is watched for changes (inotify): a listing stays
// good until the host reports a change to its entries, which it does before the call that made
// the change returns, so no time margin is needed. Elsewhere the directory's times decide.
struct ListingCache {
  std::list<KeptListing> kept;   // most recently used first
  std::unordered_map<std::string, std::list<KeptListing>::iterator> byDir;
  std::unordered_map<int, std::vector<std::string>> dirsOfWatch;
  size_t keptNames = 0;
  uint64_t reads = 0;        // directories read from the host
  uint64_t generation = 0;   // counts readings and checks
  uint64_t checks = 0;       // looks at the host whether a directory is still as it was
  int notify = -2;           // the inotify descriptor; -2 before the first try, -1 for none

  ListingCache() = default;
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;
  ~ListingCache() {
    if (notify >= 0) close(notify);
  }

  int Notify() {
    if (notify == -2) notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return notify;
  }

  void Forget(const std::string& hostDir) {
    auto it = byDir.find(hostDir);
    if (it == byDir.end()) return;
    const int watch = it->second->watch;
    keptNames -= it->second->listing->names.size();
    kept.erase(it->second);
    byDir.erase(it);
    if (watch < 0) return;
    auto dirs = dirsOfWatch.find(watch);
    if (dirs == dirsOfWatch.end()) return;
    auto& list = dirs->second;
    list.erase(std::remove(list.begin(), list.end(), hostDir), list.end());
    if (list.empty()) {
      dirsOfWatch.erase(dirs);
      if (cwdWatches.count(watch) == 0) inotify_rm_watch(notify, watch);
    }
  }
  // `dir` and every kept directory below it.
  void ForgetTree(const std::string& dir) {
    std::vector<std::string> gone;
    for (const KeptListing& k : kept) {
      if (k.listing->hostDir == dir || Within(k.listing->hostDir, dir)) gone.push_back(k.listing->hostDir);
    }
    for (const std::string& d : gone) Forget(d);
  }
  void ForgetAll() {
    while (!kept.empty()) Forget(kept.front().listing->hostDir);
  }

  std::unordered_set<int> reported;   // the watches with changes, since cleared
  bool overflowed = false;            // changes were lost: nothing can be told

  // The current directory's path, known good while the directory is the process's current one
  // (checked by its identity) and neither it nor a directory above it has moved or gone (each
  // is watched for that).
  bool cwdKnown = false;
  std::string cwdPath;
  dev_t cwdDev = 0;
  ino_t cwdIno = 0;
  std::unordered_set<int> cwdWatches;
  // While a walk that started at the current directory goes on (see WalkFromCurrent): the
  // path the host gave for it at the start, so that the directories and the entry the walk
  // reaches below it are named to the host relative to it, without the whole path again.
  std::string walkBase;

  // Takes in every change the host has reported: the listings it concerns are dropped.
  void TakeChanges() {
    if (notify < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      ssize_t got = read(notify, buffer, sizeof buffer);
      if (got <= 0) return;   // EAGAIN: nothing more
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          ForgetAll();
          overflowed = true;
          cwdKnown = false;
          continue;
        }
        reported.insert(event->wd);
        if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) &&
            cwdWatches.count(event->wd) != 0) {
          cwdKnown = false;
          if (event->mask & IN_IGNORED) cwdWatches.erase(event->wd);
        }
        auto dirs = dirsOfWatch.find(event->wd);
        if (dirs == dirsOfWatch.end()) continue;
        const std::vector<std::string> affected = dirs->second;
        for (const std::string& dir : affected) {
          if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
            ForgetTree(dir);
          } else {
            if (event->len > 0) ForgetTree(HostPathIn(dir, event->name));
            const bool added = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && event->len > 0 &&
                               AddEntry(dir, event->name, (event->mask & IN_ISDIR) != 0);
            if (!added) Forget(dir);
          }
        }
      }
    }
  }

  // A new entry in a kept listing, where it changes no other entry's 8.3 name: a valid 8.3
  // name of its own that no entry has, not even in another letter case, and not of the form
  // aliases take. A busy directory then costs no new reading for every file made in it.
  bool AddEntry(const std::string& dir, const std::string& name, bool isDirectory) {
    auto it = byDir.find(dir);
    if (it == byDir.end()) return true;   // nothing kept: nothing to bring up to date
    const Listing& old = *it->second->listing;
    std::string cp437;
    if (!Utf8ToCp437(name, cp437)) return false;
    std::string upper = DosUpper(cp437);
    if (!IsValid83(upper) || upper.find('~') != std::string::npos) return false;
    if (FindDosName(old, upper) >= 0 || FindUpperName(old, upper) >= 0) return false;
    if (FindHostName(old, name) >= 0) return false;
    auto fresh = std::make_shared<Listing>();
    fresh->hostDir = old.hostDir;
    const size_t at = size_t(std::lower_bound(old.names.begin(), old.names.end(), name,
                                              [](const HostName& n, const std::string& h) {
                                                return n.host < h;
                                              }) -
                             old.names.begin());
    fresh->names.reserve(old.names.size() + 1);
    fresh->names.assign(old.names.begin(), old.names.begin() + long(at));
    fresh->names.push_back({name, upper, upper});
    fresh->names.insert(fresh->names.end(), old.names.begin() + long(at), old.names.end());
    fresh->types.reserve(old.types.size() + 1);
    fresh->types.assign(old.types.begin(), old.types.begin() + long(at));
    fresh->types.push_back(isDirectory ? DT_DIR : DT_UNKNOWN);
    fresh->types.insert(fresh->types.end(), old.types.begin() + long(at), old.types.end());
    fresh->readGeneration = old.readGeneration;
    fresh->checkedGeneration = old.checkedGeneration;
    keptNames += 1;
    it->second->listing = fresh;
    return true;
  }

  void Keep(const DirectoryKey& key, const std::shared_ptr<const Listing>& listing, int watch,
            bool local) {
    if (listing->names.size() > kKeptNames) {
      if (watch >= 0 && dirsOfWatch.find(watch) == dirsOfWatch.end()) inotify_rm_watch(notify, watch);
      return;
    }
    kept.push_front({key, listing, watch, local});
    byDir[listing->hostDir] = kept.begin();
    if (watch >= 0) dirsOfWatch[watch].push_back(listing->hostDir);
    keptNames += listing->names.size();
    while (keptNames > kKeptNames || kept.size() > kKeptDirectories) {
      Forget(kept.back().listing->hostDir);
    }
  }

  // The watches kept for an earlier current directory, which no listing uses, go.
  void DropCwdWatches() {
    for (int watch : cwdWatches) {
      if (dirsOfWatch.find(watch) == dirsOfWatch.end()) inotify_rm_watch(notify, watch);
    }
    cwdWatches.clear();
  }
};

namespace {

// `hostDir` named relative to the current directory, when a walk from it goes on and the
// directory lies within it.
const char* BelowWalkBase(const ListingCache& cache, const std::string& hostDir) {
  const std::string& base = cache.walkBase;
  if (base.empty() || base == "/") return hostDir.c_str();
  if (hostDir == base) return ".";
  return Within(hostDir, base) ? hostDir.c_str() + base.size() + 1 : hostDir.c_str();
}

constexpr uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Whether a change has been reported for `watch` since the changes were last taken in.
bool ChangedSince(ListingCache& cache, int watch) {
  cache.reported.clear();
  cache.overflowed = false;
  cache.TakeChanges();
  return cache.overflowed || cache.reported.count(watch) != 0;
}

// A listing read afresh, however it is kept: the names are read again while the directory
// changes under the reading, up to kReadAttempts times. `key` is the directory's as it was
// before, and comes back as it was after the last reading; `steady`: it held still over it.
int ReadFresh(const std::string& hostDir, DirectoryKey& key, std::shared_ptr<Listing>& fresh,
              bool& steady) {
  RawNames entries;
  steady = false;
  for (int attempt = 0; attempt < kReadAttempts && !steady; ++attempt) {
    if (int err = ReadNames(hostDir, key.size, entries)) return err;
    struct stat after{};
    if (int err = StatDirectory(hostDir, after)) return err;
    DirectoryKey afterKey = DirectoryKey::Of(after);
    steady = afterKey == key;
    key = afterKey;
  }
  fresh = Build(hostDir, entries);
  return Ok;
}

int ReadListingInto(ListingCache& cache, const std::string& hostDir,
                    std::shared_ptr<const Listing>& listing, const Listing* parent,
                    bool changesTaken) {
  if (parent == nullptr && !changesTaken) cache.TakeChanges();   // once for each walk
  if (auto it = cache.byDir.find(hostDir); it != cache.byDir.end()) {
    KeptListing& k = *it->second;
    // Reached from a parent's listing older than this one, a watched listing still holds:
    // the name led to this directory, and neither the entry nor the directory has moved.
    if (k.watch >= 0 && parent != nullptr && k.listing->checkedGeneration > parent->readGeneration) {
      cache.kept.splice(cache.kept.begin(), cache.kept, it->second);
      listing = k.listing;
      return Ok;
    }
    // The current directory, whose identity was checked a moment ago.
    if (k.watch >= 0 && parent == nullptr && changesTaken && cache.cwdKnown &&
        hostDir == cache.cwdPath && k.key.dev == cache.cwdDev && k.key.ino == cache.cwdIno) {
      cache.kept.splice(cache.kept.begin(), cache.kept, it->second);
      k.listing->checkedGeneration = ++cache.generation;
      listing = k.listing;
      return Ok;
    }
  }
  // The moment the reading starts, by the machine's clock: a listing trusted by its times is
  // kept only if the directory's last change lies well before it.
  const long long readAt = MachineWallMicros();
  struct stat st{};
  ++cache.checks;
  if (int err = StatDirectory(BelowWalkBase(cache, hostDir), st)) return err;
  DirectoryKey key = DirectoryKey::Of(st);
  if (auto it = cache.byDir.find(hostDir); it != cache.byDir.end()) {
    KeptListing& k = *it->second;
    bool same = k.watch >= 0 ? k.key.dev == key.dev && k.key.ino == key.ino : k.key == key;
    if (same && k.watch < 0 && k.local && cache.checks > kWatchAfterChecks && cache.Notify() >= 0) {
      // Watched from now on: unchanged once the watch is in place, any later change shows.
      int watch = inotify_add_watch(cache.notify, hostDir.c_str(), kEntryChanges);
      struct stat watched{};
      if (watch >= 0 && StatDirectory(hostDir, watched) == Ok && DirectoryKey::Of(watched) == key) {
        k.watch = watch;
        cache.dirsOfWatch[watch].push_back(hostDir);
      } else {
        if (watch >= 0 && cache.dirsOfWatch.find(watch) == cache.dirsOfWatch.end()) {
          inotify_rm_watch(cache.notify, watch);
        }
        same = false;
      }
    }
    if (same) {
      cache.kept.splice(cache.kept.begin(), cache.kept, it->second);
      k.listing->checkedGeneration = ++cache.generation;
      listing = k.listing;
      return Ok;
    }
    cache.Forget(hostDir);
  }

  // Watched from before the reading, so that no change can fall between the two.
  int watch = -1;
  struct statfs fs{};
  const bool local = statfs(hostDir.c_str(), &fs) == 0 && LocalFileSystem(long(fs.f_type));
  const long long margin = local ? kLocalMarginMicros : kOtherMarginMicros;
  const bool recent = readAt - WallMicros(key.ctime) <= margin || readAt - WallMicros(key.mtime) <= margin;
  if (local && (recent || cache.checks > kWatchAfterChecks) && cache.Notify() >= 0) {
    watch = inotify_add_watch(cache.notify, hostDir.c_str(), kEntryChanges);
    if (watch >= 0) {
      // The watch is on whatever the path named a moment later: it must be this directory.
      struct stat watched{};
      if (StatDirectory(hostDir, watched) != Ok || watched.st_dev != st.st_dev ||
          watched.st_ino != st.st_ino) {
        if (cache.dirsOfWatch.find(watch) == cache.dirsOfWatch.end()) {
          inotify_rm_watch(cache.notify, watch);
        }
        watch = -1;
      }
    }
  }

  std::shared_ptr<Listing> fresh;
  bool steady = false;
  if (int err = ReadFresh(hostDir, key, fresh, steady)) return err;
  listing = fresh;
  ++cache.reads;
  fresh->readGeneration = fresh->checkedGeneration = ++cache.generation;
  if (watch >= 0) {
    // A change reported for this directory during the reading: not kept, read again next time.
    const bool changed = ChangedSince(cache, watch);
    if (!changed && steady) {
      cache.Keep(key, listing, watch, local);
    } else if (cache.dirsOfWatch.find(watch) == cache.dirsOfWatch.end()) {
      inotify_rm_watch(cache.notify, watch);
    }
    return Ok;
  }
  if (!steady) return Ok;
  if (readAt - WallMicros(key.ctime) > margin && readAt - WallMicros(key.mtime) > margin) {
    cache.Keep(key, listing, -1, local);
  }
  return Ok;
}

}  // namespace

int ReadListing(const std::string& hostDir, std::shared_ptr<const Listing>& listing,
                const Listing* parent, bool changesTaken) {
  return ReadListingInto(pc::TheMachine().State<ListingCache>(), hostDir, listing, parent,
                         changesTaken);
}

int ReadListingUncached(const std::string& hostDir, std::shared_ptr<const Listing>& listing) {
  struct stat st{};
  if (int err = StatDirectory(hostDir, st)) return err;
  DirectoryKey key = DirectoryKey::Of(st);
  std::shared_ptr<Listing> fresh;
  bool steady = false;
  if (int err = ReadFresh(hostDir, key, fresh, steady)) return err;
  listing = fresh;
  return Ok;
}

namespace {

bool AskWorkingDirectory(std::string& path) {
  char usual[PATH_MAX];
  if (getcwd(usual, sizeof usual) != nullptr) {
    path = usual;
    return path[0] == '/';   // "(unreachable)/..." names no directory here
  }
  path.clear();
  if (errno != ERANGE) return false;
  std::string buffer(size_t(PATH_MAX) * 2, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() >= (size_t(1) << 24)) return false;
    buffer.assign(buffer.size() * 2, '\0');
  }
  buffer.resize(buffer.find('\0'));
  path = std::move(buffer);
  return path[0] == '/';
}

}  // namespace

bool CurrentHostDirectory(std::string& path) {
  ListingCache& cache = pc::TheMachine().State<ListingCache>();
  struct stat here{};
  cache.TakeChanges();
  if (cache.cwdKnown) {
    // A move or removal by another process has been taken in just above; only this program
    // could have made another directory current.
    if (stat(".", &here) == 0 && here.st_dev == cache.cwdDev && here.st_ino == cache.cwdIno) {
      path = cache.cwdPath;
      return true;
    }
    cache.cwdKnown = false;
  }
  cache.DropCwdWatches();
  ++cache.checks;
  if (!AskWorkingDirectory(path)) return false;
  if (cache.checks <= kWatchAfterChecks || cache.Notify() < 0) return true;
  // Watch the directory and every one above it for moving or going, then make sure the path
  // still names the current directory.
  std::vector<int> watches;
  for (size_t slash = path.size();;) {
    std::string prefix = slash == 0 ? std::string("/") : path.substr(0, slash);
    int watch = inotify_add_watch(cache.notify, prefix.c_str(),
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD);
    if (watch < 0) return true;
    watches.push_back(watch);
    if (slash == 0) break;
    slash = path.rfind('/', slash - 1);
  }
  struct stat named{};
  if (stat(".", &here) != 0 || stat(path.c_str(), &named) != 0 || here.st_dev != named.st_dev ||
      here.st_ino != named.st_ino) {
    return true;
  }
  cache.cwdWatches.insert(watches.begin(), watches.end());
  cache.cwdKnown = true;
  cache.cwdPath = path;
  cache.cwdDev = here.st_dev;
  cache.cwdIno = here.st_ino;
  return true;
}

WalkFromCurrent::WalkFromCurrent(const std::string& cwdPath) {
  pc::TheMachine().State<ListingCache>().walkBase = cwdPath;
}

WalkFromCurrent::~WalkFromCurrent() { pc::TheMachine().State<ListingCache>().walkBase.clear(); }

bool CurrentHostDirectoryUncached(std::string& path) { return AskWorkingDirectory(path); }

const char* ShortestHostPath(const std::string& hostPath) {
  const ListingCache& cache = pc::TheMachine().State<ListingCache>();
  if (!cache.cwdKnown || cache.cwdPath == "/" || !Within(hostPath, cache.cwdPath)) {
    return hostPath.c_str();
  }
  return hostPath.c_str() + cache.cwdPath.size() + 1;
}

std::string HostPathIn(const std::string& dir, std::string_view name) {
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  if (dir != "/") path = dir;
  path += '/';
  path += name;
  return path;
}

std::string HostParentOf(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
}

uint64_t ListingsRead() { return pc::TheMachine().State<ListingCache>().reads; }

namespace {

using Key = const std::string& (*)(const HostName&);
const std::string& DosKey(const HostName& n) { return n.dos; }
const std::string& UpperKey(const HostName& n) { return n.upper; }
const std::string& HostKey(const HostName& n) { return n.host; }

// The table of `key` over the listing's names, made on first use: a slot per power of two at
// least twice the names; an empty key is not entered, and of equal keys the first stays.
const std::vector<uint64_t>& Table(const Listing& listing, std::vector<uint64_t>& table, Key key) {
  if (!table.empty()) return table;
  size_t slots = 16;
  while (slots < listing.names.size() * 2) slots *= 2;
  table.assign(slots, 0);
  const size_t mask = slots - 1;
  for (size_t i = 0; i < listing.names.size(); ++i) {
    const std::string& k = key(listing.names[i]);
    if (k.empty()) continue;
    const size_t hash = std::hash<std::string_view>()(k);
    const uint64_t tag = uint64_t(hash >> 32) << 32;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const uint64_t slot = table[at];
      if (slot == 0) {
        table[at] = tag | uint64_t(i + 1);
        break;
      }
      if ((slot & ~0xFFFFFFFFull) == tag && key(listing.names[(slot & 0xFFFFFFFFu) - 1]) == k) break;
    }
  }
  return table;
}

long Find(const Listing& listing, std::vector<uint64_t>& storage, Key key, std::string_view wanted) {
  const std::vector<uint64_t>& table = Table(listing, storage, key);
  const size_t mask = table.size() - 1;
  const size_t hash = std::hash<std::string_view>()(wanted);
  const uint64_t tag = uint64_t(hash >> 32) << 32;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint64_t slot = table[at];
    if (slot == 0) return -1;
    const size_t entry = (slot & 0xFFFFFFFFu) - 1;
    if ((slot & ~0xFFFFFFFFull) == tag && key(listing.names[entry]) == wanted) return long(entry);
  }
}

}  // namespace

long FindDosName(const Listing& listing, const std::string& dosName) {
  return Find(listing, listing.byDos, DosKey, dosName);
}

long FindHostName(const Listing& listing, const std::string& hostName) {
  return Find(listing, listing.byHost, HostKey, hostName);
}

long FindUpperName(const Listing& listing, const std::string& upper) {
  return Find(listing, listing.byUpper, UpperKey, upper);
}

long FindComponent(const Listing& listing, const std::string& dosComponent) {
  std::string upper = DosUpper(dosComponent);
  if (long found = Find(listing, listing.byDos, DosKey, upper); found >= 0) return found;
  long first = Find(listing, listing.byUpper, UpperKey, upper);
  if (first < 0) return -1;
  if (long exact = Find(listing, listing.byHost, HostKey, Cp437ToUtf8(dosComponent)); exact >= 0) {
    return exact;
  }
  return first;
}

}  // namespace dos
