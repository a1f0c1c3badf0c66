#include "platform/dos/dos_find.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_listing_cache.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"
#include "temp_dir.h"

namespace {

using dos_test::TempDirTest;

class DosFind : public TempDirTest {
 protected:
  // name -> attribute byte of every entry a search finds, in the order found.
  std::vector<std::pair<std::string, int>> Find(const std::string& pattern, uint8_t mask) {
    std::vector<std::pair<std::string, int>> found;
    dos::SearchRec rec;
    for (int err = dos::FindFirst(pattern, mask, rec); err == 0; err = dos::FindNext(rec)) {
      found.emplace_back(rec.entry.name, rec.entry.attr);
    }
    return found;
  }
  // The test directory is itself a subdirectory: without the directory bit "." and ".." stay out.
  static constexpr uint8_t kFiles = dos::ReadOnly | dos::Hidden | dos::SysFile | dos::Archive;
  std::vector<std::string> Names(const std::string& pattern, uint8_t mask = kFiles) {
    std::vector<std::string> names;
    for (const auto& f : Find(pattern, mask)) names.push_back(f.first);
    return names;
  }
  // "longname two.txt" (LONGNA~1.TXT) and "plain.txt" made and found by one search, whose
  // record is kept from its start.
  struct TwoFound {
    dos::SearchRec kept;
    dos::DirEntry two, plain;
  };
  TwoFound FindTwo(const std::string& twoContents, const std::string& plainContents) {
    Write("longname two.txt", twoContents);
    Write("plain.txt", plainContents);
    TwoFound found;
    dos::SearchRec search;
    EXPECT_EQ(dos::FindFirst("*.TXT", kFiles, search), dos::Ok);
    found.kept = search;
    found.two = search.entry;
    EXPECT_EQ(found.two.name, "LONGNA~1.TXT");
    EXPECT_EQ(dos::FindNext(search), dos::Ok);
    found.plain = search.entry;
    EXPECT_EQ(found.plain.name, "PLAIN.TXT");
    EXPECT_EQ(dos::FindNext(search), dos::NoMoreFiles);
    return found;
  }
};

using NameList = std::vector<std::string>;

TEST_F(DosFind, WildcardsOverShortNamesAndAliases) {
  Write("hp.def", "x");
  Write("Epson FX-80 printer.def", "x");
  Write("readme", "x");
  Write("readme.txt", "x");
  Write("notes.text", "x");
  EXPECT_EQ(Names("*.*"), (NameList{"EPSONF~1.DEF", "HP.DEF", "NOTES~1.TEX", "README", "README.TXT"}));
  EXPECT_EQ(Names("*.DEF"), (NameList{"EPSONF~1.DEF", "HP.DEF"}));
  EXPECT_EQ(Names("*.def"), (NameList{"EPSONF~1.DEF", "HP.DEF"}));
  EXPECT_EQ(Names("*"), (NameList{"README"}));
  EXPECT_EQ(Names("READM?.*"), (NameList{"README", "README.TXT"}));
  EXPECT_EQ(Names("HP.DEF"), (NameList{"HP.DEF"}));
  EXPECT_EQ(Names("epsonf~1.def"), (NameList{"EPSONF~1.DEF"}));
  EXPECT_EQ(Names(dos::HostPathToDos(dir) + "\\*.DEF"), (NameList{"EPSONF~1.DEF", "HP.DEF"}));
}

TEST_F(DosFind, ResultsForNothingFoundAndBadDirectories) {
  Write("a.txt", "x");
  dos::SearchRec rec;
  EXPECT_EQ(dos::FindFirst("*.zip", dos::AnyFile, rec), dos::NoMoreFiles);
  EXPECT_EQ(dos::FindFirst("nodir\\*.*", dos::AnyFile, rec), dos::PathNotFound);
  EXPECT_EQ(dos::FindFirst("a.txt\\*.*", dos::AnyFile, rec), dos::PathNotFound);
  EXPECT_EQ(dos::FindFirst("D:\\*.*", dos::AnyFile, rec), dos::PathNotFound);
  EXPECT_EQ(dos::FindFirst("C:\\", dos::AnyFile, rec), dos::NoMoreFiles);   // a ready drive
  EXPECT_EQ(dos::FindFirst("*.*", dos::VolumeId, rec), dos::NoMoreFiles);  // no volume labels
  ASSERT_EQ(dos::FindFirst("a.txt", dos::AnyFile, rec), 0);
  EXPECT_EQ(dos::FindNext(rec), dos::NoMoreFiles);
  EXPECT_EQ(dos::FindNext(rec), dos::NoMoreFiles);   // and stays so
}

TEST_F(DosFind, MasksSelectHiddenSystemAndDirectoriesAsDosDoes) {
  Write("plain.txt", "x");
  Write(".hidden", "x");
  MakeDir("sub");
  using Found = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(Find("*.*", 0), (Found{{"PLAIN.TXT", dos::Archive}}));
  EXPECT_EQ(Find("*.*", dos::ReadOnly | dos::Archive), (Found{{"PLAIN.TXT", dos::Archive}}));
  EXPECT_EQ(Find("*.*", dos::Hidden),
            (Found{{"HIDDEN~1", dos::Hidden | dos::Archive}, {"PLAIN.TXT", dos::Archive}}));
  EXPECT_EQ(Find("*.*", dos::Directory), (Found{{".", dos::Directory}, {"..", dos::Directory},
                                                {"PLAIN.TXT", dos::Archive}, {"SUB", dos::Directory}}));
  // Inside a subdirectory "." and ".." come first when directories are asked for.
  Write("sub/in.txt", "x");
  EXPECT_EQ(Names("sub\\*.*", dos::AnyFile), (NameList{".", "..", "IN.TXT"}));
  EXPECT_EQ(Names("sub\\*.*", dos::Archive), (NameList{"IN.TXT"}));
  EXPECT_EQ(Names("sub\\*.txt"), (NameList{"IN.TXT"}));
  EXPECT_EQ(Names("C:\\*.*", dos::Directory).front().find('.'), std::string::npos);  // none at the root
}

TEST_F(DosFind, ReadOnlyFromTheOwnerWriteBit) {
  Write("locked.txt", "x");
  ASSERT_EQ(chmod(Host("locked.txt").c_str(), 0444), 0);
  MakeDir("ro");
  ASSERT_EQ(chmod(Host("ro").c_str(), 0555), 0);
  using Found = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(Find("*.*", kFiles | dos::Directory),
            (Found{{".", dos::Directory}, {"..", dos::Directory}, {"LOCKED.TXT", dos::ReadOnly | dos::Archive}, {"RO", dos::ReadOnly | dos::Directory}}));
}

TEST_F(DosFind, AttributesFromDosAttribExtendedAttribute) {
  Write("sys.bin", "x");
  Write("bare.txt", "x");
  Write("binary.dat", "x");
  const char text[] = "0x27";   // read-only in it is left out: that comes from the permissions
  if (setxattr(Host("sys.bin").c_str(), "user.DOSATTRIB", text, 4, 0) != 0) {
    if (errno == ENOTSUP || errno == EOPNOTSUPP) GTEST_SKIP() << "no extended attributes here";
    FAIL() << strerror(errno);
  }
  ASSERT_EQ(setxattr(Host("bare.txt").c_str(), "user.DOSATTRIB", "0x0", 3, 0), 0);
  // The binary form: version 3, level 3, flags, then the attributes word.
  const unsigned char blob[16] = {3, 0, 3, 0, 1, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(setxattr(Host("binary.dat").c_str(), "user.DOSATTRIB", blob, sizeof blob, 0), 0);
  using Found = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(Find("*.*", kFiles), (Found{{"BARE.TXT", 0},
                                              {"BINARY.DAT", dos::Hidden | dos::Archive},
                                              {"SYS.BIN", dos::Hidden | dos::SysFile | dos::Archive}}));
  // A normal search leaves hidden and system files out; a file with no bits at all is found.
  EXPECT_EQ(Names("*.*", 0), (NameList{"BARE.TXT"}));
}

TEST_F(DosFind, TimeAndSizeOfTheEntry) {
  Write("a.txt", "12345");
  dos::DateTime when{2021, 6, 15, 13, 45, 31};
  timeval times[2] = {{0, 0}, {dos::ToHostTime(when), 0}};
  ASSERT_EQ(utimes(Host("a.txt").c_str(), times), 0);
  dos::SearchRec rec;
  ASSERT_EQ(dos::FindFirst("A.TXT", dos::AnyFile, rec), 0);
  EXPECT_EQ(rec.entry.size, 5u);
  EXPECT_EQ(rec.entry.time, dos::PackTime(when));
  EXPECT_EQ(rec.entry.date, dos::PackDate(when));
  dos::DateTime back = dos::Unpack(rec.entry.time, rec.entry.date);
  EXPECT_EQ(back.second, 30);   // two-second units
}

TEST_F(DosFind, SizesOver4GiBClamp) {
  Write("huge.img", "");
  if (truncate(Host("huge.img").c_str(), 5LL << 30) != 0) GTEST_SKIP() << "no sparse files here";
  dos::SearchRec rec;
  ASSERT_EQ(dos::FindFirst("huge.img", dos::AnyFile, rec), 0);
  EXPECT_EQ(rec.entry.size, 0xFFFFFFFFu);
}

TEST_F(DosFind, DirectoryIsReadAfreshAtEachSearch) {
  Write("one.txt", "x");
  EXPECT_EQ(Names("*.*"), (NameList{"ONE.TXT"}));
  Write("two.txt", "x");
  EXPECT_EQ(Names("*.*"), (NameList{"ONE.TXT", "TWO.TXT"}));
  ASSERT_EQ(unlink(Host("one.txt").c_str()), 0);
  EXPECT_EQ(Names("*.*"), (NameList{"TWO.TXT"}));
}

TEST_F(DosFind, AnUnchangedDirectoryIsReusedUntilItChanges) {
  // The host's file clock says the directory's last change lies a minute back, so its listing
  // may be reused for name look-ups; any entry added, removed or renamed must still show.
  MakeDir("old");
  Write("old/first.txt", "x");
  SetLongAgo("old");   // the changes below then show in its times, however coarse the clock
  SetClockAhead(60);
  std::string host;
  ASSERT_EQ(dos::ResolvePath("old\\first.txt", host), 0);
  const uint64_t reads = dos::ListingsRead();
  ASSERT_EQ(dos::ResolvePath("old\\FIRST.TXT", host), 0);
  EXPECT_EQ(dos::ListingsRead(), reads) << "the kept listings answer";
  Write("old/second.txt", "x");
  EXPECT_EQ(dos::ResolvePath("old\\second.txt", host), 0);
  EXPECT_EQ(Names("old\\second.txt"), (NameList{"SECOND.TXT"}));
  ASSERT_EQ(rename(Host("old/first.txt").c_str(), Host("old/a long name.txt").c_str()), 0);
  EXPECT_EQ(dos::ResolvePath("old\\first.txt", host), dos::FileNotFound);
  EXPECT_EQ(dos::ResolvePath("old\\ALONGN~1.TXT", host), 0);
  EXPECT_EQ(host, Host("old/a long name.txt"));
}

TEST_F(DosFind, ADeepPathReadsEachOfItsDirectoriesOnce) {
  // However many directories a path crosses, none is read again while it is unchanged.
  std::string path;
  for (int level = 0; level < 12; ++level) {
    path += (level ? "/" : "") + std::string("level ") + std::to_string(level);
    MakeDir(path);
    Write(path + "/sibling " + std::to_string(level) + ".txt", "x");
  }
  Write(path + "/leaf.txt", "x");
  SetLongAgo(path);
  SetClockAhead(60);
  // Relative to the test directory, so that other programs busy in /tmp do not count.
  const std::string dosPath = dos::HostPathToDos(Host(path)).substr(dos::HostPathToDos(dir).size() + 1);
  std::string host;
  ASSERT_EQ(dos::ResolvePath(dosPath + "\\LEAF.TXT", host), 0);
  EXPECT_EQ(host, Host(path + "/leaf.txt"));
  const uint64_t reads = dos::ListingsRead();
  for (int again = 0; again < 20; ++again) {
    ASSERT_EQ(dos::ResolvePath(dosPath + "\\leaf.txt", host), 0);
    dos::File f;
    ASSERT_EQ(dos::OpenRead(dosPath + "\\leaf.txt", f), 0);
    dos::Close(f);
  }
  EXPECT_EQ(dos::ListingsRead(), reads);
  // A change deep down costs at most the reading of that one directory.
  Write(path + "/new.txt", "x");
  ASSERT_EQ(dos::ResolvePath(dosPath + "\\NEW.TXT", host), 0);
  EXPECT_LE(dos::ListingsRead(), reads + 1);
}

TEST_F(DosFind, EveryChangeShowsAtOnceWhateverTheClockSays) {
  // Files made, renamed and removed in quick succession, each looked up at once: a kept
  // listing must never hide one, however little time lies between them.
  MakeDir("busy");
  SetClockAhead(0);
  std::string host;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    Write("busy/" + name, "x");
    ASSERT_EQ(dos::ResolvePath("busy\\" + name, host), 0) << name;
    if (i % 3 == 0) {
      ASSERT_EQ(rename(Host("busy/" + name).c_str(), Host("busy/g" + name).c_str()), 0);
      EXPECT_EQ(dos::ResolvePath("busy\\" + name, host), dos::FileNotFound) << name;
      EXPECT_EQ(dos::ResolvePath("busy\\g" + name, host), 0) << name;
    } else if (i % 3 == 1) {
      ASSERT_EQ(unlink(Host("busy/" + name).c_str()), 0);
      EXPECT_EQ(dos::ResolvePath("busy\\" + name, host), dos::FileNotFound) << name;
    }
  }
  // A directory moved away and another put in its place: the new one is listed.
  ASSERT_EQ(rename(Host("busy").c_str(), Host("moved").c_str()), 0);
  MakeDir("busy");
  Write("busy/only.txt", "x");
  EXPECT_EQ(Names("busy\\*.*"), (NameList{"ONLY.TXT"}));
  EXPECT_EQ(dos::ResolvePath("busy\\f2.txt", host), dos::FileNotFound);
  // The same one floor up, on a path from the root: the directory found is the one there now.
  MakeDir("t");
  MakeDir("t/a");
  MakeDir("t/a/b");
  Write("t/a/b/x.txt", "x");
  const std::string root = dos::HostPathToDos(dir);
  ASSERT_EQ(dos::ResolvePath(root + "\\T\\A\\B\\X.TXT", host), 0);
  ASSERT_EQ(rename(Host("t/a").c_str(), Host("t/old").c_str()), 0);
  MakeDir("t/a");
  MakeDir("t/a/b");
  Write("t/a/b/y.txt", "y");
  EXPECT_EQ(dos::ResolvePath(root + "\\T\\A\\B\\X.TXT", host), dos::FileNotFound);
  EXPECT_EQ(dos::ResolvePath(root + "\\T\\A\\B\\Y.TXT", host), 0);
  EXPECT_EQ(host, Host("t/a/b/y.txt"));
}

TEST_F(DosFind, AListingKeptUpToDateGivesTheNamesOfAFreshOne) {
  // Names made while a listing is kept, some of which change the 8.3 names of others: after
  // each, every entry has the 8.3 name a fresh reading gives it.
  MakeDir("d");
  Write("d/README.TXT", "x");
  Write("d/long name one.txt", "x");
  SetClockAhead(0);
  const char* made[] = {"NEW.TXT", "readme.txt", "b.c", "long name two.txt", "LONGNA~3.TXT",
                        "zz", "Mixed.Txt", "a b", "LONGNA~1.TXT", "caf\xc3\xa9.txt"};
  for (const char* name : made) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(Names("d\\*.*").empty());   // the listing is kept and looked at
    Write(std::string("d/") + name, "x");
    std::shared_ptr<const dos::Listing> fresh;
    ASSERT_EQ(dos::ReadListingUncached(Host("d"), fresh), 0);
    std::vector<std::string> expected;
    for (size_t i = 0; i < fresh->names.size(); ++i) expected.emplace_back(fresh->names.Dos(i));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> shown = Names("d\\*.*");
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
    for (size_t i = 0; i < fresh->names.size(); ++i) {
      const std::string dosName(fresh->names.Dos(i));
      std::string host;
      EXPECT_EQ(dos::ResolvePath("d\\" + dosName, host), 0) << dosName;
      EXPECT_EQ(host, Host("d/" + std::string(fresh->names.Host(i)))) << dosName;
    }
  }
}

TEST_F(DosFind, LongListingAgreesWithSingleLookups) {
  // Long enough to be looked up on several threads.
  for (int i = 0; i < 5000; ++i) {
    std::string name = i % 3 == 0   ? "long name number " + std::to_string(i) + ".text"
                       : i % 7 == 0 ? ".dot" + std::to_string(i)
                                    : "F" + std::to_string(i) + ".DAT";
    Write(name, std::string(size_t(i % 13), 'x'));
  }
  for (int i = 0; i < 50; ++i) MakeDir("D" + std::to_string(i));
  ASSERT_EQ(chmod(Host("F1.DAT").c_str(), 0444), 0);
  SetClockAhead(60);   // the single look-ups below share one kept listing
  std::vector<dos::DirEntry> all;
  dos::SearchRec rec;
  for (int err = dos::FindFirst("*.*", dos::AnyFile, rec); err == 0; err = dos::FindNext(rec)) {
    all.push_back(rec.entry);
  }
  ASSERT_EQ(all.size(), 5000u + 50u + 2u);
  std::set<std::string> seen;
  for (const dos::DirEntry& e : all) {
    EXPECT_TRUE(seen.insert(e.name).second) << e.name;
    if (e.name == "." || e.name == "..") continue;
    dos::SearchRec one;
    ASSERT_EQ(dos::FindFirst(e.name, dos::AnyFile, one), 0) << e.name;
    EXPECT_EQ(one.entry.name, e.name);
    EXPECT_EQ(one.entry.attr, e.attr) << e.name;
    EXPECT_EQ(one.entry.size, e.size) << e.name;
    EXPECT_EQ(one.entry.time, e.time) << e.name;
    EXPECT_EQ(one.entry.date, e.date) << e.name;
  }
  EXPECT_EQ(Names("*.*", 0).size(), 5000u - [] {  // hidden dot files and directories left out
    size_t hidden = 0;
    for (int i = 0; i < 5000; ++i) hidden += (i % 3 != 0 && i % 7 == 0);
    return hidden;
  }());
}

}  // namespace

namespace {

// A search tests each name against its pattern first and looks up on the host only the
// entries that match, so a narrow mask over a large directory costs what it finds.
TEST_F(DosFind, OnlyEntriesWhoseNamesMatchAreLookedUp) {
  for (int i = 0; i < 40; ++i) Write("F" + std::to_string(i % 4) + "_" + std::to_string(i) + ".TXT", "x");
  Write("a long name.txt", "x");
  MakeDir("F3SUB");
  struct Case {
    const char* pattern;
    uint8_t mask;
    uint64_t lookedUp;   // the entries whose names match, "." and ".." among them
    size_t found;
  };
  const Case cases[] = {
      {"F3*.TXT", kFiles, 10, 10},
      {"F3*.*", kFiles, 11, 10},                   // the directory matches, the mask drops it
      {"F3*.*", kFiles | dos::Directory, 11, 11},  // "." and ".." do not match: not looked up
      {"F2_6.TXT", kFiles, 1, 1},                  // an exact name: one look-up
      {"NOSUCH.TXT", kFiles, 0, 0},
      {"ALONGN~1.TXT", kFiles, 1, 1},
      {"*.*", kFiles | dos::Directory, 44, 44},    // everything, with "." and ".."
  };
  for (const Case& c : cases) {
    const uint64_t before = dos::EntriesLookedUp();
    EXPECT_EQ(Find(c.pattern, c.mask).size(), c.found) << c.pattern;
    EXPECT_EQ(dos::EntriesLookedUp() - before, c.lookedUp) << c.pattern;
  }
}

// A pass over a search's results opens each file the search showed it, by the name it found
// it under: also once a new entry has moved the 8.3 names on, and never anything but a file.
TEST_F(DosFind, FoundFilesOpenWhereTheSearchFoundThem) {
  const auto [kept, two, plain] = FindTwo("two", "plain");
  Write("longname one.txt", "one");   // sorts first: the 8.3 name ~1 is its from now on

  auto contents = [](dos::File& f) {
    char buffer[16];
    uint32_t got = 0;
    EXPECT_EQ(dos::ReadBlock(f, buffer, sizeof buffer, got), dos::Ok);
    dos::Close(f);
    return std::string(buffer, got);
  };
  dos::File f;
  ASSERT_EQ(dos::OpenFoundRead(kept, two, f), dos::Ok);
  EXPECT_EQ(f.hostPath, Host("longname two.txt"));
  EXPECT_EQ(contents(f), "two");
  ASSERT_EQ(dos::OpenRead("LONGNA~1.TXT", f), dos::Ok);
  EXPECT_EQ(contents(f), "one");

  dos::DirEntry stranger = two;
  stranger.place = 99;
  EXPECT_EQ(dos::OpenFoundRead(kept, stranger, f), dos::FileNotFound);
  stranger = two;
  stranger.name = "LONGNA~2.TXT";
  EXPECT_EQ(dos::OpenFoundRead(kept, stranger, f), dos::FileNotFound);
  EXPECT_EQ(dos::OpenFoundRead(dos::SearchRec{}, two, f), dos::FileNotFound);
  const dos::DirEntry dot{dos::Directory, 0, 0, 0, "."};
  EXPECT_EQ(dos::OpenFoundRead(kept, dot, f), dos::AccessDenied);

  // Gone, or put back as a FIFO: refused at once.
  ASSERT_EQ(unlink(Host("plain.txt").c_str()), 0);
  EXPECT_EQ(dos::OpenFoundRead(kept, plain, f), dos::FileNotFound);
  ASSERT_EQ(mkfifo(Host("plain.txt").c_str(), 0644), 0);
  EXPECT_EQ(dos::OpenFoundRead(kept, plain, f), dos::AccessDenied);
  EXPECT_EQ(f.fd, -1);
}

// The directory a search held stays the one its files open in, when it is renamed and another
// put in its place.
TEST_F(DosFind, FoundFilesOpenInTheDirectoryTheSearchHeld) {
  MakeDir("sub");
  Write("sub/a.txt", "first");
  dos::SearchRec search;
  ASSERT_EQ(dos::FindFirst("SUB\\*.TXT", kFiles, search), dos::Ok);
  const dos::SearchRec kept = search;
  ASSERT_EQ(rename(Host("sub").c_str(), Host("moved").c_str()), 0);
  MakeDir("sub");
  Write("sub/a.txt", "second");
  dos::File f;
  ASSERT_EQ(dos::OpenFoundRead(kept, kept.entry, f), dos::Ok);
  char buffer[16];
  uint32_t got = 0;
  EXPECT_EQ(dos::ReadBlock(f, buffer, sizeof buffer, got), dos::Ok);
  EXPECT_EQ(std::string(buffer, got), "first");
  dos::Close(f);
}

}  // namespace

namespace {

// The subdirectories and the files of one kind in one search: every directory the pattern
// matches, links to directories among them, and the files that match the file pattern too.
// Entries the directory says are neither directories nor links are judged by their names
// alone; a link is looked up, since it may lead to a directory.
TEST_F(DosFind, DirectoriesAndFilesOfOneKindInOnePass) {
  Write("a.def", "x");
  Write("b.txt", "x");
  Write("c.txt", "x");
  MakeDir("suba");
  MakeDir("sub.txt");
  ASSERT_EQ(mkfifo(Host("pipe.txt").c_str(), 0644), 0);
  ASSERT_EQ(symlink("suba", Host("dl.txt").c_str()), 0);    // a directory through a link
  ASSERT_EQ(symlink("b.txt", Host("fl.txt").c_str()), 0);   // a file through a link
  ASSERT_EQ(symlink("a.def", Host("fl.def").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", Host("gone.def").c_str()), 0);
  struct Case {
    const char* pattern;
    uint8_t mask;
    NameList found;
    uint64_t lookedUp;
  };
  const Case cases[] = {
      {"*.*", kFiles | dos::Directory,
       {".", "..", "A.DEF", "DL.TXT", "FL.DEF", "SUB.TXT", "SUBA"}, 9},   // and FL.TXT, GONE.DEF
      {"S*.*", kFiles | dos::Directory, {"SUB.TXT", "SUBA"}, 2},
      {"*.*", kFiles, {"A.DEF", "FL.DEF"}, 7},                              // no dots looked up
      {"*.DEF", kFiles | dos::Directory, {"A.DEF", "FL.DEF"}, 3},          // and GONE.DEF
  };
  for (const Case& c : cases) {
    const uint64_t before = dos::EntriesLookedUp();
    NameList found;
    dos::SearchRec rec;
    for (int err = dos::FindFirstDirectoriesAnd(c.pattern, c.mask, "*.DEF", rec); err == 0;
         err = dos::FindNext(rec)) {
      found.push_back(rec.entry.name);
      EXPECT_EQ((rec.entry.attr & dos::Directory) != 0, rec.entry.name.find(".DEF") == std::string::npos)
          << rec.entry.name;
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found) << c.pattern;
    EXPECT_EQ(dos::EntriesLookedUp() - before, c.lookedUp) << c.pattern;
  }
  dos::SearchRec rec;
  EXPECT_EQ(dos::FindFirstDirectoriesAnd("NOSUCH\\*.*", dos::AnyFile, "*.DEF", rec), dos::PathNotFound);
  EXPECT_EQ(dos::FindFirstDirectoriesAnd("*.XYZ", dos::AnyFile, "*.DEF", rec), dos::NoMoreFiles);
}

// An entry a search found, read again from that search: as the host has it at that moment,
// while the directory lists what it listed then. Once its entries have changed, a name the
// search found may name another entry: the search no longer answers for it.
TEST_F(DosFind, AFoundEntryIsReadAgainAsTheHostHasItNow) {
  const auto [kept, two, plain] = FindTwo("22", "p");

  // Its contents, permissions and time change; the directory's entries do not.
  Write("longname two.txt", "twenty-two");
  ASSERT_EQ(chmod(Host("longname two.txt").c_str(), 0444), 0);
  const dos::DateTime when{2021, 6, 15, 13, 45, 30};
  const timeval times[2] = {{0, 0}, {dos::ToHostTime(when), 0}};
  ASSERT_EQ(utimes(Host("longname two.txt").c_str(), times), 0);
  const uint64_t before = dos::EntriesLookedUp();
  dos::DirEntry again = two;
  ASSERT_TRUE(dos::ReadFoundAgain(kept, again));
  EXPECT_EQ(dos::EntriesLookedUp() - before, 1u);
  EXPECT_EQ(again.name, "LONGNA~1.TXT");
  EXPECT_EQ(again.place, two.place);
  EXPECT_EQ(again.size, 10u);
  EXPECT_EQ(again.attr, dos::ReadOnly | dos::Archive);
  EXPECT_EQ(again.time, dos::PackTime(when));
  EXPECT_EQ(again.date, dos::PackDate(when));
  // What a search by its name says at the same moment.
  dos::SearchRec now;
  ASSERT_EQ(dos::FindFirst("LONGNA~1.TXT", kFiles, now), dos::Ok);
  EXPECT_EQ(std::tie(now.entry.attr, now.entry.size, now.entry.time, now.entry.date),
            std::tie(again.attr, again.size, again.time, again.date));

  // Not found by that search; "." and ".."; no search at all.
  dos::DirEntry stranger = two;
  stranger.place = 99;
  EXPECT_FALSE(dos::ReadFoundAgain(kept, stranger));
  stranger = two;
  stranger.name = "LONGNA~2.TXT";
  EXPECT_FALSE(dos::ReadFoundAgain(kept, stranger));
  dos::DirEntry dot{dos::Directory, 0, 0, 0, ".."};
  EXPECT_FALSE(dos::ReadFoundAgain(kept, dot));
  EXPECT_FALSE(dos::ReadFoundAgain(dos::SearchRec{}, again));

  // Gone; or another entry sorts first and takes its 8.3 name.
  ASSERT_EQ(unlink(Host("plain.txt").c_str()), 0);
  dos::DirEntry gone = plain;
  EXPECT_FALSE(dos::ReadFoundAgain(kept, gone));
  Write("plain.txt", "back");
  Write("longname one.txt", "one");
  again = two;
  EXPECT_FALSE(dos::ReadFoundAgain(kept, again));
  gone = plain;
  EXPECT_FALSE(dos::ReadFoundAgain(kept, gone));
  dos::SearchRec fresh;
  ASSERT_EQ(dos::FindFirst("*.TXT", kFiles, fresh), dos::Ok);
  const dos::SearchRec keptFresh = fresh;
  again = fresh.entry;
  ASSERT_TRUE(dos::ReadFoundAgain(keptFresh, again));
  EXPECT_EQ(again.size, 3u);   // "longname one.txt" is LONGNA~1.TXT now
}

// The free space of the file system a search's directory lies on, read through the search:
// that directory's own, also where it is another mount than the working directory.
TEST_F(DosFind, TheFreeSpaceWhereASearchLooked) {
  Write("a.txt", "x");
  auto freeOf = [](const char* hostDir) {
    struct statvfs fs{};
    EXPECT_EQ(statvfs(hostDir, &fs), 0) << hostDir;
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
  };
  dos::SearchRec search;
  ASSERT_EQ(dos::FindFirst("*.*", kFiles, search), dos::Ok);
  // Other builds write to the same disk meanwhile: the figure agrees to within 64 MB.
  EXPECT_LT(std::llabs(dos::DiskFreeOfSearch(search) - freeOf(".")), 64LL << 20);
  EXPECT_EQ(dos::DiskFreeOfSearch(dos::SearchRec{}), -1);
  struct statvfs here{}, shm{};
  ASSERT_EQ(statvfs(".", &here), 0);
  if (statvfs("/dev/shm", &shm) != 0 || shm.f_fsid == here.f_fsid) return;
  dos::SearchRec there;
  ASSERT_EQ(dos::FindFirst("C:\\DEV\\SHM\\*.*", dos::AnyFile, there), dos::Ok);
  EXPECT_LT(std::llabs(dos::DiskFreeOfSearch(there) - freeOf("/dev/shm")), 64LL << 20);
}

}  // namespace
