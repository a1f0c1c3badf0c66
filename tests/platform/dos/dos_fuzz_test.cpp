// Hostile DOS paths, wildcard patterns and search patterns, from fixed seeds, against a small
// tree of files: what comes back must keep to the rules of DOS names and of drive C:.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_find.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "temp_dir.h"

namespace {

using dos_test::TempDirTest;

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  return text;
}

// Printable form of hostile bytes for failure messages.
std::string Shown(const std::string& text) {
  std::string out;
  for (char ch : text) {
    uint8_t c = uint8_t(ch);
    if (c >= 32 && c < 127) {
      out += ch;
    } else {
      const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

class DosFuzz : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    MakeDir("Work");
    MakeDir("Work/Sub");
    MakeDir("My Documents");
    Write("Work/Sub/Notes.txt", "n");
    Write("Work/Sub/deep name with many parts.tar.gz", "d");
    Write("Work/longfilename.text", "l");
    Write("Work/Foo.txt", "upper");
    Write("Work/foo.txt", "lower");
    Write("Work/Long Twin.text", "t1");
    Write("Work/long twin.text", "t2");
    Write("My Documents/a.b.c", "abc");
    Write("README", "r");
    Write(".hidden", "h");
    Write("caf\xC3\xA9.def", "e");   // e-acute: a name with a code page 437 letter
    Write("locked.txt", "ro");
    ASSERT_EQ(chmod(Host("locked.txt").c_str(), 0444), 0);
    root = dos::HostPathToDos(dir);
  }

  // Every entry of the tree, as host paths.
  std::vector<std::string> TreeEntries() const {
    std::vector<std::string> entries{dir};
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      entries.push_back(e.path().string());
    }
    return entries;
  }

  // One piece of a hostile path: separators, dots, drives, names of the tree in any case,
  // their aliases, wildcards, random bytes (NUL included) and very long components.
  std::string Piece(std::mt19937& rng) {
    static const char* const kPieces[] = {
        "\\", "/", "\\\\", ".", "..", "...", ":", "C:", "c:", "D:", "a:", "Z:", "*", "?", "*.*",
        "work", "WORK", "Work", "sub", "SUB", "notes.txt", "NOTES.TXT", "Notes.Txt",
        "LONGFI~1.TEX", "longfi~1.tex", "longfilename.text", "LongFileName.TEXT", "foo.txt",
        "FOO.TXT", "FOO~1.TXT", "LONGTW~1.TEX", "LONGTW~2.TEX", "long twin.text",
        "MYDOCU~1", "my documents", "A~1.C", "a.b.c", "README", "readme.", "HIDDEN~1", ".hidden",
        "caf\x82.def", "CAF\x90.DEF", "café.def", "DEEPNA~1.GZ", "locked.txt", "tmp", "nothere",
        " ", "work ", "C:\\", "C:..",
    };
    std::uniform_int_distribution<int> kind(0, 9);
    switch (kind(rng)) {
      case 0: {  // random bytes, NUL and the upper half included
        std::string bytes(std::uniform_int_distribution<size_t>(1, 12)(rng), '\0');
        for (char& c : bytes) c = char(std::uniform_int_distribution<int>(0, 255)(rng));
        return bytes;
      }
      case 1:  // a very long component
        return std::string(std::uniform_int_distribution<size_t>(9, 320)(rng),
                           "aZ.~"[std::uniform_int_distribution<int>(0, 3)(rng)]);
      case 2:
        return root;
      default:
        return kPieces[std::uniform_int_distribution<size_t>(0, std::size(kPieces) - 1)(rng)];
    }
  }
  std::string RandomPath(std::mt19937& rng, size_t maxPieces) {
    std::string path;
    size_t pieces = std::uniform_int_distribution<size_t>(0, maxPieces)(rng);
    for (size_t i = 0; i < pieces; ++i) {
      path += Piece(rng);
      if (std::uniform_int_distribution<int>(0, 2)(rng) != 0) path += '\\';
    }
    return path;
  }

  std::string root;
};

// An absolute host path with no empty, "." or ".." part and no NUL byte: it names one place
// below "/" and cannot be read as another by the host.
void ExpectCleanHostPath(const std::string& host, const std::string& from) {
  ASSERT_FALSE(host.empty()) << Shown(from);
  EXPECT_EQ(host[0], '/') << Shown(from);
  EXPECT_EQ(host.find('\0'), std::string::npos) << Shown(from);
  if (host == "/") return;
  size_t start = 1;
  for (;;) {
    size_t slash = host.find('/', start);
    std::string part = host.substr(start, slash == std::string::npos ? slash : slash - start);
    EXPECT_TRUE(!part.empty() && part != "." && part != "..") << Shown(host) << " from " << Shown(from);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
}

bool IsDirectory(const std::string& host) {
  struct stat st{};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(DosFuzz, HostileDosPathsResolveInsideDriveCOrFail) {
  std::mt19937 rng(1987);
  for (int round = 0; round < 4000; ++round) {
    const std::string path = RandomPath(rng, 10);
    for (bool forCreate : {false, true}) {
      std::string host = "unchanged";
      int err = dos::ResolvePath(path, host, forCreate);
      ASSERT_TRUE(err == dos::Ok || err == dos::FileNotFound || err == dos::PathNotFound)
          << err << " for " << Shown(path);
      if (err != dos::Ok) {
        EXPECT_EQ(host, "") << Shown(path);
        // With forCreate only a missing directory or a name DOS cannot create fails.
        EXPECT_FALSE(forCreate && err == dos::FileNotFound) << Shown(path);
        continue;
      }
      ExpectCleanHostPath(host, path);
      std::string parent = host.substr(0, std::max<size_t>(host.rfind('/'), 1));
      EXPECT_TRUE(IsDirectory(parent)) << Shown(host) << " from " << Shown(path);
      struct stat st{};
      bool exists = lstat(host.c_str(), &st) == 0;
      EXPECT_TRUE(exists || forCreate) << Shown(host) << " from " << Shown(path);
      if (!exists) continue;
      // An entry that is there resolves the same from its own DOS form.
      std::string again;
      EXPECT_EQ(dos::ResolvePath(dos::HostPathToDos(host), again), dos::Ok) << Shown(host);
      EXPECT_EQ(again, host) << Shown(path);
    }
    // Case never decides whether something is there.
    std::string host, upperHost;
    EXPECT_EQ(dos::ResolvePath(path, host), dos::ResolvePath(dos::DosUpper(path), upperHost))
        << Shown(path);
  }
}

TEST_F(DosFuzz, DotDotNeverClimbsAboveTheRoot) {
  std::mt19937 rng(64);
  for (int round = 0; round < 500; ++round) {
    std::string path = std::uniform_int_distribution<int>(0, 1)(rng) ? "C:\\" : "\\";
    int depth = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < depth; ++i) path += std::uniform_int_distribution<int>(0, 3)(rng) ? "..\\" : ".\\";
    std::string host;
    ASSERT_EQ(dos::ResolvePath(path, host), dos::Ok) << path;
    EXPECT_EQ(host, "/") << path;
    // From the root the test directory is reached by its DOS form, however far ".." went.
    ASSERT_EQ(dos::ResolvePath(path + root.substr(3) + "\\WORK", host), dos::Ok) << path;
    EXPECT_EQ(host, Host("Work"));
  }
}

TEST_F(DosFuzz, EveryEntryOfTheTreeRoundTripsThroughItsDosForm) {
  for (const std::string& entry : TreeEntries()) {
    std::string dosForm = dos::HostPathToDos(entry);
    for (const std::string& given : {dosForm, AsciiLower(dosForm)}) {
      std::string host;
      EXPECT_EQ(dos::ResolvePath(given, host), dos::Ok) << Shown(given);
      EXPECT_EQ(host, entry) << Shown(given);
    }
  }
}

// Valid 8.3 names of DOS characters, upper case, upper half included.
std::string RandomShortName(std::mt19937& rng) {
  static const std::string kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~\x80\x90\x9A\xE1";
  auto part = [&](size_t minLength, size_t maxLength) {
    std::string text(std::uniform_int_distribution<size_t>(minLength, maxLength)(rng), ' ');
    for (char& c : text) c = kChars[std::uniform_int_distribution<size_t>(0, kChars.size() - 1)(rng)];
    return text;
  };
  std::string name = part(1, 8);
  size_t ext = std::uniform_int_distribution<size_t>(0, 3)(rng);
  if (ext > 0) name += "." + part(ext, ext);
  return name;
}

std::string RandomCase(std::string text, std::mt19937& rng) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z' && std::uniform_int_distribution<int>(0, 1)(rng)) c = char(c + 32);
  }
  return text;
}

TEST_F(DosFuzz, WildcardMatchOnRandomNames) {
  std::mt19937 rng(437);
  for (int round = 0; round < 20000; ++round) {
    const std::string name = RandomShortName(rng);
    ASSERT_TRUE(dos::IsValid83(name)) << Shown(name);
    SCOPED_TRACE(Shown(name));
    EXPECT_TRUE(dos::WildcardMatch("*.*", name));
    EXPECT_TRUE(dos::WildcardMatch("????????.???", name));
    EXPECT_TRUE(dos::WildcardMatch(name, name));
    EXPECT_TRUE(dos::WildcardMatch(RandomCase(name, rng), RandomCase(name, rng)));

    // Some characters turned into "?" and the rest of a part into "*" still match...
    std::string pattern = name;
    for (char& c : pattern) {
      if (c != '.' && std::uniform_int_distribution<int>(0, 3)(rng) == 0) c = '?';
    }
    size_t dot = pattern.find('.');
    if (std::uniform_int_distribution<int>(0, 1)(rng)) {
      size_t cut = std::uniform_int_distribution<size_t>(0, dot == std::string::npos ? pattern.size() : dot)(rng);
      pattern = pattern.substr(0, cut) + "*" + (dot == std::string::npos ? "" : pattern.substr(dot));
    }
    EXPECT_TRUE(dos::WildcardMatch(pattern, name)) << Shown(pattern);

    // ...but one character changed where the pattern has no wildcard does not.
    std::string other = name;
    size_t at = std::uniform_int_distribution<size_t>(0, other.size() - 1)(rng);
    if (other[at] == '.') continue;
    other[at] = other[at] == 'Q' ? 'X' : 'Q';
    EXPECT_FALSE(dos::WildcardMatch(name, other)) << Shown(other);
    EXPECT_FALSE(dos::WildcardMatch(other, name)) << Shown(other);
    // A base one character shorter is another name, as pattern and as name.
    size_t baseLength = name.find('.') == std::string::npos ? name.size() : name.find('.');
    if (baseLength < 2) continue;
    std::string shorter = name;
    shorter.erase(baseLength - 1, 1);
    EXPECT_FALSE(dos::WildcardMatch(name, shorter)) << Shown(shorter);
    EXPECT_FALSE(dos::WildcardMatch(shorter, name)) << Shown(shorter);
  }
}

TEST_F(DosFuzz, OddPatternsCompareWithoutRegardToCase) {
  std::mt19937 rng(2301);
  const std::string odd[] = {"", ".", "..", "....", "*.*.*", "??????????????", "*", "**.**",
                             ".*", "*.", "?.?.?", std::string(300, '?'), std::string(300, '.'),
                             std::string(1, '\0'), "\xFF\xFF.\xFF", "A:B", "\\", "*\\*"};
  std::vector<std::string> patterns(std::begin(odd), std::end(odd));
  for (int i = 0; i < 3000; ++i) {
    std::string p(std::uniform_int_distribution<size_t>(0, 16)(rng), '\0');
    for (char& c : p) {
      int pick = std::uniform_int_distribution<int>(0, 5)(rng);
      c = pick == 0 ? '*' : pick == 1 ? '?' : pick == 2 ? '.' : char(std::uniform_int_distribution<int>(0, 255)(rng));
    }
    patterns.push_back(p);
  }
  std::vector<std::string> names{".", ".."};
  for (int i = 0; i < 40; ++i) names.push_back(RandomShortName(rng));
  for (const std::string& p : patterns) {
    for (const std::string& n : names) {
      bool match = dos::WildcardMatch(p, n);
      EXPECT_EQ(match, dos::WildcardMatch(dos::DosUpper(p), n)) << Shown(p) << " / " << Shown(n);
      EXPECT_EQ(match, dos::WildcardMatch(p, AsciiLower(n))) << Shown(p) << " / " << Shown(n);
    }
  }
  // "*.*.*" is still every name.
  for (const std::string& n : names) EXPECT_TRUE(dos::WildcardMatch("*.*.*", n)) << Shown(n);
}

struct Found {
  int error = 0;
  std::vector<dos::DirEntry> entries;
};

Found Search(const std::string& pattern, uint8_t mask) {
  Found found;
  dos::SearchRec rec;
  found.error = dos::FindFirst(pattern, mask, rec);
  for (int err = found.error; err == dos::Ok; err = dos::FindNext(rec)) {
    found.entries.push_back(rec.entry);
    if (found.entries.size() > 10000) break;  // a search that never ends fails below
  }
  return found;
}

TEST_F(DosFuzz, FindFirstAndNextOnRandomPatternsAndMasks) {
  // Every directory searched stays inside the test's own tree (or is the root): /tmp itself
  // changes under the tests running beside this one.
  std::mt19937 rng(80);
  const std::string dirs[] = {"", ".\\", "work\\", "WORK/SUB/", "Work\\Sub\\..\\", "mydocu~1\\",
                              "c:", "C:\\", root + "\\", root + "\\work\\sub\\", "nodir\\",
                              "readme\\", "D:\\", "work\\..\\", "work\\*\\"};
  const std::string names[] = {"*.*", "*", "*.TXT", "*.text", "?", "????????.???", "FOO*.*",
                               "foo.txt", "LONGTW~?.TEX", "*.*.*", "....", "", ".", "..",
                               "HIDDEN~1", "CAF\x90.*", "caf\x82.def", "?~*", "a.b.c",
                               "longfilename.text", "*.G?"};
  for (int round = 0; round < 1500; ++round) {
    std::string dirPart = dirs[std::uniform_int_distribution<size_t>(0, std::size(dirs) - 1)(rng)];
    std::string namePart = names[std::uniform_int_distribution<size_t>(0, std::size(names) - 1)(rng)];
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) namePart = RandomCase(Piece(rng), rng);
    // A name part holds no separator and no drive colon, or the search splits it elsewhere.
    if (namePart.find_first_of("\\/:") != std::string::npos) continue;
    const std::string pattern = dirPart + namePart;
    const uint8_t mask = uint8_t(std::uniform_int_distribution<int>(0, 255)(rng));
    SCOPED_TRACE(Shown(pattern) + " mask " + std::to_string(mask));

    // Everything in the directory, to hold the search's results against.
    Found all = Search(dirPart + "*.*", dos::AnyFile);
    std::map<std::string, uint8_t> listing;
    for (const dos::DirEntry& e : all.entries) listing[e.name] = e.attr;

    Found found = Search(pattern, mask);
    ASSERT_TRUE(found.error == dos::Ok || found.error == dos::NoMoreFiles ||
                found.error == dos::PathNotFound) << found.error;
    ASSERT_LE(found.entries.size(), listing.size());
    EXPECT_EQ(found.error == dos::PathNotFound, all.error == dos::PathNotFound);
    std::set<std::string> seen;
    for (const dos::DirEntry& e : found.entries) {
      EXPECT_TRUE(seen.insert(e.name).second) << "twice: " << Shown(e.name);
      EXPECT_TRUE(e.name == "." || e.name == ".." || dos::IsValid83(e.name)) << Shown(e.name);
      EXPECT_EQ(e.name, dos::DosUpper(e.name));
      EXPECT_TRUE(dos::WildcardMatch(namePart, e.name)) << Shown(e.name);
      auto it = listing.find(e.name);
      ASSERT_NE(it, listing.end()) << "not in the directory: " << Shown(e.name);
      EXPECT_EQ(e.attr, it->second) << Shown(e.name);
      for (uint8_t bit : {dos::Directory, dos::Hidden, dos::SysFile}) {
        EXPECT_FALSE((e.attr & bit) && !(mask & bit)) << Shown(e.name) << " attr " << int(e.attr);
      }
    }
    // Nothing the mask and the pattern let through is missed (a volume-label search finds none).
    if (mask == dos::VolumeId || namePart.empty()) {
      EXPECT_TRUE(found.entries.empty());
      continue;
    }
    for (const auto& [name, attr] : listing) {
      bool allowed = (attr & (dos::Hidden | dos::SysFile | dos::Directory) & ~mask) == 0;
      if (allowed && dos::WildcardMatch(namePart, name)) {
        EXPECT_TRUE(seen.count(name)) << "missed " << Shown(name);
      }
    }
  }
}

}  // namespace
