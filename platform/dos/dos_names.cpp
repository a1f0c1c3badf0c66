#include "platform/dos/dos_names.h"

#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <string_view>

namespace dos {

namespace {

constexpr uint8_t UpperCodeOf(uint8_t c) {
  if (c >= 'a' && c <= 'z') return uint8_t(c - 32);
  switch (c) {  // the accented small letters that have a capital in the code page
    case 0x81: return 0x9A;  // u umlaut
    case 0x82: return 0x90;  // e acute
    case 0x84: return 0x8E;  // a umlaut
    case 0x86: return 0x8F;  // a ring
    case 0x87: return 0x80;  // c cedilla
    case 0x91: return 0x92;  // ae
    case 0x94: return 0x99;  // o umlaut
    case 0xA4: return 0xA5;  // n tilde
    default: return c;
  }
}

// A character allowed in a short name (after upper-casing).
constexpr bool ShortNameCharOf(uint8_t c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
    case '-': case '@': case '^': case '_': case '`': case '{': case '}': case '~':
      return true;
    default:
      return false;
  }
}

// Both rules as tables, since every name of a directory goes through them byte by byte; and
// what each byte is to a plain 8.3 name as it stands: a character it may hold once
// upper-cased, its dot, a byte of a character beyond ASCII, or a character it may not hold.
enum class ByteKind : uint8_t { Short, Dot, Wide, Other };

struct CharTables {
  std::array<uint8_t, 256> upper{};
  std::array<bool, 256> shortName{};
  std::array<ByteKind, 256> kind{};
};

constexpr CharTables MakeCharTables() {
  CharTables t;
  for (int c = 0; c < 256; ++c) {
    const auto code = uint8_t(c);
    t.upper[code] = UpperCodeOf(code);
    t.shortName[code] = ShortNameCharOf(code);
    t.kind[code] = c >= 0x80                        ? ByteKind::Wide
                   : c == '.'                       ? ByteKind::Dot
                   : ShortNameCharOf(UpperCodeOf(code)) ? ByteKind::Short
                                                    : ByteKind::Other;
  }
  return t;
}

constexpr CharTables kChars = MakeCharTables();

uint8_t UpperCode(uint8_t c) { return kChars.upper[c]; }
bool ShortNameChar(uint8_t c) { return kChars.shortName[c]; }

// One part of a short name as an alias takes it: invalid characters become "_".
std::string AliasPart(const std::string& text, size_t maxLength) {
  std::string out;
  for (char ch : text) {
    if (out.size() == maxLength) break;
    uint8_t c = uint8_t(ch);
    if (c == ' ' || c == '.') continue;  // spaces and inner dots are dropped
    out += ShortNameChar(c) ? char(c) : '_';
  }
  return out;
}

// Whether a name of `size` characters with its only dot at `dot` (npos: none) has a base of
// 1 to 8 characters and an extension of up to 3.
bool ValidParts(size_t size, size_t dot) {
  const size_t baseLength = dot == std::string_view::npos ? size : dot;
  const size_t extLength = dot == std::string_view::npos ? 0 : size - dot - 1;
  if (baseLength == 0 || baseLength > 8 || extLength > 3) return false;
  return dot == std::string_view::npos || extLength > 0;  // "FOO." is not a stored name
}

// Whether a place of a padded pattern takes the character `c` (a blank past the name's part):
// `?` takes any, every other the same character, compared upper-cased.
bool Fits(char want, char c) { return want == '?' || want == char(UpperCode(uint8_t(c))); }

// Whether one part of a name (`text`) fills the `width` places of a padded pattern's part as
// DOS compares them: cut to the width and padded with blanks.
bool PartMatches(const char* want, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) {
    if (!Fits(want[i], i < text.size() ? text[i] : ' ')) return false;
  }
  return true;
}

// A pattern padded with blanks to 8 + 3, as DOS compares names: `*` fills the rest of its
// part with `?`, and a second dot ends the extension.
std::array<char, 11> PaddedPattern(std::string_view pattern) {
  std::array<char, 11> out;
  out.fill(' ');
  const bool dots = pattern == "." || pattern == "..";
  const size_t dot = dots ? std::string_view::npos : pattern.find('.');
  const size_t baseEnd = dot == std::string::npos ? pattern.size() : dot;
  auto fill = [&](size_t from, size_t to, size_t at, size_t width) {
    for (size_t i = 0; from + i < to && i < width; ++i) {
      const char c = pattern[from + i];
      if (c == '*') {
        for (size_t j = i; j < width; ++j) out[at + j] = '?';
        return;
      }
      if (c == '.' && !dots) return;
      out[at + i] = char(UpperCode(uint8_t(c)));
    }
  };
  fill(0, baseEnd, 0, 8);
  if (dot != std::string::npos) fill(dot + 1, pattern.size(), 8, 3);
  return out;
}

}  // namespace

std::string DosUpper(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = char(UpperCode(uint8_t(c)));
  return out;
}

bool IsValid83(std::string_view name) {
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    const uint8_t c = uint8_t(name[i]);
    if (c == '.' && dot == std::string_view::npos) {
      dot = i;
    } else if (!ShortNameChar(c)) {
      return false;   // also a second dot
    }
  }
  return ValidParts(name.size(), dot);
}

bool Utf8ToCp437(const std::string& utf8, std::string& cp437) {
  cp437.clear();
  cp437.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint8_t c = uint8_t(utf8[i]);
    if (c < 0x80) {
      cp437 += char(c);
      ++i;
      continue;
    }
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || c >= 0xF8 || i + length > utf8.size()) return false;
    char32_t ch = c & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k) {
      uint8_t follow = uint8_t(utf8[i + k]);
      if ((follow & 0xC0) != 0x80) return false;
      ch = (ch << 6) | (follow & 0x3F);
    }
    int code = pc::UnicodeToCp437(ch);
    if (code < 0) return false;
    cp437 += char(code);
    i += length;
  }
  return true;
}

std::string Cp437ToUtf8(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    uint8_t c = uint8_t(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      pc::AppendUtf8(out, pc::Cp437ToUnicode(c));
    }
  }
  return out;
}

namespace {

bool Ascii(std::string_view text) {
  for (char c : text) {
    if (uint8_t(c) >= 0x80) return false;
  }
  return true;
}

// `host` upper-cased in code page 437 into `upper`; false when it has no such form.
bool UpperInto(std::string_view host, std::string& upper) {
  if (Ascii(host)) {   // the same in code page 437: upper-cased in place of a conversion
    upper.resize(host.size());
    for (size_t k = 0; k < host.size(); ++k) upper[k] = char(UpperCode(uint8_t(host[k])));
    return true;
  }
  if (!Utf8ToCp437(std::string(host), upper)) return false;
  for (char& c : upper) c = char(UpperCode(uint8_t(c)));
  return true;
}

// `host` upper-cased in code page 437 into `upper`, where that is a valid 8.3 name as it
// stands; false otherwise. `same`: the name is that already. A name of ASCII characters, as
// most are, is taken in one pass.
bool PlainShortName(std::string_view host, std::string& upper, bool& same) {
  constexpr size_t kLongest = 12;   // "FILENAME.EXT"
  const size_t length = std::min(host.size(), kLongest);
  upper.resize(length);
  char* out = upper.data();
  size_t dot = std::string_view::npos;
  uint8_t changed = 0;
  for (size_t k = 0; k < length; ++k) {
    const auto c = uint8_t(host[k]);
    const ByteKind kind = kChars.kind[c];
    if (kind != ByteKind::Short) {
      if (kind == ByteKind::Wide) {
        same = false;   // code page 437 takes fewer bytes than UTF-8
        return UpperInto(host, upper) && IsValid83(upper);
      }
      if (kind == ByteKind::Other || dot != std::string_view::npos) return false;
      dot = k;
    }
    out[k] = char(kChars.upper[c]);
    changed |= uint8_t(out[k] ^ c);
  }
  same = changed == 0;
  // Past twelve characters of ASCII, no 8.3 name.
  return host.size() <= kLongest && ValidParts(length, dot);
}

// The 8.3 names given so far in a directory, as entry numbers into its names, in one table
// of open addressing (a directory of many thousand entries would otherwise cost a node each).
// Up to 16 million entries, a slot also holds eight bits of its name's hash, so that a probe
// rarely needs to look at another entry's name. Names are looked up with their hash, worked
// out once.
class TakenNames {
 public:
  TakenNames(const NameTable& names, size_t count)
      : names_(names), tagged_(count < kIndexMask) {
    size_t slots = 16;
    while (slots < count * 2) slots *= 2;   // each entry is put in once at most
    slots_.assign(slots, 0);
  }
  // A hash for names of a few bytes: eight bytes at a time, each step mixed so that both the
  // low bits (the slot) and the high bits (the tag) depend on every byte.
  static size_t Hash(std::string_view name) {
    auto mix = [](uint64_t x) {
      x *= 0xBF58476D1CE4E5B9ull;
      x ^= x >> 31;
      x *= 0x94D049BB133111EBull;
      return x ^ (x >> 29);
    };
    uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
    size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
      uint64_t word;
      std::memcpy(&word, name.data() + at, 8);
      h = mix(h ^ word);
    }
    // The last bytes, fewer than eight: two words of four that may overlap, or each byte.
    const char* last = name.data() + at;
    const size_t left = name.size() - at;
    uint64_t tail = 0;
    if (left >= 4) {
      uint32_t low, high;
      std::memcpy(&low, last, 4);
      std::memcpy(&high, last + left - 4, 4);
      tail = uint64_t(high) << 32 | low;
    } else {
      for (size_t k = 0; k < left; ++k) tail |= uint64_t(uint8_t(last[k])) << (8 * k);
    }
    return size_t(mix(h ^ tail));
  }
  // Brings the slot a name of hash `hash` starts at nearer, ahead of its look-up.
  void Prefetch(size_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }
  // Entry `i` under its 8.3 name `name` (of hash `hash`), unless an entry has that name
  // already: false then.
  bool Add(size_t i, std::string_view name, size_t hash) {
    const uint32_t tag = Tag(hash), entryMask = tagged_ ? kIndexMask : ~0u;
    for (size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const uint32_t slot = slots_[at];
      if (slot == 0) {
        slots_[at] = uint32_t(i + 1) | tag;
        return true;
      }
      if ((slot & ~entryMask) == tag && names_.Dos((slot & entryMask) - 1) == name) return false;
    }
  }

 private:
  static constexpr uint32_t kIndexMask = 0xFFFFFF;
  uint32_t Tag(size_t hash) const { return tagged_ ? uint32_t(hash >> 56) << 24 : 0; }
  const NameTable& names_;
  const bool tagged_;
  std::vector<uint32_t> slots_;
};

}  // namespace

std::string HostUpper(std::string_view host) {
  std::string upper;
  if (!UpperInto(host, upper)) upper.clear();
  return upper;
}

std::string NameTable::Upper(size_t i) const { return HostUpper(Host(i)); }

uint32_t NameTable::Append(std::string_view name) {
  const auto at = uint32_t(bytes_.size());
  bytes_.append(name);
  return at;
}

NameTable NameTable::WithInserted(size_t at, std::string_view host, std::string_view dos) const {
  NameTable t;
  t.bytes_.reserve(bytes_.size() + host.size() + 1 + dos.size());
  t.bytes_ = bytes_;
  t.entries_.reserve(entries_.size() + 1);
  t.entries_.assign(entries_.begin(), entries_.begin() + long(at));
  Entry e;
  e.hostAt = t.Append(host);
  t.bytes_ += '\0';
  e.hostSize = uint16_t(host.size());
  e.dosAt = dos == host ? e.hostAt : t.Append(dos);
  e.dosSize = uint8_t(dos.size());
  t.entries_.push_back(e);
  t.entries_.insert(t.entries_.end(), entries_.begin() + long(at), entries_.end());
  return t;
}

NameTable AssignDosNames(std::string bytes, std::vector<NameTable::Entry> sorted) {
  NameTable table;
  table.bytes_ = std::move(bytes);
  table.entries_ = std::move(sorted);
  const size_t count = table.size();
  // First the names that are valid 8.3 names as they stand, upper-cased.
  std::string upper;
  bool anyUpperCased = false;
  for (size_t i = 0; i < count; ++i) {
    bool same = false;
    if (!PlainShortName(table.Host(i), upper, same)) continue;   // no name yet
    NameTable::Entry& e = table.entries_[i];
    e.dosAt = same ? e.hostAt : table.Append(upper);
    e.dosSize = uint8_t(upper.size());
    anyUpperCased = anyUpperCased || !same;
  }
  // The 8.3 names given so far, needed where two of those names can be the same (only when one
  // of them was upper-cased) and where aliases must keep clear of them. Of several plain names
  // equal but for case, the first keeps its name and the others get aliases (the bytes of
  // their upper-cased names stay unused). Each name's hash is worked out a few entries ahead,
  // so that its slot of the table is on its way while others are looked up.
  std::optional<TakenNames> taken;
  auto takePlainNames = [&] {
    taken.emplace(table, count);
    constexpr size_t kAhead = 8;
    std::array<size_t, kAhead> hashes{};
    auto prepare = [&](size_t i) {
      if (table.entries_[i].dosSize == 0) return;
      hashes[i % kAhead] = TakenNames::Hash(table.Dos(i));
      taken->Prefetch(hashes[i % kAhead]);
    };
    for (size_t i = 0; i < std::min(count, kAhead); ++i) prepare(i);
    for (size_t i = 0; i < count; ++i) {
      NameTable::Entry& e = table.entries_[i];
      if (e.dosSize != 0 && !taken->Add(i, table.Dos(i), hashes[i % kAhead])) e.dosSize = 0;
      if (i + kAhead < count) prepare(i + kAhead);
    }
  };
  if (anyUpperCased) takePlainNames();
  std::vector<uint32_t> needAlias;
  for (size_t i = 0; i < count; ++i) {
    if (table.entries_[i].dosSize == 0) needAlias.push_back(uint32_t(i));
  }
  if (needAlias.empty()) return table;
  if (!taken) takePlainNames();

  // Then the aliases, in sorted order: basis of up to 6 characters, "~N", extension of up to 3.
  // One counter per basis keeps this linear however many names share it.
  std::unordered_map<std::string, unsigned> nextNumber;
  for (uint32_t i : needAlias) {
    const std::string host(table.Host(i));
    std::string cp437;
    if (!Utf8ToCp437(host, cp437)) {
      // Characters without a code page 437 form become "_", as VFAT does with them.
      cp437.clear();
      for (size_t k = 0; k < host.size(); ++k) {
        uint8_t c = uint8_t(host[k]);
        if (c < 0x80) {
          cp437 += char(c);
        } else if ((c & 0xC0) != 0x80) {
          cp437 += '_';
        }
      }
    }
    std::string upperName = DosUpper(cp437);
    size_t start = upperName.find_first_not_of(". ");
    upperName = start == std::string::npos ? std::string() : upperName.substr(start);
    size_t dot = upperName.rfind('.');
    std::string base = AliasPart(upperName.substr(0, dot), 6);
    std::string ext = dot == std::string::npos ? std::string() : AliasPart(upperName.substr(dot + 1), 3);
    if (base.empty()) base = "_";
    std::string suffix = ext.empty() ? std::string() : "." + ext;
    unsigned& number = nextNumber[base + suffix];
    if (number == 0) number = 1;
    for (; number <= 999999; ++number) {
      std::string tail = "~" + std::to_string(number);
      std::string candidate = base.substr(0, 8 - tail.size()) + tail + suffix;
      const size_t hash = TakenNames::Hash(candidate);
      if (taken->Add(i, candidate, hash)) {
        NameTable::Entry& e = table.entries_[i];
        e.dosAt = table.Append(candidate);
        e.dosSize = uint8_t(candidate.size());
        ++number;
        break;
      }
    }
  }
  return table;
}

NameTable AssignDosNames(const std::vector<std::string>& sortedHostNames) {
  std::string bytes;
  size_t total = 0;
  for (const std::string& name : sortedHostNames) total += name.size();
  bytes.reserve(2 * total + sortedHostNames.size());
  std::vector<NameTable::Entry> sorted(sortedHostNames.size());
  for (size_t i = 0; i < sortedHostNames.size(); ++i) {
    sorted[i].hostAt = uint32_t(bytes.size());
    sorted[i].hostSize = uint16_t(sortedHostNames[i].size());
    bytes += sortedHostNames[i];
    bytes += '\0';
  }
  return AssignDosNames(std::move(bytes), std::move(sorted));
}

std::string WildcardFreeName(const std::string& pattern) {
  if (pattern.find_first_of("*?") != std::string::npos) return {};
  if (pattern == "." || pattern == "..") return pattern;
  std::array<char, 11> p = PaddedPattern(pattern);
  auto part = [&](size_t at, size_t width) {
    std::string text(p.data() + at, width);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  std::string base = part(0, 8), ext = part(8, 3);
  return ext.empty() ? base : base + "." + ext;
}

DosPattern MakePattern(const std::string& pattern) { return {PaddedPattern(pattern)}; }

bool WildcardMatch(const DosPattern& pattern, std::string_view dosName) {
  const char* want = pattern.padded.data();
  // The directory's own entries are names without extension.
  const bool dots = dosName == "." || dosName == "..";
  // The base is compared as its end is looked for, so that most names that do not match are
  // told at their first characters.
  size_t end = 0;
  for (; end < dosName.size() && (dots || dosName[end] != '.'); ++end) {
    if (end < 8 && !Fits(want[end], dosName[end])) return false;
  }
  if (end < 8 && !PartMatches(want + end, 8 - end, {})) return false;
  const std::string_view ext = end < dosName.size() ? dosName.substr(end + 1) : std::string_view();
  return PartMatches(want + 8, 3, ext);
}

bool WildcardMatch(const std::string& pattern, std::string_view dosName) {
  return WildcardMatch(MakePattern(pattern), dosName);
}

}  // namespace dos
