#include "platform/dos/dos_listing_cache.h"

#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_host_path.h"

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
// A directory that changes while it is read is read again, this many times at most.
constexpr int kReadAttempts = 4;

constexpr uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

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

long long Micros(const timespec& t) { return (long long)t.tv_sec * 1'000'000 + t.tv_nsec / 1000; }

int StatDirectory(const char* hostDir, struct stat& st) {
  if (stat(hostDir, &st) != 0) {
    return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  }
  return S_ISDIR(st.st_mode) ? Ok : PathNotFound;
}

int StatDirectory(const std::string& hostDir, struct stat& st) {
  return StatDirectory(hostDir.c_str(), st);
}

// A listing read afresh, however it is kept: the names are read again while the directory
// changes under the reading, up to kReadAttempts times. `key` is the directory's as it was
// before, and comes back as it was after the last reading; `steady`: it held still over it.
int ReadFresh(const std::string& hostDir, DirectoryKey& key, std::shared_ptr<Listing>& fresh,
              bool& steady) {
  DirectoryNames names;
  steady = false;
  for (int attempt = 0; attempt < kReadAttempts && !steady; ++attempt) {
    if (int err = ReadNames(hostDir, key.size, names)) return err;
    struct stat after{};
    if (int err = StatDirectory(hostDir, after)) return err;
    DirectoryKey afterKey = DirectoryKey::Of(after);
    steady = afterKey == key;
    key = afterKey;
  }
  fresh = BuildListing(hostDir, std::move(names));
  return Ok;
}

// `hostDir` named relative to the current directory `base` the walk started at, where it
// lies within it.
const char* BelowWalkBase(const std::string* base, const std::string& hostDir) {
  if (base == nullptr || base->empty() || *base == "/") return hostDir.c_str();
  if (hostDir == *base) return ".";
  return HostPathWithin(hostDir, *base) ? hostDir.c_str() + base->size() + 1 : hostDir.c_str();
}

}  // namespace

timespec HostFileClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

DirectoryKey DirectoryKey::Of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_ctim, st.st_mtim, st.st_size, st.st_nlink};
}

bool DirectoryKey::operator==(const DirectoryKey& o) const {
  return dev == o.dev && ino == o.ino && ctime.tv_sec == o.ctime.tv_sec &&
         ctime.tv_nsec == o.ctime.tv_nsec && mtime.tv_sec == o.mtime.tv_sec &&
         mtime.tv_nsec == o.mtime.tv_nsec && size == o.size && links == o.links;
}

bool TrustedByTimes(const DirectoryKey& key, const timespec& readAt, bool local) {
  const long long margin = local ? kLocalMarginMicros : kOtherMarginMicros;
  const long long at = Micros(readAt);
  return at - Micros(key.ctime) > margin && at - Micros(key.mtime) > margin;
}

ListingCache::ListingCache(HostWatches& watches, FileClock clock)
    : watches_(watches), clock_(std::move(clock)) {
  watches_.Listen(*this);
}

void ListingCache::Forget(const std::string& hostDir) {
  auto it = byDir_.find(hostDir);
  if (it == byDir_.end()) return;
  const int watch = it->second->watch;
  keptNames_ -= it->second->listing->names.size();
  kept_.erase(it->second);
  byDir_.erase(it);
  if (watch < 0) return;
  if (auto dirs = dirsOfWatch_.find(watch); dirs != dirsOfWatch_.end()) {
    auto& list = dirs->second;
    list.erase(std::remove(list.begin(), list.end(), hostDir), list.end());
    if (list.empty()) dirsOfWatch_.erase(dirs);
  }
  watches_.Release(watch);
}

void ListingCache::ForgetTree(const std::string& dir) {
  std::vector<std::string> gone;
  for (const KeptListing& k : kept_) {
    if (k.listing->hostDir == dir || HostPathWithin(k.listing->hostDir, dir)) {
      gone.push_back(k.listing->hostDir);
    }
  }
  for (const std::string& d : gone) Forget(d);
}

void ListingCache::ForgetAll() {
  while (!kept_.empty()) Forget(kept_.front().listing->hostDir);
}

// The listings the change concerns are brought up to date or dropped.
void ListingCache::Reported(const inotify_event& event) {
  if (event.mask & IN_Q_OVERFLOW) {
    ForgetAll();
    overflowed_ = true;
    return;
  }
  reported_.insert(event.wd);
  auto dirs = dirsOfWatch_.find(event.wd);
  if (dirs == dirsOfWatch_.end()) return;
  const std::vector<std::string> affected = dirs->second;
  for (const std::string& dir : affected) {
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
      ForgetTree(dir);
    } else {
      if (event.len > 0) ForgetTree(HostPathIn(dir, event.name));
      const bool added = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && event.len > 0 &&
                         AddEntry(dir, event.name, (event.mask & IN_ISDIR) != 0);
      if (!added) Forget(dir);
    }
  }
}

// A new entry in a kept listing, where it changes no other entry's 8.3 name: a busy
// directory then costs no new reading for every file made in it.
bool ListingCache::AddEntry(const std::string& dir, const std::string& name, bool isDirectory) {
  auto it = byDir_.find(dir);
  if (it == byDir_.end()) return true;   // nothing kept: nothing to bring up to date
  std::shared_ptr<Listing> fresh = WithEntryAdded(*it->second->listing, name, isDirectory);
  if (!fresh) return false;
  keptNames_ += 1;
  it->second->listing = std::move(fresh);
  return true;
}

void ListingCache::Keep(const DirectoryKey& key, const std::shared_ptr<const Listing>& listing,
                        int watch, bool local) {
  if (listing->names.size() > kKeptNames) {
    if (watch >= 0) watches_.Release(watch);
    return;
  }
  kept_.push_front({key, listing, watch, local});
  byDir_[listing->hostDir] = kept_.begin();
  if (watch >= 0) dirsOfWatch_[watch].push_back(listing->hostDir);
  keptNames_ += listing->names.size();
  while (keptNames_ > kKeptNames || kept_.size() > kKeptDirectories) {
    Forget(kept_.back().listing->hostDir);
  }
}

void ListingCache::UseKept(std::list<KeptListing>::iterator it,
                           std::shared_ptr<const Listing>& listing, bool checked) {
  kept_.splice(kept_.begin(), kept_, it);
  if (checked) it->listing->checkedGeneration = ++generation_;
  listing = it->listing;
}

// Whether a change has been reported for `watch` since the changes were last taken in.
bool ListingCache::ChangedSince(int watch) {
  reported_.clear();
  overflowed_ = false;
  watches_.Take();
  return overflowed_ || reported_.count(watch) != 0;
}

int ListingCache::Read(const std::string& hostDir, std::shared_ptr<const Listing>& listing,
                       const WalkStep& step) {
  if (step.parent == nullptr && !step.changesTaken) watches_.Take();   // once for each walk
  if (auto it = byDir_.find(hostDir); it != byDir_.end()) {
    const KeptListing& k = *it->second;
    // Reached from a parent's listing older than this one, a watched listing still holds:
    // the name led to this directory, and neither the entry nor the directory has moved.
    if (k.watch >= 0 && step.parent != nullptr &&
        k.listing->checkedGeneration > step.parent->readGeneration) {
      UseKept(it->second, listing, false);
      return Ok;
    }
    // A directory whose identity the walk checked a moment ago.
    if (k.watch >= 0 && step.parent == nullptr && step.changesTaken && step.known != nullptr &&
        k.key.dev == step.known->dev && k.key.ino == step.known->ino) {
      UseKept(it->second, listing, true);
      return Ok;
    }
  }
  // The moment the reading starts, by the host's file clock: a listing trusted by its times
  // is kept only if the directory's last change lies well before it.
  const timespec readAt = clock_();
  struct stat st{};
  watches_.CountLook();
  if (int err = StatDirectory(BelowWalkBase(step.base, hostDir), st)) return err;
  DirectoryKey key = DirectoryKey::Of(st);
  if (auto it = byDir_.find(hostDir); it != byDir_.end()) {
    KeptListing& k = *it->second;
    bool same = k.watch >= 0 ? k.key.dev == key.dev && k.key.ino == key.ino : k.key == key;
    if (same && k.watch < 0 && k.local && watches_.WorthWatching() && watches_.Open()) {
      // Watched from now on: unchanged once the watch is in place, any later change shows.
      const int watch = watches_.Add(hostDir.c_str(), kEntryChanges);
      struct stat watched{};
      if (watch >= 0 && StatDirectory(hostDir, watched) == Ok && DirectoryKey::Of(watched) == key) {
        k.watch = watch;
        dirsOfWatch_[watch].push_back(hostDir);
      } else {
        if (watch >= 0) watches_.Release(watch);
        same = false;
      }
    }
    if (same) {
      UseKept(it->second, listing, true);
      return Ok;
    }
    Forget(hostDir);
  }

  // Watched from before the reading, so that no change can fall between the two.
  int watch = -1;
  struct statfs fs{};
  const bool local = statfs(hostDir.c_str(), &fs) == 0 && LocalFileSystem(long(fs.f_type));
  const bool recent = !TrustedByTimes(key, readAt, local);
  if (local && (recent || watches_.WorthWatching()) && watches_.Open()) {
    watch = watches_.Add(hostDir.c_str(), kEntryChanges);
    if (watch >= 0) {
      // The watch is on whatever the path named a moment later: it must be this directory.
      struct stat watched{};
      if (StatDirectory(hostDir, watched) != Ok || watched.st_dev != st.st_dev ||
          watched.st_ino != st.st_ino) {
        watches_.Release(watch);
        watch = -1;
      }
    }
  }

  std::shared_ptr<Listing> fresh;
  bool steady = false;
  if (int err = ReadFresh(hostDir, key, fresh, steady)) {
    if (watch >= 0) watches_.Release(watch);
    return err;
  }
  listing = fresh;
  ++reads_;
  fresh->readGeneration = fresh->checkedGeneration = ++generation_;
  if (watch >= 0) {
    // A change reported for this directory during the reading: not kept, read again next time.
    if (!ChangedSince(watch) && steady) {
      Keep(key, listing, watch, local);
    } else {
      watches_.Release(watch);
    }
    return Ok;
  }
  if (steady && TrustedByTimes(key, readAt, local)) Keep(key, listing, -1, local);
  return Ok;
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

}  // namespace dos
