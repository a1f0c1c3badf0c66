#include "platform/dos/dos_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/dos/dos_error.h"

namespace dos {

namespace {

// A listing may be reused while the directory's inode and change time are unchanged. Every
// entry added, removed or renamed sets the change time to the (coarse) clock, so once the
// change time lies well before the moment the listing was read, any later change must show
// as a different change time. A directory changed within the margin is always read afresh.
constexpr long long kTrustMarginNanos = 2'000'000'000LL;
constexpr size_t kCachedDirectories = 4;

struct CachedListing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec ctime{};
  std::shared_ptr<const Listing> listing;
};

std::vector<CachedListing>& Cache() {
  static std::vector<CachedListing> cache;
  return cache;
}

long long Nanos(const timespec& t) { return (long long)t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

int ReadListing(const std::string& hostDir, std::shared_ptr<const Listing>& listing) {
  timespec readAt{};
  clock_gettime(CLOCK_REALTIME, &readAt);
  struct stat st{};
  if (stat(hostDir.c_str(), &st) != 0) {
    return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  }
  if (!S_ISDIR(st.st_mode)) return PathNotFound;

  auto& cache = Cache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->listing->hostDir == hostDir && it->dev == st.st_dev && it->ino == st.st_ino &&
        SameTime(it->ctime, st.st_ctim)) {
      listing = it->listing;
      return Ok;
    }
  }

  DIR* dir = opendir(hostDir.c_str());
  if (dir == nullptr) return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  std::vector<std::string> hostNames;
  while (dirent* d = readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    hostNames.emplace_back(name);
  }
  closedir(dir);
  std::sort(hostNames.begin(), hostNames.end());

  auto fresh = std::make_shared<Listing>();
  fresh->hostDir = hostDir;
  fresh->names = AssignDosNames(hostNames);
  listing = fresh;

  cache.erase(std::remove_if(cache.begin(), cache.end(),
                             [&](const CachedListing& c) { return c.listing->hostDir == hostDir; }),
              cache.end());
  if (Nanos(readAt) - Nanos(st.st_ctim) > kTrustMarginNanos) {
    if (cache.size() == kCachedDirectories) cache.erase(cache.begin());
    cache.push_back({st.st_dev, st.st_ino, st.st_ctim, listing});
  }
  return Ok;
}

namespace {

void Index(const Listing& listing) {
  if (!listing.indexed) {
    size_t n = listing.names.size();
    listing.byDos.reserve(n);
    listing.byUpper.reserve(n);
    listing.byHost.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const HostName& name = listing.names[i];
      if (!name.dos.empty()) listing.byDos.emplace(name.dos, i);
      if (!name.upper.empty()) listing.byUpper.emplace(name.upper, i);
      listing.byHost.emplace(name.host, i);
    }
    listing.indexed = true;
  }
}

}  // namespace

long FindHostName(const Listing& listing, const std::string& hostName) {
  Index(listing);
  auto it = listing.byHost.find(hostName);
  return it == listing.byHost.end() ? -1 : long(it->second);
}

long FindComponent(const Listing& listing, const std::string& dosComponent) {
  Index(listing);
  std::string upper = DosUpper(dosComponent);
  if (auto it = listing.byDos.find(upper); it != listing.byDos.end()) return long(it->second);
  auto it = listing.byUpper.find(upper);
  if (it == listing.byUpper.end()) return -1;
  if (auto exact = listing.byHost.find(Cp437ToUtf8(dosComponent)); exact != listing.byHost.end()) {
    return long(exact->second);
  }
  return long(it->second);
}

}  // namespace dos
