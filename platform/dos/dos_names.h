// How host names show to DOS: every directory entry has an upper-case 8.3 name in code page
// 437, either its own name or a `~N` alias built the way VFAT builds them. Aliases are derived
// from the sorted names of the directory, so they are the same at every listing. Also the DOS
// wildcard match on 8.3 names.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct HostName {
  std::string host;    // the host's name (UTF-8 bytes as stored)
  std::string dos;     // its upper-case 8.3 name in code page 437: "README.TXT", "LONGFI~1.HTM"
  std::string upper;   // the host name upper-cased in code page 437; empty when it has no such form
};

// The 8.3 names of a directory's entries, given their host names sorted bytewise; the result
// is in the same order. The first of several names equal but for case keeps the plain name.
// An entry that cannot be given any alias (a million of one basis) gets an empty `dos` name.
std::vector<HostName> AssignDosNames(const std::vector<std::string>& sortedHostNames);
// The same, from views of names kept elsewhere (a directory's names read into one buffer).
std::vector<HostName> AssignDosNamesOfViews(const std::vector<std::string_view>& sortedHostNames);

// True when `name` (code page 437, already upper-cased) is a valid 8.3 name of DOS characters.
bool IsValid83(const std::string& name);

// Upper-cases code page 437 text: ASCII letters and the accented letters that have a capital.
std::string DosUpper(const std::string& text);

// The DOS wildcard match: pattern and name are each taken as 8 + 3 parts; `*` fills the rest
// of its part with `?`, and `?` matches any character, or nothing at the end of a part.
// Both are compared upper-cased; "." and ".." are names without extension.
bool WildcardMatch(const std::string& pattern, const std::string& dosName);
// A pattern made ready once for matching many names.
struct DosPattern {
  std::array<char, 11> padded;   // 8 + 3, blanks filled in, `*` spread as `?`
};
DosPattern MakePattern(const std::string& pattern);
bool WildcardMatch(const DosPattern& pattern, const std::string& dosName);

// The one 8.3 name that a pattern without wildcards matches ("readme.txt" -> "README.TXT",
// "LONGFILENAME" -> "LONGFILE"); empty when the pattern has a wildcard.
std::string WildcardFreeName(const std::string& pattern);

// Host UTF-8 -> code page 437; false (and `cp437` partial) when a character has no form there
// or the bytes are not UTF-8.
bool Utf8ToCp437(const std::string& utf8, std::string& cp437);
// Code page 437 -> UTF-8 (the host form of a name a DOS program creates).
std::string Cp437ToUtf8(const std::string& cp437);

}  // namespace dos
