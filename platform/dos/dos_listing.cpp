#include "platform/dos/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

#include "platform/dos/dos_error.h"
#include "platform/machine.h"

namespace dos {

namespace {

// A listing may be reused while the directory's inode and change time are unchanged. Every
// entry added, removed or renamed sets the change time to the (coarse) clock, so once the
// change time lies well before the moment the listing was read, any later change must show
// as a different change time. A directory changed within the margin is always read afresh.
constexpr long long kTrustMarginMicros = 2'000'000LL;
constexpr size_t kCachedDirectories = 4;

struct CachedListing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec ctime{};
  std::shared_ptr<const Listing> listing;
};

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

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

}  // namespace

// The listings kept for reuse; one set for each machine, so every program run starts afresh.
struct ListingCache {
  std::vector<CachedListing> kept;
  uint64_t reads = 0;   // directories read from the host
};

namespace {

constexpr size_t kEntriesPerThread = 2048;
constexpr unsigned kMostThreads = 8;

int StatDirectory(const std::string& hostDir, struct stat& st) {
  if (stat(hostDir.c_str(), &st) != 0) {
    return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  }
  return S_ISDIR(st.st_mode) ? Ok : PathNotFound;
}

int ReadNames(const std::string& hostDir, std::vector<std::string>& hostNames) {
  DIR* dir = opendir(hostDir.c_str());
  if (dir == nullptr) return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  while (dirent* d = readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    hostNames.emplace_back(name);
  }
  closedir(dir);
  return Ok;
}

// The order of the names, sorted bytewise, as indexes (cheaper to move than the strings).
std::vector<uint32_t> SortedOrder(const std::vector<std::string>& hostNames) {
  std::vector<uint32_t> order(hostNames.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return hostNames[a] < hostNames[b]; });
  return order;
}

std::shared_ptr<Listing> Build(const std::string& hostDir, const std::vector<std::string>& hostNames,
                               const std::vector<uint32_t>& order) {
  std::vector<std::string> sorted;
  sorted.reserve(order.size());
  for (uint32_t i : order) sorted.push_back(hostNames[i]);
  auto listing = std::make_shared<Listing>();
  listing->hostDir = hostDir;
  listing->names = AssignDosNames(sorted);
  return listing;
}

}  // namespace

namespace {

int ReadListingInto(ListingCache* cache, const std::string& hostDir,
                    std::shared_ptr<const Listing>& listing) {
  struct stat st{};
  if (int err = StatDirectory(hostDir, st)) return err;
  if (cache == nullptr) {
    std::vector<std::string> hostNames;
    if (int err = ReadNames(hostDir, hostNames)) return err;
    listing = Build(hostDir, hostNames, SortedOrder(hostNames));
    return Ok;
  }
  long long readAt = MachineWallMicros();

  auto& kept = cache->kept;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->listing->hostDir == hostDir && it->dev == st.st_dev && it->ino == st.st_ino &&
        SameTime(it->ctime, st.st_ctim)) {
      listing = it->listing;
      return Ok;
    }
  }

  std::vector<std::string> hostNames;
  if (int err = ReadNames(hostDir, hostNames)) return err;
  ++cache->reads;
  listing = Build(hostDir, hostNames, SortedOrder(hostNames));

  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [&](const CachedListing& c) { return c.listing->hostDir == hostDir; }),
             kept.end());
  if (readAt - WallMicros(st.st_ctim) > kTrustMarginMicros) {
    if (kept.size() == kCachedDirectories) kept.erase(kept.begin());
    kept.push_back({st.st_dev, st.st_ino, st.st_ctim, listing});
  }
  return Ok;
}

}  // namespace

int ReadListing(const std::string& hostDir, std::shared_ptr<const Listing>& listing) {
  return ReadListingInto(&pc::TheMachine().State<ListingCache>(), hostDir, listing);
}

int ReadListingUncached(const std::string& hostDir, std::shared_ptr<const Listing>& listing) {
  return ReadListingInto(nullptr, hostDir, listing);
}

uint64_t ListingsRead() { return pc::TheMachine().State<ListingCache>().reads; }

int ReadListingWithStatus(const std::string& hostDir, StatusFn statusOf,
                          std::shared_ptr<const Listing>& listing) {
  struct stat st{};
  if (int err = StatDirectory(hostDir, st)) return err;
  ++pc::TheMachine().State<ListingCache>().reads;
  int dirFd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  std::vector<std::string> hostNames;
  if (int err = ReadNames(hostDir, hostNames)) {
    close(dirFd);
    return err;
  }

  // The look-ups run on the names as read while this thread sorts them and builds the 8.3
  // names; the workers only read the names, and each writes its own slice of statuses.
  // A short listing is looked up here, without threads.
  std::vector<EntryStatus> status(hostNames.size());
  size_t threads = std::min<size_t>({hostNames.size() / kEntriesPerThread,
                                     std::max(1u, std::thread::hardware_concurrency()),
                                     kMostThreads});
  if (threads == 0) {
    bool xattrs = true;
    for (size_t i = 0; i < hostNames.size(); ++i) statusOf(hostDir, dirFd, hostNames[i], status[i], xattrs);
  }
  size_t slice = threads == 0 ? 0 : (hostNames.size() + threads - 1) / threads;
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) {
    size_t first = std::min(hostNames.size(), t * slice);
    size_t last = std::min(hostNames.size(), (t + 1) * slice);
    workers.emplace_back([&, first, last] {
      bool xattrs = true;
      for (size_t i = first; i < last; ++i) statusOf(hostDir, dirFd, hostNames[i], status[i], xattrs);
    });
  }
  std::vector<uint32_t> order = SortedOrder(hostNames);
  std::shared_ptr<Listing> fresh = Build(hostDir, hostNames, order);
  for (auto& w : workers) w.join();
  close(dirFd);

  fresh->status.resize(order.size());
  for (size_t i = 0; i < order.size(); ++i) fresh->status[i] = status[order[i]];
  listing = fresh;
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

long FindDosName(const Listing& listing, const std::string& dosName) {
  Index(listing);
  auto it = listing.byDos.find(dosName);
  return it == listing.byDos.end() ? -1 : long(it->second);
}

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
