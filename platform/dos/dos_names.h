// How host directory entries show to DOS: every entry has an upper-case 8.3 name, either its
// own name or a `~N` alias, derived from the sorted names of the directory so that it is the
// same at every listing. Also the DOS wildcard match on 8.3 names.
#pragma once

#include <string>
#include <vector>

namespace dos {

struct HostName {
  std::string host;   // the host's name (UTF-8)
  std::string dos;    // its upper-case 8.3 name in code page 437: "README.TXT", "LONGFI~1.HTM"
};

// The entries of one host directory ("." and ".." left out), sorted by host name.
// Returns 0, or the DOS error for a directory that cannot be read (3 when missing).
int ListDirectory(const std::string& hostDir, std::vector<HostName>& names);

// The 8.3 names for host names given sorted; `names` is filled in the same order.
std::vector<HostName> AssignDosNames(const std::vector<std::string>& sortedHostNames);

// True when `name` is already a valid upper- or lower-case-only 8.3 name of DOS characters.
bool IsValid83(const std::string& name);

// The DOS wildcard match: pattern and name are each taken as 8 + 3 parts; `*` fills the rest
// of its part with `?`, and `?` matches any character, or nothing at the end of a part.
bool WildcardMatch(const std::string& pattern, const std::string& dosName);

// Host UTF-8 -> code page 437, false when a character has no code page 437 form.
bool Utf8ToCp437(const std::string& utf8, std::string& cp437);
// Code page 437 -> UTF-8 (for names a DOS program creates).
std::string Cp437ToUtf8(const std::string& cp437);

}  // namespace dos
