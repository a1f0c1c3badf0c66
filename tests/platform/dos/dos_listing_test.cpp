// The name index: a host directory read into its names, sorted, with their 8.3 names, and
// the look-ups by 8.3 name, upper-cased name and host name.
#include "platform/dos/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos_error.h"
#include "tests/support/temp_dir.h"

namespace {

class DosListing : public ::testing::Test {
 protected:
  void Make(const std::string& name) {
    const int fd = open((at + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  std::shared_ptr<dos::Listing> Read() {
    dos::DirectoryNames names;
    EXPECT_EQ(dos::ReadNames(at, 0, names), dos::Ok);
    return dos::BuildListing(at, std::move(names));
  }
  static std::vector<std::string> Hosts(const dos::Listing& listing) {
    std::vector<std::string> hosts;
    for (size_t i = 0; i < listing.names.size(); ++i) hosts.emplace_back(listing.names.Host(i));
    return hosts;
  }
  testing_support::TempDirectory dir;
  std::string at = dir.path();   // the directory made in and read
};

TEST_F(DosListing, NamesComeSortedBytewiseWithTheAliasesOfTheSortedNames) {
  // Few entries are sorted whole; many by their leading bytes first, where names that share
  // those bytes, names shorter than them and bytes past 0x7F must still come in byte order.
  for (int count : {5, 700}) {
    SCOPED_TRACE(count);
    at = dir.path() + "/" + std::to_string(count);
    ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
    std::vector<std::string> made;
    for (int i = 0; i < count; ++i) {
      const int kind = (i * 7919) % 6;
      std::string name = kind == 0   ? "printer definition " + std::to_string(i) + ".def"
                         : kind == 1 ? "F" + std::to_string(i) + ".DEF"
                         : kind == 2 ? "caf\xc3\xa9 " + std::to_string(i)
                         : kind == 3 ? std::string(1 + i % 9, 'a')
                         : kind == 4 ? "Z" + std::to_string(i)
                                     : "printer definition " + std::to_string(i);
      if (std::find(made.begin(), made.end(), name) != made.end()) continue;
      made.push_back(name);
      Make(name);
    }
    ASSERT_EQ(mkdir((at + "/sub dir").c_str(), 0755), 0);
    made.push_back("sub dir");
    std::sort(made.begin(), made.end());
    const auto listing = Read();
    EXPECT_EQ(listing->hostDir, at);
    EXPECT_EQ(Hosts(*listing), made);
    const dos::NameTable expected = dos::AssignDosNames(made);
    ASSERT_EQ(listing->names.size(), expected.size());
    ASSERT_EQ(listing->types.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(listing->names.Dos(i), expected.Dos(i)) << made[i];
      EXPECT_EQ(listing->names.Upper(i), expected.Upper(i)) << made[i];
      // The directory's word on each entry's type goes with the entry's name.
      const uint8_t type = listing->types[i];
      if (type != DT_UNKNOWN) {
        EXPECT_EQ(type, made[i] == "sub dir" ? DT_DIR : DT_REG) << made[i];
      }
    }
  }
}

TEST_F(DosListing, ReadingLeavesOutTheDotsAndTellsAMissingDirectory) {
  Make(".hidden");
  Make("..two dots");
  EXPECT_EQ(Hosts(*Read()), (std::vector<std::string>{"..two dots", ".hidden"}));
  dos::DirectoryNames names;
  EXPECT_EQ(dos::ReadNames(dir.path() + "/gone", 0, names), dos::PathNotFound);
  // A size hint far beyond what the directory holds reserves, and reads the same.
  ASSERT_EQ(dos::ReadNames(dir.path(), off_t(1) << 40, names), dos::Ok);
  EXPECT_EQ(names.entries.size(), 2u);
}

TEST_F(DosListing, AComponentFindsItsShortNameFirstThenTheHostNameOfThatCaseThenAnyCase) {
  for (const char* name : {"README.TXT", "readme.txt", "Long Name.text", "long name.text",
                           "LONGNA~1.TEX", "\xe6\x97\xa5\xe6\x9c\xac.txt"}) {
    Make(name);
  }
  const auto listing = Read();
  auto hostOf = [&](long entry) {
    return entry < 0 ? std::string("(none)") : std::string(listing->names.Host(size_t(entry)));
  };
  struct Case { const char* component; const char* host; };
  const Case cases[] = {
      {"readme.txt", "README.TXT"},          // the 8.3 name README.TXT, whatever the case asked
      {"README~1.TXT", "readme.txt"},        // the other one by its alias
      {"long name.text", "long name.text"},  // no such 8.3 name: the host name of that case
      {"LONG NAME.TEXT", "Long Name.text"},  // of no case: the first of those equal but for case
      {"Long Name.TEXT", "Long Name.text"},
      {"longna~1.tex", "LONGNA~1.TEX"},      // a real name of alias form keeps its own name
      {"LONGNA~2.TEX", "Long Name.text"},    // so the aliases count on past it
      {"nothere.txt", "(none)"},
      {"", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(hostOf(dos::FindComponent(*listing, c.component)), c.host) << c.component;
  // The name without a code page 437 form has no upper-cased name; it is found by its alias
  // and by its host name, and an empty name finds nothing.
  const long japanese = dos::FindHostName(*listing, "\xe6\x97\xa5\xe6\x9c\xac.txt");
  ASSERT_GE(japanese, 0);
  EXPECT_EQ(listing->names.Upper(size_t(japanese)), "");
  EXPECT_EQ(dos::FindDosName(*listing, listing->names.Dos(size_t(japanese))), japanese);
  EXPECT_EQ(dos::FindUpperName(*listing, ""), -1);
  EXPECT_EQ(dos::FindUpperName(*listing, "README.TXT"), dos::FindHostName(*listing, "README.TXT"));
}

TEST_F(DosListing, EveryEntryOfALargeDirectoryIsFoundByEachOfItsNames) {
  for (int i = 0; i < 3000; ++i) {
    Make(i % 2 ? "report number " + std::to_string(i) + ".text" : "R" + std::to_string(i) + ".TXT");
  }
  const auto listing = Read();
  ASSERT_EQ(listing->names.size(), 3000u);
  for (size_t i = 0; i < listing->names.size(); ++i) {
    const dos::NameTable& n = listing->names;
    ASSERT_EQ(dos::FindHostName(*listing, n.Host(i)), long(i)) << n.Host(i);
    ASSERT_EQ(dos::FindDosName(*listing, n.Dos(i)), long(i)) << n.Dos(i);
    ASSERT_EQ(dos::FindUpperName(*listing, n.Upper(i)), long(i)) << n.Upper(i);
  }
  EXPECT_EQ(dos::FindHostName(*listing, "R1.TXT"), -1);
  EXPECT_EQ(dos::FindDosName(*listing, "r0.txt"), -1) << "8.3 names are looked up as given";
}

TEST_F(DosListing, AnEntryIsAddedOnlyWhereNoOtherEntryChangesItsShortName) {
  for (const char* name : {"README.TXT", "long name one.txt", "b.c"}) Make(name);
  const auto old = Read();
  struct Case { const char* name; bool added; };
  const Case cases[] = {
      {"NEW.TXT", true},   {"zz", true},          {"a.txt", true},      {"caf\xc3\xa9.txt", true},
      {"readme.txt", false},   // equal but for case to an entry: it takes an alias
      {"B.C", false},
      {"LONGNA~1.TXT", false},   // of alias form: the aliases around it would move
      {"long name two.txt", false},   // needs an alias itself
      {"\xe6\x97\xa5.txt", false},    // no code page 437 form
      {"b.c", false},    // already there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<dos::Listing> added = dos::WithEntryAdded(*old, c.name, false);
    ASSERT_EQ(added != nullptr, c.added);
    if (!added) continue;
    // Just as a fresh reading of the directory with the entry in it.
    Make(c.name);
    const auto fresh = Read();
    ASSERT_EQ(unlink((at + "/" + c.name).c_str()), 0);
    EXPECT_EQ(Hosts(*added), Hosts(*fresh));
    for (size_t i = 0; i < fresh->names.size(); ++i) {
      EXPECT_EQ(added->names.Dos(i), fresh->names.Dos(i)) << fresh->names.Host(i);
      EXPECT_EQ(added->names.Upper(i), fresh->names.Upper(i)) << fresh->names.Host(i);
    }
    EXPECT_EQ(added->types.size(), added->names.size());
    const long entry = dos::FindHostName(*added, c.name);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(dos::FindDosName(*added, added->names.Dos(size_t(entry))), entry);
  }
  // A directory added is marked as one.
  const auto withDir = dos::WithEntryAdded(*old, "SUB", true);
  ASSERT_NE(withDir, nullptr);
  EXPECT_EQ(withDir->types[size_t(dos::FindDosName(*withDir, "SUB"))], DT_DIR);
}

}  // namespace
