/*
 * Runs directory searches, path conversion, directory and drive changes, temporary names and file
 * status against real files on a POSIX host, with paths mostly in DOS form. A search starts in the
 * ZuDir constructor, moves on with ++ and is over when *d is null. The current directory, the
 * drive table and the special folders are shared by the process, so tests that alter the table or
 * the folders put them back at the end.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "fs_fixture.h"
#include "fs/zudir.h"
#include "platform/host.h"

namespace {

using ZuDirTest = ScratchDir;

struct Seen {
  unsigned attr;
  bool link, exec;
  std::uint64_t size;
};

// Keying by name makes the checks independent of search order. A name reported twice would
// collapse into one entry, so the size counts distinct names.
std::map<std::string, Seen> listAll(const std::string &pattern) {
  std::map<std::string, Seen> m;
  for (ZuDir d(pattern.c_str()); *d; ++d) m[d.name()] = {d.attr(), d.isLink(), d.ownerExecutable(), d.size()};
  return m;
}

// The count includes ".", ".." and the descriptor that opendir() itself holds. This surplus is the
// same in each call, so only the difference between two results means anything.
int openDescriptors() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST_F(ZuDirTest, EnumeratesEntriesWithTheirAttributes) {
  file("plain.txt", "12345");
  file(".hidden");
  file("ro.txt", "", 0444);
  file("tool", "#!/bin/sh\n", 0755);
  mkdir("sub");
  ASSERT_EQ(symlink("plain.txt", (dir + "/link").c_str()), 0);

  const auto m = listAll(dosDir + "\\*");
  ASSERT_EQ(m.size(), 8u);   // the six above, "." and ".."
  // In these checks 0x10 marks a directory, 0x02 a name with a leading dot and 0x01 a file without
  // write permission; a plain writable file has exactly 0x20.
  EXPECT_TRUE(m.at(".").attr & 0x10);
  EXPECT_TRUE(m.at("..").attr & 0x10);
  EXPECT_EQ(m.at("plain.txt").attr, 0x20u);
  EXPECT_EQ(m.at("plain.txt").size, 5u);
  EXPECT_FALSE(m.at("plain.txt").link);
  EXPECT_TRUE(m.at(".hidden").attr & 0x02);
  EXPECT_TRUE(m.at("ro.txt").attr & 0x01);
  EXPECT_FALSE(m.at("plain.txt").attr & 0x01);
  EXPECT_EQ(m.at("sub").attr & 0x10, 0x10u);
  EXPECT_TRUE(m.at("tool").exec);
  EXPECT_FALSE(m.at("plain.txt").exec);
  // A link is reported as what it points to, and flagged.
  EXPECT_TRUE(m.at("link").link);
  EXPECT_EQ(m.at("link").attr, 0x20u);
  EXPECT_EQ(m.at("link").size, 5u);
}

TEST_F(ZuDirTest, PatternSlashesAndStatOfTheCurrentEntry) {
  file("a.txt", "xy");
  file("b.log");
  enter();
  const auto m = listAll("./*.TXT");   // case folded, "/" accepted
  ASSERT_EQ(m.size(), 1u);
  ZuDir d("*.txt");
  ASSERT_TRUE(d.more());
  // The caller owns the object that stat() returns, hence the unique_ptr.
  std::unique_ptr<ZuFileStat> st(d.stat());
  EXPECT_STREQ(st->name(), "a.txt");
  EXPECT_EQ(st->size(), 2u);
  EXPECT_EQ(st->attr(), d.attr());
  ++d;
  EXPECT_FALSE(d.more());
  EXPECT_EQ(*d, nullptr);
  EXPECT_FALSE(ZuDir("nothing*").more());
}

TEST_F(ZuDirTest, SeveralSearchesOpenAtOnce) {
  for (const char *n : {"a1", "b1", "c1", "d1"}) file(n);
  ZuDir outer((dosDir + "\\?1").c_str());
  int outerCount = 0, innerTotal = 0;
  // Each outer step runs a complete inner search, so the position must belong to the object and
  // not be shared: 4 outer entries times 4 inner ones gives 16.
  for (; *outer; ++outer) {
    ++outerCount;
    for (ZuDir inner((dosDir + "\\?1").c_str()); *inner; ++inner) ++innerTotal;
  }
  EXPECT_EQ(outerCount, 4);
  EXPECT_EQ(innerTotal, 16);
}

TEST_F(ZuDirTest, SearchesLeftEarlyOrRestartedDoNotLeakHandles) {
  for (const char *n : {"a", "b", "c"}) file(n);
  const std::string pat = dosDir + "\\*";
  const int before = openDescriptors();
  // Each round abandons two searches, one by restarting and one by destruction. With so many
  // rounds, even one handle lost per round would show up in the count or exhaust a usual
  // descriptor limit.
  for (int i = 0; i < 3000; ++i) {
    ZuDir d(pat.c_str());
    ASSERT_TRUE(d.more());
    d.findfirst(pat.c_str(), 0x37);   // a second search on the same object
  }
  EXPECT_EQ(openDescriptors(), before);
}

// The result is 0 as soon as something matches, with case ignored in patterns, and 1 rather than
// -1 when nothing does.
TEST_F(ZuDirTest, AccessFindsHiddenFilesDirectoriesAndPatterns) {
  file(".secret");
  mkdir("d");
  file("x.txt");
  enter();
  EXPECT_EQ(ZuDir::access(".secret"), 0);
  EXPECT_EQ(ZuDir::access("d"), 0);
  EXPECT_EQ(ZuDir::access("*.txt"), 0);
  EXPECT_EQ(ZuDir::access("X*.TXT"), 0);
  EXPECT_EQ(ZuDir::access("*.bak"), 1);
  EXPECT_EQ(ZuDir::access("missing"), 1);
}

TEST(ZuDirFilter, HomeFoldersAndDots) {
  // The folder table outlives this test, so the entry is removed at the end. The key is lower
  // case, and "~Docs/x" must find it too.
  ZuDir::specialFolder.put("docs", new ZuString("D:\\doc"));
  struct Case {
    const char *home, *profile, *in, *want;
  } cases[] = {
      {"C:\\home", nullptr, "~/bin", "C:\\home\\bin"},
      {"C:\\home", nullptr, "~", "C:\\home"},
      {nullptr, "C:\\users\\me", "~\\bin", "C:\\users\\me\\bin"},
      {nullptr, nullptr, "~/bin", "~\\bin"},
      {"C:\\home", nullptr, "~docs\\x", "D:\\doc\\x"},
      {"C:\\home", nullptr, "~Docs/x", "D:\\doc\\x"},
      {"C:\\home", nullptr, "~nofolder\\x", "~nofolder\\x"},
      {nullptr, nullptr, ".../x", "..\\..\\x"},
      {nullptr, nullptr, "..../x", "..\\..\\..\\x"},
      {nullptr, nullptr, "...", "..\\.."},
      {nullptr, nullptr, "a/.../x", "a\\...\\x"},
      {nullptr, nullptr, "../x", "..\\x"},
      {"C:\\home\\", nullptr, "~/x", "C:\\home\\x"},
  };
  // USERPROFILE serves when HOME has no value, and an unknown "~name" stays as written. A leading
  // run of n dots, three or more, climbs n-1 levels: "..../x" becomes "..\..\..\x". The same run
  // further inside a path is left alone.
  for (const Case &c : cases) {
    const EnvVar h("HOME", c.home), p("USERPROFILE", c.profile);
    // The prefix must survive, which shows that filter() appends to its output instead of
    // replacing it.
    ZuString out("pre:");
    EXPECT_EQ(ZuDir::filter(c.in, out), 0);
    EXPECT_STREQ(out.chars(), (std::string("pre:") + c.want).c_str()) << c.in;
  }
  ZuDir::specialFolder.remove("docs");
}

// A run of slashes and backslashes in any mix becomes one backslash. This includes a leading pair,
// so "\\server" comes out as "\server".
TEST(ZuDirFilter, SeparatorsAreReduced) {
  struct Case {
    const char *in, *want;
  } cases[] = {
      {"c://dos\\\\bin/", "c:\\dos\\bin\\"},
      {"a\\/b", "a\\b"},
      {"\\\\server\\share", "\\server\\share"},
      {"plain", "plain"},
      // The trail byte 0x5C of a double-byte character is no separator.
      {"\x95\x5c/x", "\x95\x5c\\x"},
      {"\x95\x5c\x95\x5c", "\x95\x5c\x95\x5c"},
  };
  for (const Case &c : cases) {
    ZuString out;
    ZuDir::f2b(c.in, out);
    EXPECT_STREQ(out.chars(), c.want) << c.in;
  }
}

TEST_F(ZuDirTest, ChdirWithTrailingSeparatorsSlashesAndDots) {
  mkdir("a/b/c");
  ZuString cwd;
  ASSERT_EQ(ZuDir::chdir((dosDir + "/a/b/c/").c_str()), 0);
  ZuDir::getcwd(cwd);
  EXPECT_EQ(std::string(cwd.chars()), dosDir + "\\a\\b\\c");
  // Three dots mean two levels up, from a\b\c to a.
  ASSERT_EQ(ZuDir::chdir("..."), 0);
  ZuDir::getcwd(cwd);
  EXPECT_EQ(std::string(cwd.chars()), dosDir + "\\a");
  ASSERT_EQ(ZuDir::chdir("C:/"), 0);
  ZuDir::getcwd(cwd);
  EXPECT_STREQ(cwd.chars(), "C:\\");
  // A path without a drive letter is taken on the current drive, here C.
  ASSERT_EQ(ZuDir::chdir("\\usr"), 0);
  ZuDir::getcwd(cwd);
  EXPECT_STREQ(cwd.chars(), "C:\\usr");
  ASSERT_EQ(ZuDir::chdir("/tmp"), 0);
  ZuDir::getcwd(cwd);
  EXPECT_STREQ(cwd.chars(), "C:\\tmp");
  // A failed change must leave the current directory as it was, so the next check still expects
  // C:\tmp.
  EXPECT_EQ(ZuDir::chdir((dosDir + "\\missing").c_str()), -1);
  ZuDir::getcwd(cwd);
  EXPECT_STREQ(cwd.chars(), "C:\\tmp");
  EXPECT_EQ(ZuDir::getcwdrive(), 'C');
}

TEST_F(ZuDirTest, ChdirAcrossDrivesOfTheDriveTable) {
  mkdir("droot/tmp/deep");
  {
    const EnvVar drives("TOVDOS_DRIVES", ("C=/;D=" + dir + "/droot").c_str());
    // The new value of TOVDOS_DRIVES takes effect only when host::init() runs again.
    host::init();
    ZuString cwd;
    ASSERT_EQ(ZuDir::chdir("D:tmp"), 0);   // relative to D's current directory, its root
    ZuDir::getcwd(cwd);
    EXPECT_STREQ(cwd.chars(), "D:\\tmp");
    EXPECT_EQ(ZuDir::getcwdrive(), 'D');
    ASSERT_EQ(ZuDir::chdir("deep\\"), 0);
    ZuDir::getcwd(cwd);
    EXPECT_STREQ(cwd.chars(), "D:\\tmp\\deep");
    ZuDir::chdrive('C');
    EXPECT_EQ(ZuDir::getcwdrive(), 'C');
    ASSERT_EQ(ZuDir::chdir("D:/"), 0);
    ZuDir::getcwd(cwd);
    EXPECT_STREQ(cwd.chars(), "D:\\");
    // An unknown drive is refused and the current drive stays D.
    EXPECT_EQ(ZuDir::chdir("Q:\\"), -1);   // not in the table
    EXPECT_EQ(ZuDir::getcwdrive(), 'D');
    // Leave D while the table still knows it; its root lies in the scratch directory.
    ZuDir::chdir("C:\\");
  }
  // By now the variable has left its scope, so this rebuilds the table without the test's D drive.
  host::init();
}

TEST_F(ZuDirTest, TempNamesAreFreshPrivateFilesInTmp) {
  const EnvVar temp("TEMP", nullptr), tmp("TMP", dir.c_str());
  const std::string first = ZuDir::tempfn().chars();
  const std::string second = ZuDir::tempfn().chars();
  EXPECT_NE(first, second);
  std::string tmpDos;
  host::toDos(dir.c_str(), tmpDos);
  for (const std::string &name : {first, second}) {
    ASSERT_EQ(name.rfind(tmpDos + "\\", 0), 0u) << name;
    // Swaps the DOS directory for its host form; the + 1 skips the backslash between directory and
    // name.
    const std::string host = dir + "/" + name.substr(tmpDos.size() + 1);
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0) << host;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
  }
}

TEST_F(ZuDirTest, FileStatByName) {
  file("f.txt", "abc", 0444);
  mkdir("d");
  enter();
  std::unique_ptr<ZuFileStat> drive(ZuFileStat::stat("C:"));
  ASSERT_NE(drive, nullptr);
  EXPECT_STREQ(drive->name(), "C:");
  EXPECT_TRUE(drive->isDir());
  std::unique_ptr<ZuFileStat> f(ZuFileStat::stat("f.txt"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size(), 3u);
  // Status by name gives the read-only bit alone here, without the 0x20 that a directory search
  // reports for a plain file.
  EXPECT_EQ(f->attr(), 0x01u);
  EXPECT_GE(f->stamp().year, 2020);
  std::unique_ptr<ZuFileStat> d(ZuFileStat::stat("d/"));
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name(), "d/");
  EXPECT_EQ(d->attr(), 0x10u);
  EXPECT_EQ(ZuFileStat::stat("missing"), nullptr);
}

TEST(ZuTimeStamp, WordsAndOrder) {
  // 2009-12-31 23:59:58 and 2010-01-01 00:00:00
  const ZuTimeStamp old((29 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29);
  const ZuTimeStamp young((30 << 9) | (1 << 5) | 1, 0);
  EXPECT_EQ(old.year, 2009);
  EXPECT_EQ(old.month, 12);
  EXPECT_EQ(old.day, 31);
  EXPECT_EQ(old.hour, 23);
  EXPECT_EQ(old.minute, 59);
  EXPECT_EQ(old.second, 58);
  // The order is reversed: the older stamp compares greater, so an ascending sort puts the newest
  // first.
  EXPECT_GT(old.compare(young), 0);
  EXPECT_LT(young.compare(old), 0);
  EXPECT_EQ(old.compare(old), 0);
  // Time 0 falls on the last day of 1969 in time zones west of Greenwich, so both years are
  // accepted.
  const ZuTimeStamp t = ZuTimeStamp::fromTime(0);
  EXPECT_TRUE(t.year == 1970 || t.year == 1969);
}

TEST(ZuDirShortcut, NoShortcutReader) {
  char target[8] = "junk";
  // Besides returning -1, the call must empty the buffer, so that the old content cannot pass for
  // a target.
  EXPECT_EQ(ZuDir::read_shortcut("x.lnk", target, sizeof target), -1);
  EXPECT_STREQ(target, "");
}

}  // namespace
