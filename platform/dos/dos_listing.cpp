#include "platform/dos/dos_listing.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/dos/dos_error.h"

namespace dos {

namespace {

// The first eight bytes of a name as a number that orders as the bytes do.
uint64_t Prefix(std::string_view name) {
  if (std::endian::native == std::endian::little && name.size() >= 8) {
    uint64_t bytes;
    std::memcpy(&bytes, name.data(), 8);
    return __builtin_bswap64(bytes);
  }
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) key = key << 8 | (i < name.size() ? uint8_t(name[i]) : 0);
  return key;
}

}  // namespace

int ReadNames(const std::string& hostDir, off_t directoryBytes, DirectoryNames& names) {
  names.bytes.clear();
  names.entries.clear();
  if (directoryBytes > 0) {
    // Pages of the reservation left unfilled are never touched.
    names.bytes.reserve(size_t(std::min<off_t>(directoryBytes, off_t(1) << 26)));
    names.entries.reserve(size_t(std::min<off_t>(directoryBytes / 16 + 16, 1 << 20)));
  }
  DIR* dir = opendir(hostDir.c_str());
  if (dir == nullptr) return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  while (dirent* d = readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    const size_t size = strlen(name);
    names.entries.push_back(
        {Prefix({name, size}), uint32_t(names.bytes.size()), uint16_t(size), d->d_type});
    names.bytes.append(name, size + 1);   // with its NUL, to be handed to the host as it lies
  }
  closedir(dir);
  return Ok;
}

namespace {

// Sorts by prefix: by bytes from the last to the first, skipping the bytes every prefix
// shares, which in a large directory is most of them.
void SortByPrefix(std::vector<DirectoryNames::Entry>& order) {
  if (order.size() < 256) {
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.prefix < b.prefix; });
    return;
  }
  std::vector<std::array<uint32_t, 256>> counts(8);
  for (auto& c : counts) c.fill(0);
  for (const auto& o : order) {
    for (size_t b = 0; b < 8; ++b) ++counts[b][(o.prefix >> (8 * b)) & 0xFF];
  }
  std::vector<DirectoryNames::Entry> other(order.size());
  for (size_t b = 0; b < 8; ++b) {
    std::array<uint32_t, 256>& c = counts[b];
    const uint32_t first = uint32_t((order.front().prefix >> (8 * b)) & 0xFF);
    if (c[first] == order.size()) continue;   // the same byte everywhere
    uint32_t at = 0;
    for (uint32_t& n : c) {
      const uint32_t here = n;
      n = at;
      at += here;
    }
    for (const auto& o : order) other[c[(o.prefix >> (8 * b)) & 0xFF]++] = o;
    order.swap(other);
  }
}

}  // namespace

std::shared_ptr<Listing> BuildListing(const std::string& hostDir, DirectoryNames&& names) {
  // Sorted bytewise: by the leading bytes as one number, then, among equal leading bytes, by
  // the whole name.
  std::vector<DirectoryNames::Entry>& order = names.entries;
  const size_t count = order.size();
  SortByPrefix(order);
  auto name = [&names](const DirectoryNames::Entry& e) {
    return std::string_view(names.bytes.data() + e.at, e.size);
  };
  for (size_t from = 0; from < count;) {
    size_t to = from + 1;
    while (to < count && order[to].prefix == order[from].prefix) ++to;
    if (to - from > 1) {
      std::sort(order.begin() + long(from), order.begin() + long(to),
                [&](const auto& a, const auto& b) { return name(a) < name(b); });
    }
    from = to;
  }
  std::vector<NameTable::Entry> sorted(count);
  auto listing = std::make_shared<Listing>();
  listing->types.resize(count);
  for (size_t i = 0; i < count; ++i) {
    sorted[i].hostAt = order[i].at;
    sorted[i].hostSize = order[i].size;
    listing->types[i] = order[i].type;
  }
  std::vector<DirectoryNames::Entry>().swap(order);
  // The names laid out again in sorted order, so that going through the listing goes through
  // its buffer from one end to the other; room is left for the 8.3 names that differ.
  std::string bytes;
  bytes.reserve(2 * names.bytes.size());
  for (NameTable::Entry& e : sorted) {
    const uint32_t at = uint32_t(bytes.size());
    bytes.append(names.bytes, e.hostAt, size_t(e.hostSize) + 1);
    e.hostAt = at;
  }
  std::string().swap(names.bytes);
  listing->hostDir = hostDir;
  listing->names = AssignDosNames(std::move(bytes), std::move(sorted));
  return listing;
}

std::shared_ptr<Listing> WithEntryAdded(const Listing& old, const std::string& name,
                                        bool isDirectory) {
  std::string cp437;
  if (!Utf8ToCp437(name, cp437)) return nullptr;
  std::string upper = DosUpper(cp437);
  if (!IsValid83(upper) || upper.find('~') != std::string::npos) return nullptr;
  if (FindDosName(old, upper) >= 0 || FindUpperName(old, upper) >= 0) return nullptr;
  if (FindHostName(old, name) >= 0) return nullptr;
  auto fresh = std::make_shared<Listing>();
  fresh->hostDir = old.hostDir;
  size_t at = 0;
  for (size_t count = old.names.size(); count > 0;) {   // the first entry not before `name`
    const size_t half = count / 2;
    if (old.names.Host(at + half) < name) {
      at += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  fresh->names = old.names.WithInserted(at, name, upper);
  fresh->types.reserve(old.types.size() + 1);
  fresh->types.assign(old.types.begin(), old.types.begin() + long(at));
  fresh->types.push_back(isDirectory ? DT_DIR : DT_UNKNOWN);
  fresh->types.insert(fresh->types.end(), old.types.begin() + long(at), old.types.end());
  fresh->readGeneration = old.readGeneration;
  fresh->checkedGeneration = old.checkedGeneration;
  return fresh;
}

namespace {

// The keys the tables are made of: the 8.3 name, the upper-cased host name, the host name.
struct DosKey {
  std::string_view operator()(const NameTable& names, size_t i) const { return names.Dos(i); }
};
struct UpperKey {
  std::string operator()(const NameTable& names, size_t i) const { return names.Upper(i); }
};
struct HostKey {
  std::string_view operator()(const NameTable& names, size_t i) const { return names.Host(i); }
};

// The table of `key` over the listing's names, made on first use: a slot per power of two at
// least twice the names; an empty key is not entered, and of equal keys the first stays.
template <typename Key>
const std::vector<uint64_t>& Table(const Listing& listing, std::vector<uint64_t>& table, Key key) {
  if (!table.empty()) return table;
  const NameTable& names = listing.names;
  size_t slots = 16;
  while (slots < names.size() * 2) slots *= 2;
  table.assign(slots, 0);
  const size_t mask = slots - 1;
  for (size_t i = 0; i < names.size(); ++i) {
    const auto k = key(names, i);
    if (k.empty()) continue;
    const size_t hash = std::hash<std::string_view>()(k);
    const uint64_t tag = uint64_t(hash >> 32) << 32;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const uint64_t slot = table[at];
      if (slot == 0) {
        table[at] = tag | uint64_t(i + 1);
        break;
      }
      if ((slot & ~0xFFFFFFFFull) == tag && key(names, (slot & 0xFFFFFFFFu) - 1) == k) break;
    }
  }
  return table;
}

template <typename Key>
long Find(const Listing& listing, std::vector<uint64_t>& storage, Key key, std::string_view wanted) {
  const std::vector<uint64_t>& table = Table(listing, storage, key);
  const size_t mask = table.size() - 1;
  const size_t hash = std::hash<std::string_view>()(wanted);
  const uint64_t tag = uint64_t(hash >> 32) << 32;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint64_t slot = table[at];
    if (slot == 0) return -1;
    const size_t entry = (slot & 0xFFFFFFFFu) - 1;
    if ((slot & ~0xFFFFFFFFull) == tag && key(listing.names, entry) == wanted) return long(entry);
  }
}

}  // namespace

long FindDosName(const Listing& listing, std::string_view dosName) {
  return Find(listing, listing.byDos, DosKey(), dosName);
}

long FindHostName(const Listing& listing, std::string_view hostName) {
  return Find(listing, listing.byHost, HostKey(), hostName);
}

long FindUpperName(const Listing& listing, std::string_view upper) {
  return Find(listing, listing.byUpper, UpperKey(), upper);
}

long FindComponent(const Listing& listing, const std::string& dosComponent) {
  std::string upper = DosUpper(dosComponent);
  if (long found = Find(listing, listing.byDos, DosKey(), upper); found >= 0) return found;
  long first = Find(listing, listing.byUpper, UpperKey(), upper);
  if (first < 0) return -1;
  if (long exact = Find(listing, listing.byHost, HostKey(), Cp437ToUtf8(dosComponent)); exact >= 0) {
    return exact;
  }
  return first;
}

}  // namespace dos
