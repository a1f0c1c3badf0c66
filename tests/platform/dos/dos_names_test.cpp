#include "platform/dos/dos_names.h"

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace {

using dos::AssignDosNames;
using dos::WildcardMatch;

std::vector<std::string> DosNamesOf(std::vector<std::string> hostNames) {
  std::sort(hostNames.begin(), hostNames.end());
  std::vector<std::string> out;
  const dos::NameTable names = AssignDosNames(hostNames);
  for (size_t i = 0; i < names.size(); ++i) {
    out.push_back(std::string(names.Host(i)) + "=" + std::string(names.Dos(i)));
  }
  return out;
}

TEST(DosNames, ValidShortNamesAreKeptUpperCased) {
  EXPECT_EQ(DosNamesOf({"readme.txt", "HP.DEF", "Makefile", "a", "x_1-2!.c"}),
            (std::vector<std::string>{"HP.DEF=HP.DEF", "Makefile=MAKEFILE", "a=A",
                                      "readme.txt=README.TXT", "x_1-2!.c=X_1-2!.C"}));
}

TEST(DosNames, InvalidNamesGetVfatStyleAliases) {
  struct Case { const char* host; const char* dos; };
  const Case cases[] = {
      {"longfilename.txt", "LONGFI~1.TXT"},   // base too long
      {"archive.tar.gz", "ARCHIV~1.GZ"},      // two dots: the last one starts the extension
      {"page.html", "PAGE~1.HTM"},            // extension too long
      {".profile", "PROFIL~1"},               // leading dot
      {"my file.txt", "MYFILE~1.TXT"},        // spaces are dropped
      {"a+b.c", "A_B~1.C"},                   // characters DOS does not allow become _
      {"trailing.", "TRAILI~1"},              // a dot with nothing after it
      {"\xe6\x97\xa5\xe6\x9c\xac.txt", "__~1.TXT"},   // no code page 437 form
  };
  for (const Case& c : cases) {
    auto names = AssignDosNames(std::vector<std::string>{c.host});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.Dos(0), c.dos) << c.host;
  }
}

TEST(DosNames, CodePage437NamesConvertAndUpperCase) {
  // "café.txt" in UTF-8 is a valid short name once in code page 437: E-acute is 0x90.
  auto names = AssignDosNames(std::vector<std::string>{"caf\xc3\xa9.txt"});
  EXPECT_EQ(names.Dos(0), "CAF\x90.TXT");
  EXPECT_EQ(dos::Cp437ToUtf8("CAF\x82.TXT"), "CAF\xc3\xa9.TXT");
  std::string cp437;
  EXPECT_FALSE(dos::Utf8ToCp437("\xff\xfe", cp437));   // not UTF-8
  EXPECT_TRUE(dos::Utf8ToCp437("\xe2\x94\x80", cp437));  // box line, 0xC4
  EXPECT_EQ(cp437, "\xc4");
}

TEST(DosNames, AHostNameIsJudgedByItsCodePage437FormWhateverItsLengthInBytes) {
  struct Case { const char* host; const char* dos; };
  const Case cases[] = {
      {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},   // twelve characters: the longest 8.3 name
      {"abcdefgh.txt", "ABCDEFGH.TXT"},
      {"ABCDEFGHI.TX", "ABCDEF~1.TX"},    // twelve, but a base of nine
      {"ABCDEFGH.TXTX", "ABCDEF~1.TXT"},  // thirteen
      {"ABCDEFGH.TXT\xc3\xa9", "ABCDEF~1.TXT"},   // past twelve, whatever follows
      // Fourteen bytes of UTF-8, nine characters in code page 437: a valid name as it stands.
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.txt", "\x90\x90\x90\x90\x90.TXT"},
      {"A.B.C", "AB~1.C"},                // a second dot
      {"A+B", "A_B~1"},
      {".A", "A~1"},
  };
  for (const Case& c : cases) {
    auto names = AssignDosNames(std::vector<std::string>{c.host});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.Dos(0), c.dos) << c.host;
  }
}

TEST(DosNames, NamesEqualButForCaseAreAllReachable) {
  // Sorted bytewise, "Foo.txt" comes first and keeps the plain name.
  EXPECT_EQ(DosNamesOf({"foo.txt", "Foo.txt", "FOO.TXT"}),
            (std::vector<std::string>{"FOO.TXT=FOO.TXT", "Foo.txt=FOO~1.TXT",
                                      "foo.txt=FOO~2.TXT"}));
}

TEST(DosNames, AliasesAvoidRealNamesAndCountOnPastNine) {
  std::vector<std::string> hosts = {"longfi~1.txt"};
  for (int i = 0; i < 11; ++i) hosts.push_back("longfile" + std::to_string(i) + ".txt");
  std::sort(hosts.begin(), hosts.end());
  auto names = AssignDosNames(hosts);
  std::set<std::string> seen;
  std::map<std::string, std::string> dosOf;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string dosName(names.Dos(i));
    EXPECT_TRUE(seen.insert(dosName).second) << "duplicate " << dosName;
    EXPECT_TRUE(dos::IsValid83(dosName)) << dosName;
    dosOf[std::string(names.Host(i))] = dosName;
  }
  EXPECT_EQ(dosOf["longfi~1.txt"], "LONGFI~1.TXT");   // the real name keeps its name
  EXPECT_EQ(dosOf["longfile0.txt"], "LONGFI~2.TXT");  // the first alias skips the taken ~1
  EXPECT_EQ(dosOf["longfile9.txt"], "LONGF~12.TXT");  // sorted last; two digits shorten the basis
}

TEST(DosNames, AliasesDependOnlyOnTheSortedNames) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 2000; ++i) hosts.push_back("report number " + std::to_string(i) + ".text");
  std::sort(hosts.begin(), hosts.end());
  auto first = AssignDosNames(hosts);
  auto second = AssignDosNames(hosts);
  std::set<std::string> seen;
  for (size_t i = 0; i < hosts.size(); ++i) {
    EXPECT_EQ(first.Dos(i), second.Dos(i));
    EXPECT_TRUE(seen.insert(std::string(first.Dos(i))).second) << first.Dos(i);
  }
}

TEST(DosNames, ValidShortNameRules) {
  struct Case { const char* name; bool valid; };
  const Case cases[] = {{"A", true},         {"ABCDEFGH.IJK", true}, {"ABCDEFGHI", false},
                        {"A.BCDE", false},   {"A.B.C", false},       {".A", false},
                        {"A.", false},       {"A B", false},         {"A+B", false},
                        {"A~1.TXT", true},   {"\x80\x9a.\xe1", true}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(dos::IsValid83(c.name), c.valid) << c.name;
}

TEST(Wildcards, MatchAsDosDoesOnEightPlusThreeParts) {
  struct Case { const char* pattern; const char* name; bool match; };
  const Case cases[] = {
      {"*.*", "README.TXT", true},     {"*.*", "MAKEFILE", true},
      {"*.*", ".", true},              {"*.*", "..", true},
      {"*", "MAKEFILE", true},         {"*", "README.TXT", false},
      {"*.DEF", "HP.DEF", true},       {"*.def", "HP.DEF", true},
      {"*.DEF", "HP.DEV", false},      {"*.DEF", "LONGFI~1.DEF", true},
      {"H*.DEF", "HP.DEF", true},      {"H*X.DEF", "HP.DEF", true},   // after * the part is ?
      {"?.TXT", "A.TXT", true},        {"??.TXT", "A.TXT", true},     // ? matches nothing at the end
      {"?B.TXT", "B.TXT", false},      {"A?C", "AC", false},
      {"FOO", "FOO", true},            {"FOO", "FOO.TXT", false},
      {"FOO.", "FOO", true},           {"FOO.T?T", "FOO.TXT", true},
      {"FOO.???", "FOO", true},        {"README.TXT", "README.TXT", true},
      {"LONGFILENAME.TXT", "LONGFILE.TXT", true},   // parts beyond 8 + 3 are cut
      {"*.TAR.GZ", "X.TAR", true},     {"*.*", "A~1", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
