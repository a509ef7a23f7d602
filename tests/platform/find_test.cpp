/*
 * Runs host::findFirst, findNext and findClose against a real scratch directory and checks the
 * names, attribute bits, sizes and DOS date words they return. SetUp builds a small set of
 * entries, and dosAt turns their paths into DOS patterns. Most tests go through all(), which runs
 * one search to its end and maps each name to its record, or through names(), which keeps just the
 * names. Tests about the handle itself, such as failure, exhaustion or two open searches, call the
 * three functions directly.
 */
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <set>

#include "tests/foundation/textmode.h"
#include "tests/platform/host_fixture.h"

namespace {

// The ten entries made in SetUp plus "." and ".." give twelve for a full search. Several tests
// compare against that total or against exact sets of names, so an entry added here changes their
// expected results too.
class FindTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // This comes after HostTest::SetUp, which has saved the variable for TearDown, and before
    // init, which reads it. With it unset, C is mapped to the host's root, and the patterns from
    // dosAt depend on that.
    unsetenv("TOVDOS_DRIVES");
    host::init();
    touch("Alpha.TXT", "12345");
    touch("beta.txt");
    touch(".hidden");
    touch("ro.txt", "", 0444);
    // The text is ten bytes with its newline, which is the size the attribute table expects.
    touch("run.sh", "#!/bin/sh\n", 0755);
    touch("README");
    mkdirs("dir");
    // Link targets are relative, so they resolve from the scratch directory. Nothing creates
    // "missing", which keeps the third link dangling.
    ASSERT_EQ(::symlink("beta.txt", at("link").c_str()), 0);
    ASSERT_EQ(::symlink("dir", at("dirlink").c_str()), 0);
    ASSERT_EQ(::symlink("missing", at("dangling").c_str()), 0);
  }

  // Every entry of a search, by name.
  std::map<std::string, host::FindRecord> all(const std::string &pattern, unsigned mask = 0x37) {
    std::map<std::string, host::FindRecord> out;
    // The default mask 0x37 is the sum of the bits seen in these tests: 0x01 read-only, 0x02
    // hidden, 0x04 system, 0x10 directory and 0x20 archive.
    host::FindHandle *h = nullptr;
    host::FindRecord rec;
    // A failed findFirst ends the loop before its first pass, so no match and an error both give
    // an empty map; tests that care which error it was call findFirst themselves. emplace refuses
    // a name already present, which is how an entry listed twice is noticed.
    for (int r = host::findFirst(pattern.c_str(), mask, h, rec); r == 0; r = host::findNext(h, rec))
      EXPECT_TRUE(out.emplace(rec.name, rec).second) << "twice: " << rec.name;
    // Also reached after a failed search, when h is null; closing null is allowed.
    host::findClose(h);
    return out;
  }
  std::set<std::string> names(const std::string &pattern, unsigned mask = 0x37) {
    std::set<std::string> out;
    for (const auto &[name, rec] : all(pattern, mask)) out.insert(name);
    return out;
  }
};

TEST_F(FindTest, AttributesOfEachKindOfEntry) {
  const auto found = all(dosAt("*.*"));
  struct Case { const char *name; unsigned attr; bool link; bool exec; std::uint64_t size; };
  // Bits add up: .hidden is 0x20 + 0x02 and ro.txt is 0x20 + 0x01, while "." and ".." are not
  // hidden despite their leading dot. A link takes attributes and size from its target, so "link"
  // has size 0 like beta.txt, and isLink alone tells it apart. A link without a target is reported
  // as system, 0x04.
  const Case cases[] = {
      {".", 0x10, false, false, 0},          {"..", 0x10, false, false, 0},
      {"Alpha.TXT", 0x20, false, false, 5},  {"beta.txt", 0x20, false, false, 0},
      {".hidden", 0x22, false, false, 0},    {"ro.txt", 0x21, false, false, 0},
      {"run.sh", 0x20, false, true, 10},     {"README", 0x20, false, false, 0},
      {"dir", 0x10, false, false, 0},        {"link", 0x20, true, false, 0},
      {"dirlink", 0x10, true, false, 0},     {"dangling", 0x04, true, false, 0},
  };
  // Equal counts here and a hit for each row below together prove that the search returns nothing
  // else.
  EXPECT_EQ(found.size(), std::size(cases));
  for (const Case &c : cases) {
    auto it = found.find(c.name);
    ASSERT_NE(it, found.end()) << c.name;
    EXPECT_EQ(it->second.attr, c.attr) << c.name;
    EXPECT_EQ(it->second.isLink, c.link) << c.name;
    EXPECT_EQ(it->second.ownerExecutable, c.exec) << c.name;
    EXPECT_EQ(it->second.size, c.size) << c.name;
  }
}

TEST_F(FindTest, MaskKeepsOutHiddenSystemAndDirectories) {
  // Read-only and archive do not keep an entry out: ro.txt (0x21) is listed even with mask 0.
  // Hidden, system and directory entries need their bit in the mask.
  EXPECT_EQ(names(dosAt("*"), 0),
            (std::set<std::string>{"Alpha.TXT", "README", "beta.txt", "link", "ro.txt", "run.sh"}));
  EXPECT_EQ(names(dosAt("*"), host::ATTR_HIDDEN).count(".hidden"), 1u);
  EXPECT_EQ(names(dosAt("*"), host::ATTR_SYSTEM).count("dangling"), 1u);
  EXPECT_EQ(names(dosAt("d*"), host::ATTR_DIRECTORY), (std::set<std::string>{"dir", "dirlink"}));
  // The mask also applies to a name given in full, without wildcards.
  EXPECT_TRUE(names(dosAt(".hidden"), 0).empty());
}

// Names alone: the same entries as a full search, with the marks that the
// directory gives (directory, hidden, link) and nothing stat'ed but links.
TEST_F(FindTest, NamesOnlySearchListsTheSameEntries) {
  // The flag travels in the same word as the attribute bits and is combined with them by OR.
  const unsigned mask = 0x37 | host::FIND_NAMES_ONLY;
  EXPECT_EQ(names(dosAt("*"), mask), names(dosAt("*")));
  const auto found = all(dosAt("*"), mask);
  EXPECT_EQ(found.at("dir").attr, 0x10u);
  EXPECT_EQ(found.at("Alpha.TXT").attr, 0x20u);
  EXPECT_EQ(found.at("Alpha.TXT").size, 0u);        // not stat'ed
  EXPECT_EQ(found.at(".hidden").attr & 0x02u, 0x02u);
  EXPECT_TRUE(found.at("dirlink").isLink);
  EXPECT_EQ(found.at("dirlink").attr, 0x10u);       // a link is followed
  EXPECT_EQ(found.at("dangling").attr, 0x04u);
  // The file has mode 0755, but the execute bit is known only from stat, which this search skips
  // for plain files.
  EXPECT_FALSE(found.at("run.sh").ownerExecutable);
  // The flag alone leaves the attribute bits at zero, so hidden entries and directories are
  // filtered as in any other search.
  EXPECT_EQ(names(dosAt("*"), host::FIND_NAMES_ONLY).count(".hidden"), 0u);
  EXPECT_EQ(names(dosAt("*"), host::FIND_NAMES_ONLY).count("dir"), 0u);
}

TEST_F(FindTest, WildcardsIgnoreCase) {
  // "?" stands for one character, not one byte, so the "?.txt" row finds the three-byte name only
  // while text is read as UTF-8.
  TextMode u(ZuCodeset::utf8);
  touch("\xE3\x81\x82.txt");  // UTF-8 name whose last byte looks like a Shift-JIS lead byte
  struct Case { const char *pattern; std::set<std::string> names; };
  // A final ".*" may match nothing, even after a name that has a dot: "run.sh.*" finds run.sh. A
  // final "." is still required literally, so "*." finds "." and ".." but not README.
  const Case cases[] = {
      {"*.txt", {"Alpha.TXT", "beta.txt", "ro.txt", "\xE3\x81\x82.txt"}},
      {"A*", {"Alpha.TXT"}},
      {"?ETA.t?t", {"beta.txt"}},
      {"*L*A*", {"Alpha.TXT"}},
      {"readme.*", {"README"}},        // ".*" also matches no extension
      {"*a*.*", {"Alpha.TXT", "README", "beta.txt", "dangling"}},
      {"?", {"."}},
      {"??", {".."}},
      {"*.", {".", ".."}},
      {"nothing*", {}},
      {"\xE3\x81\x82.*", {"\xE3\x81\x82.txt"}},
      {"?.txt", {"\xE3\x81\x82.txt"}},  // one character, three bytes
      // Text before the first wildcard, compared first.
      {"al*", {"Alpha.TXT"}},
      {"DIR*", {"dir", "dirlink"}},
      {"alpha.txt*", {"Alpha.TXT"}},
      {"alpha.txtx*", {}},             // longer than the name
      {"b?TA*", {"beta.txt"}},
      {"RO.*", {"ro.txt"}},
      {"run.sh.*", {"run.sh"}},
      {"\xE3\x81\x82*", {"\xE3\x81\x82.txt"}},
  };
  for (const Case &c : cases) EXPECT_EQ(names(dosAt(c.pattern)), c.names) << c.pattern;
  // Twelve entries of the fixture and the UTF-8 name added above.
  EXPECT_EQ(names(dosAt("*.*")).size(), 13u);
  EXPECT_EQ(names(dosAt("*")).size(), 13u);
}

TEST_F(FindTest, SearchRelativeToDrivesAndDirectories) {
  ASSERT_EQ(host::chdir(dosAt("dir").c_str()), 0);
  // touch builds an absolute path, so the change of directory just made does not affect where the
  // file goes.
  touch("dir/inner.c");
  EXPECT_EQ(names("*.c"), (std::set<std::string>{"inner.c"}));
  // A drive letter without a separator means that drive's current directory, here "dir".
  EXPECT_EQ(names("C:*.c"), (std::set<std::string>{"inner.c"}));
  EXPECT_EQ(names("..\\*.sh"), (std::set<std::string>{"run.sh"}));
  EXPECT_EQ(names(at("r*.sh")), (std::set<std::string>{"run.sh"}));  // host separators
  // A junk non-null value shows that findFirst itself sets the handle to null when it fails.
  host::FindHandle *h = reinterpret_cast<host::FindHandle *>(1);
  host::FindRecord rec;
  EXPECT_EQ(host::findFirst("Q:\\*", 0x37, h, rec), ENOENT);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(host::findFirst((dosAt("missing") + "\\*").c_str(), 0x37, h, rec), ENOENT);
  EXPECT_EQ(host::findFirst("", 0x37, h, rec), ENOENT);
  // No match in an existing directory gives the same error as a missing directory or an unmapped
  // drive.
  EXPECT_EQ(host::findFirst(dosAt("nomatch*").c_str(), 0x37, h, rec), ENOENT);
  EXPECT_EQ(h, nullptr);
}

TEST_F(FindTest, NameWithoutWildcardsFindsThatEntryAlone) {
  struct Case { std::string pattern; const char *name; unsigned attr; };
  // A trailing separator asks for the directory's own entry, returned as ".". The device "nul" is
  // found by name although the scratch directory has no such file.
  const Case cases[] = {
      {dosAt("beta.txt"), "beta.txt", 0x20},
      {dosAt("dir"), "dir", 0x10},
      {dosAt("dir") + "\\", ".", 0x10},
      {dosAt("dir") + "\\..", "..", 0x10},
      {dosAt("dangling"), "dangling", 0x04},
      {dosAt(".hidden"), ".hidden", 0x22},
      {"nul", "nul", 0x04},
  };
  for (const Case &c : cases) {
    host::FindHandle *h = nullptr;
    host::FindRecord rec;
    ASSERT_EQ(host::findFirst(c.pattern.c_str(), 0x37, h, rec), 0) << c.pattern;
    EXPECT_EQ(rec.name, c.name) << c.pattern;
    EXPECT_EQ(rec.attr, c.attr) << c.pattern;
    // Asked twice, since the end of a search must stay the end until the handle is closed.
    EXPECT_EQ(host::findNext(h, rec), ENOENT) << c.pattern;
    EXPECT_EQ(host::findNext(h, rec), ENOENT) << c.pattern;
    host::findClose(h);
  }
  host::FindHandle *h = nullptr;
  host::FindRecord rec;
  // Without wildcards the case must match, unlike in a pattern: "*.TXT" style matching would have
  // found beta.txt.
  EXPECT_EQ(host::findFirst(dosAt("BETA.TXT").c_str(), 0x37, h, rec), ENOENT);  // as opening would
  EXPECT_EQ(host::findFirst(dosAt("absent").c_str(), 0x37, h, rec), ENOENT);
  EXPECT_EQ(h, nullptr);
}

TEST_F(FindTest, SearchesOpenAtOnceAreIndependent) {
  mkdirs("two");
  touch("two/a");
  touch("two/b");
  host::FindHandle *h1 = nullptr, *h2 = nullptr, *h3 = nullptr;
  host::FindRecord r1, r2, r3;
  ASSERT_EQ(host::findFirst(dosAt("*.txt").c_str(), 0x37, h1, r1), 0);
  // "?" takes one-character names, so "." is found and ".." is not.
  ASSERT_EQ(host::findFirst(dosAt("two\\?").c_str(), 0x37, h2, r2), 0);
  // findFirst has already delivered one record for each search, so the sets start with it. The
  // second search is then drained while the first is halfway, which would disturb it if they
  // shared state.
  std::set<std::string> first{r1.name}, second{r2.name};
  while (host::findNext(h2, r2) == 0) second.insert(r2.name);
  while (host::findNext(h1, r1) == 0) first.insert(r1.name);
  EXPECT_EQ(first, (std::set<std::string>{"Alpha.TXT", "beta.txt", "ro.txt"}));
  EXPECT_EQ(second, (std::set<std::string>{".", "a", "b"}));
  host::findClose(h1);
  host::findClose(h2);
  // Left early: closing frees everything (the sanitizer build checks).
  ASSERT_EQ(host::findFirst(dosAt("*").c_str(), 0x37, h3, r3), 0);
  host::findClose(h3);
  host::findClose(nullptr);
  EXPECT_EQ(host::findNext(nullptr, r3), ENOENT);
}

TEST_F(FindTest, DateAndTimeWordsInLocalTime) {
  // A failed ASSERT inside the lambda leaves just the lambda; the test goes on.
  auto setTime = [&](const char *name, int year, int mon, int day, int h, int m, int s) {
    std::tm tm{};
    tm.tm_year = year - 1900; tm.tm_mon = mon - 1; tm.tm_mday = day;
    // -1 lets mktime work out whether daylight saving time applies on that date.
    tm.tm_hour = h; tm.tm_min = m; tm.tm_sec = s; tm.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at(name).c_str(), times, 0), 0);
  };
  setTime("beta.txt", 2009, 6, 15, 13, 45, 31);
  setTime("ro.txt", 1975, 3, 3, 3, 3, 3);
  setTime("README", 2150, 1, 1, 0, 0, 0);
  struct Case { const char *name; int y, mo, d, h, mi, s; };
  // Seconds are stored in steps of two, so 31 comes back as 30. Years before 1980 become the first
  // moment the format can hold, and years after 2107 (1980 + 127, seven bits) the last.
  const Case cases[] = {
      {"beta.txt", 2009, 6, 15, 13, 45, 30},
      {"ro.txt", 1980, 1, 1, 0, 0, 0},
      {"README", 2107, 12, 31, 23, 59, 58},
  };
  const auto found = all(dosAt("*"));
  for (const Case &c : cases) {
    const host::FindRecord &r = found.at(c.name);
    // For 2009-06-15 the date word is (29 << 9) | (6 << 5) | 15 = 0x3ACF, and 13:45:30 is (13 <<
    // 11) | (45 << 5) | 15 = 0x6DAF.
    EXPECT_EQ(r.fdate & 0x1F, c.d) << c.name;
    EXPECT_EQ((r.fdate >> 5) & 0x0F, c.mo) << c.name;
    EXPECT_EQ((r.fdate >> 9) + 1980, c.y) << c.name;
    EXPECT_EQ((r.ftime & 0x1F) * 2, c.s) << c.name;
    EXPECT_EQ((r.ftime >> 5) & 0x3F, c.mi) << c.name;
    EXPECT_EQ(r.ftime >> 11, c.h) << c.name;
  }
}

TEST_F(FindTest, LargeDirectoryListsEveryEntryOnce) {
  mkdirs("big");
  for (int i = 0; i < 3000; ++i) touch("big/f" + std::to_string(i) + ".dat");
  EXPECT_EQ(all(dosAt("big\\*.*")).size(), 3002u);
  // f10 to f19: "?" needs a character, which rules out f1, and takes only one, which rules out
  // f100.
  EXPECT_EQ(names(dosAt("big\\F1?.DAT")).size(), 10u);
}

// A directory this large is read ahead and described by several threads:
// the records must be what the one-by-one search gives.
TEST_F(FindTest, LargeDirectoryRecordsMatchSmallOnes) {
  mkdirs("big");
  // Multiples of three are executable, hence f9 is and f7 is not in the checks below.
  for (int i = 0; i < 3000; ++i) touch("big/f" + std::to_string(i), "xy", i % 3 ? 0644 : 0755);
  touch("big/.hidden");
  mkdirs("big/sub");
  ASSERT_EQ(::symlink("sub", at("big/link").c_str()), 0);
  const auto found = all(dosAt("big\\*"));
  ASSERT_EQ(found.size(), 3000u + 5u);   // ., .., .hidden, sub, link
  EXPECT_EQ(found.at("f7").size, 2u);
  EXPECT_FALSE(found.at("f7").ownerExecutable);
  EXPECT_TRUE(found.at("f9").ownerExecutable);
  EXPECT_EQ(found.at("f9").attr, host::ATTR_ARCHIVE);
  EXPECT_EQ(found.at(".hidden").attr & host::ATTR_HIDDEN, host::ATTR_HIDDEN);
  EXPECT_TRUE(found.at("link").isLink);
  EXPECT_EQ(found.at("link").attr & host::ATTR_DIRECTORY, host::ATTR_DIRECTORY);
  // Without the hidden and directory bits in the mask, those entries stay out.
  const auto plain = names(dosAt("big\\*"), host::ATTR_READONLY | host::ATTR_ARCHIVE);
  EXPECT_EQ(plain.size(), 3000u);
  EXPECT_EQ(plain.count(".hidden") + plain.count("sub") + plain.count("link"), 0u);
  // A name without wildcards describes one entry, which gives a reference for the date and time
  // words of the large listing.
  for (const std::string name : {"f0", "f1", "f2999"}) {
    const auto one = all(dosAt("big\\" + name));
    ASSERT_EQ(one.size(), 1u) << name;
    EXPECT_EQ(one.begin()->second.fdate, found.at(name).fdate) << name;
    EXPECT_EQ(one.begin()->second.ftime, found.at(name).ftime) << name;
  }
}

}  // namespace
