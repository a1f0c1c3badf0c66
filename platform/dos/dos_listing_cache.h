// When a kept listing of a host directory may be trusted, and the listings kept for reuse.
// A directory is read again only when it may have changed since it was last read: a file
// created by another program a moment ago is in the listing given. On local file systems a
// kept directory is watched for changes (its listing stays good until the host reports a
// change to its entries, which it does before the call that made the change returns);
// elsewhere the directory's times decide, read against the host's file clock.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dos/dos_host_path.h"
#include "platform/dos/dos_host_watches.h"
#include "platform/dos/dos_listing.h"

namespace dos {

// The clock that stamps the host's file times: the host's real-time clock, whatever date
// the machine's clock shows the programs.
using FileClock = std::function<timespec()>;
timespec HostFileClock();

// What proves a directory unchanged: its identity and both times of its last change.
struct DirectoryKey {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec ctime{}, mtime{};
  off_t size = 0;
  nlink_t links = 0;

  static DirectoryKey Of(const struct stat& st);
  bool operator==(const DirectoryKey& o) const;
};

// Whether a listing read at `readAt` (by the host's file clock) of a directory whose last
// change `key` shows may be trusted for as long as those times stay: only once the clock
// that stamps them has surely moved on from that change (`local`: on a local file system).
bool TrustedByTimes(const DirectoryKey& key, const timespec& readAt, bool local);

// Where a path walk stands when it lists a directory.
struct WalkStep {
  // The listing of the directory the walk came from, which it has just read or checked;
  // nullptr: the walk starts here, and the directory is checked on the host.
  const Listing* parent = nullptr;
  // The changes the host reported were taken in a moment ago, for the walk that starts here.
  bool changesTaken = false;
  // The directory's identity as the host gave it a moment ago, when the walk knows it.
  const DirectoryIdentity* known = nullptr;
  // The current directory's path when the walk started there: a directory below it is
  // named to the host relative to it, without the whole path again.
  const std::string* base = nullptr;
};

class ListingCache : private HostWatches::Listener {
 public:
  explicit ListingCache(HostWatches& watches, FileClock clock = HostFileClock);
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;

  // A clock in place of the host's, for a test that decides how long ago a change was.
  void SetFileClock(FileClock clock) { clock_ = std::move(clock); }

  // The entries of `hostDir` as they are now. 0, or the DOS error for a directory that
  // cannot be read (3 when it is missing).
  int Read(const std::string& hostDir, std::shared_ptr<const Listing>& listing,
           const WalkStep& step = {});

  // How many directories have been read from the host so far.
  uint64_t Reads() const { return reads_; }

 private:
  struct KeptListing {
    DirectoryKey key;
    std::shared_ptr<const Listing> listing;
    int watch = -1;       // the change notification on the directory, or -1: trusted by its times
    bool local = false;   // on a local file system, which can be watched
  };
  void Reported(const inotify_event& event) override;
  bool ChangedSince(int watch);
  void Keep(const DirectoryKey& key, const std::shared_ptr<const Listing>& listing, int watch,
            bool local);
  void UseKept(std::list<KeptListing>::iterator it, std::shared_ptr<const Listing>& listing,
               bool checked);
  void Forget(const std::string& hostDir);
  void ForgetTree(const std::string& dir);   // `dir` and every kept directory below it
  void ForgetAll();
  bool AddEntry(const std::string& dir, const std::string& name, bool isDirectory);

  HostWatches& watches_;
  FileClock clock_;
  std::list<KeptListing> kept_;   // most recently used first
  std::unordered_map<std::string, std::list<KeptListing>::iterator> byDir_;
  std::unordered_map<int, std::vector<std::string>> dirsOfWatch_;
  size_t keptNames_ = 0;
  uint64_t reads_ = 0;        // directories read from the host
  uint64_t generation_ = 0;   // counts readings and checks
  std::unordered_set<int> reported_;   // the watches with changes, since cleared
  bool overflowed_ = false;            // changes were lost: nothing can be told
};

// The same reading afresh without any drive (before a program runs): nothing is kept.
int ReadListingUncached(const std::string& hostDir, std::shared_ptr<const Listing>& listing);

}  // namespace dos
