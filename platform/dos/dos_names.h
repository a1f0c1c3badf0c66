// How host names show to DOS: every directory entry has an upper-case 8.3 name in code page
// 437, either its own name or a `~N` alias built the way VFAT builds them. Aliases are derived
// from the sorted names of the directory, so they are the same at every listing. Also the DOS
// wildcard match on 8.3 names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// A directory's names, sorted bytewise by host name, each with its 8.3 name: every name in one
// buffer and a small record per entry, so that a large directory costs a few large blocks in
// place of strings for every entry. Each host name is followed by a NUL byte, so that it can be
// handed to the host as it lies; an 8.3 name that is the host name as it stands takes no bytes
// of its own.
class NameTable {
 public:
  // Where an entry's names lie in the buffer.
  struct Entry {
    uint32_t hostAt = 0, dosAt = 0;
    uint16_t hostSize = 0;
    uint8_t dosSize = 0;
  };

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The host's name (UTF-8 bytes as stored).
  std::string_view Host(size_t i) const { return View(entries_[i].hostAt, entries_[i].hostSize); }
  const char* HostCString(size_t i) const { return bytes_.data() + entries_[i].hostAt; }
  // Its upper-case 8.3 name in code page 437: "README.TXT", "LONGFI~1.HTM"; empty when the
  // entry could be given none (a million of one basis).
  std::string_view Dos(size_t i) const { return View(entries_[i].dosAt, entries_[i].dosSize); }
  // The host name upper-cased in code page 437; empty when it has no such form.
  std::string Upper(size_t i) const;

  // The same names with one more entry, `host` with 8.3 name `dos`, before entry `at`.
  NameTable WithInserted(size_t at, std::string_view host, std::string_view dos) const;

 private:
  friend NameTable AssignDosNames(std::string bytes, std::vector<NameTable::Entry> sorted);
  std::string_view View(uint32_t at, size_t size) const { return {bytes_.data() + at, size}; }
  // Appends `name` to the buffer: where it went.
  uint32_t Append(std::string_view name);

  std::string bytes_;
  std::vector<Entry> entries_;
};

// The 8.3 names of a directory's entries: `sorted` gives, in bytewise order of the names, where
// each host name lies in `bytes` (hostAt, hostSize), each followed there by a NUL byte. The
// table keeps `bytes` and adds the 8.3
// names that differ from their host names to it. The first of several names equal but for case
// keeps the plain name.
NameTable AssignDosNames(std::string bytes, std::vector<NameTable::Entry> sorted);
// The same from names one by one, sorted bytewise.
NameTable AssignDosNames(const std::vector<std::string>& sortedHostNames);

// A host name upper-cased in code page 437; empty when it has no such form.
std::string HostUpper(std::string_view host);

// True when `name` (code page 437, already upper-cased) is a valid 8.3 name of DOS characters.
bool IsValid83(std::string_view name);

// Upper-cases code page 437 text: ASCII letters and the accented letters that have a capital.
std::string DosUpper(const std::string& text);

// The DOS wildcard match: pattern and name are each taken as 8 + 3 parts; `*` fills the rest
// of its part with `?`, and `?` matches any character, or nothing at the end of a part.
// Both are compared upper-cased; "." and ".." are names without extension.
bool WildcardMatch(const std::string& pattern, std::string_view dosName);
// A pattern made ready once for matching many names.
struct DosPattern {
  std::array<char, 11> padded;   // 8 + 3, blanks filled in, `*` spread as `?`
};
DosPattern MakePattern(const std::string& pattern);
bool WildcardMatch(const DosPattern& pattern, std::string_view dosName);

// The one 8.3 name that a pattern without wildcards matches ("readme.txt" -> "README.TXT",
// "LONGFILENAME" -> "LONGFILE"); empty when the pattern has a wildcard.
std::string WildcardFreeName(const std::string& pattern);

// Host UTF-8 -> code page 437; false (and `cp437` partial) when a character has no form there
// or the bytes are not UTF-8.
bool Utf8ToCp437(const std::string& utf8, std::string& cp437);
// Code page 437 -> UTF-8 (the host form of a name a DOS program creates).
std::string Cp437ToUtf8(const std::string& cp437);

}  // namespace dos
