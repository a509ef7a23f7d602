/*
 * Checks how the host layer translates between DOS and host paths, keeps a current directory for
 * each drive and prepares the environment in init. Most tests call mapDrives, whose D and E roots
 * lie below C's root "/", so a host path can belong to two drives and the choice between them
 * shows. Changes of directory are checked from both sides: host::getcwd gives the DOS view and
 * hostCwd the real working directory of the process. Tests that need another drive table set
 * TOVDOS_DRIVES and call host::init again.
 */
#include <cerrno>
#include <cstdlib>

#include "tests/foundation/textmode.h"
#include "tests/platform/host_fixture.h"

namespace {

using PathsTest = HostTest;

TEST_F(PathsTest, DefaultTableIsOneDriveAtTheRoot) {
  unsetenv("TOVDOS_DRIVES");
  mkdirs("x");
  ASSERT_EQ(::chdir(at("x").c_str()), 0);
  host::init();
  EXPECT_EQ(host::getdrive(), 'C');
  EXPECT_TRUE(host::driveMapped('c'));
  EXPECT_FALSE(host::driveMapped('D'));
  EXPECT_EQ(host::driveRoot('C'), "/");
  // An unmapped drive has an empty root.
  EXPECT_EQ(host::driveRoot('D'), "");
  std::string cwd;
  EXPECT_EQ(host::getcwd(cwd), 0);
  EXPECT_EQ(cwd, dosAt("x"));
  std::string dos;
  host::toDos("/tmp/x", dos);
  EXPECT_EQ(dos, "C:\\tmp\\x");
  host::toDos("/", dos);
  EXPECT_EQ(dos, "C:\\");

  // Both separators, from the root of the current drive.
  std::string back = dosAt("");
  ASSERT_EQ(host::chdir(back.substr(2).c_str()), 0);  // "\tmp\tovdos-host-..."
  EXPECT_EQ(hostCwd(), dir_);
  ASSERT_EQ(host::chdir((at("x") + "/").c_str()), 0);
  EXPECT_EQ(hostCwd(), at("x"));
}

TEST_F(PathsTest, HostPathOfDosPath) {
  mapDrives(at("d"));
  // These three calls give each drive its own directory: E its root, D \sub and C the scratch
  // directory. The last also makes C current, so rows without a drive letter resolve there.
  ASSERT_EQ(host::chdir("E:\\"), 0);
  ASSERT_EQ(host::chdir("D:\\sub"), 0);  // D current, in \sub
  ASSERT_EQ(host::chdir(("C:" + dir_).c_str()), 0);  // C current, in the scratch directory
  struct Case { const char *dos; std::string host; };
  // "d:a" starts from D's directory and becomes d/sub/a, while "D:\a" starts from the root. Extra
  // and trailing separators vanish, and "nul" is the null device in any case, with or without a
  // colon.
  const Case cases[] = {
      {"D:\\a\\b", at("d/a/b")},
      {"D:/a//b/", at("d/a/b")},
      {"d:a", at("d/sub/a")},
      {"D:", at("d/sub")},
      {"D:..\\..\\..", at("d")},        // never above the drive's root
      {"D:\\..\\x", at("d/x")},
      {"E:.\\y\\.", at("e/y")},
      {"\\usr\\bin", "/usr/bin"},
      {"/usr/bin", "/usr/bin"},
      {"rel\\f.txt", at("rel/f.txt")},
      {"..", at("").substr(0, dir_.rfind('/'))},
      {"nul", "/dev/null"},
      {"NUL", "/dev/null"},
      {"Nul:", "/dev/null"},
      {"\x95\x5C\\x", at("\x95\x5C/x")},          // Shift-JIS: a trail byte 0x5C does not
  };
  for (const Case &c : cases) {
    std::string host;
    EXPECT_EQ(host::toHost(c.dos, host), 0) << c.dos;
    EXPECT_EQ(host, c.host) << c.dos;
  }
  {
    // In utf8 the same byte 0x5C after a character separates.
    TextMode u(ZuCodeset::utf8);
    for (const Case &c : {Case{"\xE3\x81\x82\\x", at("\xE3\x81\x82/x")}, Case{"\x95\x5C\\x", at("\x95/x")}}) {
      std::string host;
      EXPECT_EQ(host::toHost(c.dos, host), 0) << c.dos;
      EXPECT_EQ(host, c.host) << c.dos;
    }
  }
  // An unmapped drive, with or without a path, and an empty path are errors.
  for (const char *bad : {"Q:\\x", "q:", ""}) {
    std::string host = "unchanged";
    errno = 0;
    EXPECT_EQ(host::toHost(bad, host), -1) << bad;
    EXPECT_EQ(errno, ENOENT) << bad;
  }
}

TEST_F(PathsTest, EachDriveKeepsItsDirectory) {
  mapDrives(at("d"));
  std::string cwd;
  host::getcwd(cwd);
  EXPECT_EQ(cwd, "D:\\");
  EXPECT_EQ(host::getdrive(), 'D');

  ASSERT_EQ(host::chdir("sub\\"), 0);     // trailing separator
  host::getcwd(cwd);
  EXPECT_EQ(cwd, "D:\\sub");
  EXPECT_EQ(hostCwd(), at("d/sub"));

  ASSERT_EQ(host::chdir("E:"), 0);        // drive prefix alone: E current, at its root
  EXPECT_EQ(host::getdrive(), 'E');
  EXPECT_EQ(hostCwd(), at("e"));

  ASSERT_EQ(host::chdrive('d'), 0);       // back to D's own directory
  host::getcwd(cwd);
  EXPECT_EQ(cwd, "D:\\sub");
  EXPECT_EQ(hostCwd(), at("d/sub"));

  ASSERT_EQ(host::chdir(".."), 0);
  ASSERT_EQ(host::chdir(".\\sub\\.\\..\\sub"), 0);
  host::getcwd(cwd);
  EXPECT_EQ(cwd, "D:\\sub");
  ASSERT_EQ(host::chdir("\\"), 0);
  host::getcwd(cwd);
  EXPECT_EQ(cwd, "D:\\");

  // A changed directory on another drive does not move the current one.
  ASSERT_EQ(host::chdir("D:\\sub"), 0);
  ASSERT_EQ(host::chdrive('E'), 0);
  std::string full;
  // E is current, yet "D:x" still resolves from the directory D was left in.
  ASSERT_EQ(host::fullpath("D:x", full), 0);
  EXPECT_EQ(full, "D:\\sub\\x");
}

TEST_F(PathsTest, FailedChangesLeaveEverythingAsItWas) {
  mapDrives(at("d"));
  touch("d/file");
  ASSERT_EQ(host::chdir("D:\\sub"), 0);
  struct Case { const char *path; int err; };
  const Case cases[] = {
      {"E:\\missing", ENOENT}, {"Q:\\", ENOENT}, {"D:\\file", ENOTDIR}, {"nul", ENOTDIR}, {"", ENOENT},
  };
  for (const Case &c : cases) {
    // Cleared so that a value left by an earlier row cannot pass for this one.
    errno = 0;
    EXPECT_EQ(host::chdir(c.path), -1) << c.path;
    EXPECT_EQ(errno, c.err) << c.path;
    // Both views are compared, since a failure halfway could move the process but not the drive
    // table, or the reverse.
    std::string cwd;
    host::getcwd(cwd);
    EXPECT_EQ(cwd, "D:\\sub") << c.path;
    EXPECT_EQ(hostCwd(), at("d/sub")) << c.path;
  }
  EXPECT_EQ(host::chdrive('Q'), -1);
  EXPECT_EQ(host::chdrive('1'), -1);
  EXPECT_EQ(host::getdrive(), 'D');
}

TEST_F(PathsTest, ChdriveFallsBackToTheRootWhenItsDirectoryHasGone) {
  mapDrives(at("d"));
  mkdirs("e/gone");
  ASSERT_EQ(host::chdir("E:\\gone"), 0);
  // Leaving E keeps \gone as its remembered directory. The rmdir then makes that stale without
  // removing the directory the process is in.
  ASSERT_EQ(host::chdir("D:\\"), 0);
  ASSERT_EQ(::rmdir(at("e/gone").c_str()), 0);
  ASSERT_EQ(host::chdrive('E'), 0);
  std::string cwd;
  host::getcwd(cwd);
  EXPECT_EQ(cwd, "E:\\");
  EXPECT_EQ(hostCwd(), at("e"));
}

TEST_F(PathsTest, StartUpPicksTheDriveHoldingTheWorkingDirectory) {
  // The start directory d/sub lies below both C's "/" and D's root.
  mapDrives(at("d/sub"));
  EXPECT_EQ(host::getdrive(), 'D');  // D's root is longer than C's "/"
  std::string s;
  host::getcwd(s);
  EXPECT_EQ(s, "D:\\sub");
  host::fullpath("C:", s);
  EXPECT_EQ(s, "C:\\");               // other drives start at their root
  host::fullpath("E:", s);
  EXPECT_EQ(s, "E:\\");
}

TEST_F(PathsTest, WorkingDirectoryOnNoDriveStartsAtTheFirstRoot) {
  mkdirs("d");
  mkdirs("elsewhere");
  // E comes first in the list but its directory is missing, so D supplies the first root that can
  // be entered. init also moves the process there.
  setenv("TOVDOS_DRIVES", ("E=" + at("e-missing") + ";D=" + at("d")).c_str(), 1);
  ASSERT_EQ(::chdir(at("elsewhere").c_str()), 0);
  host::init();
  EXPECT_EQ(host::getdrive(), 'D');
  EXPECT_EQ(hostCwd(), at("d"));
  EXPECT_FALSE(host::driveMapped('C'));
  EXPECT_EQ(host::chdrive('E'), -1);    // mapped, but its root does not exist
  EXPECT_EQ(host::getdrive(), 'D');
  std::string dos;
  // With C unmapped no root contains this path, so it gets DOS separators but no drive letter.
  host::toDos("/etc/passwd", dos);      // below no drive
  EXPECT_EQ(dos, "\\etc\\passwd");
}

TEST_F(PathsTest, BadDriveEntriesAreIgnored) {
  mkdirs("d");
  // A digit as letter, an empty entry, a relative root and an entry without "=" are passed over;
  // only F is usable. One usable entry is enough to keep the default C out.
  setenv("TOVDOS_DRIVES", ("1=/x;;D=relative;E;F=" + at("d") + "/").c_str(), 1);
  testing::internal::CaptureStderr();
  host::init();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\"1=/x\""), std::string::npos) << err;
  EXPECT_NE(err.find("\"D=relative\""), std::string::npos) << err;
  EXPECT_FALSE(host::driveMapped('D'));
  EXPECT_EQ(host::driveRoot('F'), at("d"));  // trailing separator dropped
  EXPECT_FALSE(host::driveMapped('C'));

  setenv("TOVDOS_DRIVES", "1=/x", 1);         // nothing usable: the default table
  testing::internal::CaptureStderr();
  host::init();
  // Called for its effect alone: it ends the capture, so the warning stays out of the test output.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(host::driveRoot('C'), "/");
}

TEST_F(PathsTest, DosFormPicksTheLongestRoot) {
  mapDrives(at("d"));
  struct Case { std::string host; std::string dos; };
  // A root matches only at a separator: ".../dd" begins with ".../d" but belongs to C. Dots and
  // doubled separators are resolved from the text alone, as neither x nor y exists below e.
  const Case cases[] = {
      {at("d"), "D:\\"},
      {at("d/sub/f.txt"), "D:\\sub\\f.txt"},
      {at("dd"), dosAt("dd")},             // a longer name is not below D
      {at("e//x/../y/."), "E:\\y"},
      {"/usr/bin", "C:\\usr\\bin"},
  };
  for (const Case &c : cases) {
    std::string dos;
    host::toDos(c.host.c_str(), dos);
    EXPECT_EQ(dos, c.dos) << c.host;
  }
  ASSERT_EQ(host::chdir("D:\\sub"), 0);
  std::string dos;
  host::toDos("rel/x", dos);               // relative to the current directory
  EXPECT_EQ(dos, "D:\\sub\\rel\\x");
}

TEST_F(PathsTest, FullPath) {
  mapDrives(at("d/sub"));
  struct Case { const char *dos; const char *full; };
  // D is current in \sub, so "..\y" gives D:\y and a leading separator starts at D's root. E was
  // never entered and resolves from its root, with its letter in upper case.
  const Case cases[] = {
      {"x.txt", "D:\\sub\\x.txt"}, {"..\\y", "D:\\y"},        {"\\a/b", "D:\\a\\b"},
      {"C:/usr//lib/", "C:\\usr\\lib"}, {"e:z", "E:\\z"}, {".", "D:\\sub"},
  };
  for (const Case &c : cases) {
    std::string full;
    EXPECT_EQ(host::fullpath(c.dos, full), 0) << c.dos;
    EXPECT_EQ(full, c.full) << c.dos;
  }
  std::string full;
  EXPECT_EQ(host::fullpath("Z:\\a", full), -1);
}

TEST_F(PathsTest, SplitPath) {
  struct Case { const char *path, *dir, *last; };
  // The directory part keeps its last separator or colon, so both parts joined give the path back.
  // The two bytes 0x95 0x5C are one Shift-JIS character, so the second does not split it.
  const Case cases[] = {
      {"C:\\tmp\\*.txt", "C:\\tmp\\", "*.txt"}, {"C:*.c", "C:", "*.c"},
      {"a/b\\c", "a/b\\", "c"},                  {"name", "", "name"},
      {"\\", "\\", ""},                          {"\x95\x5C", "", "\x95\x5C"},
  };
  for (const Case &c : cases) {
    std::string dir, last;
    host::splitPath(c.path, dir, last);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(last, c.last) << c.path;
  }
}

TEST_F(PathsTest, InitRewritesPathAndSetsTmp) {
  setenv("PATH", "/usr/local/bin:/usr/bin::/bin", 1);
  unsetenv("TEMP");
  unsetenv("TMP");
  setenv("TMPDIR", "/var/tmp", 1);
  host::init();
  // The empty element between "::" survives as ";;".
  EXPECT_STREQ(getenv("PATH"), "/usr/local/bin;/usr/bin;;/bin");
  // TMP is taken from TMPDIR when neither TEMP nor TMP is set.
  EXPECT_STREQ(getenv("TMP"), "/var/tmp");
  EXPECT_EQ(getenv("TEMP"), nullptr);

  // The first init has set TMP, so it must be removed before the fallback to /tmp can show.
  unsetenv("TMP");
  unsetenv("TMPDIR");
  host::init();
  EXPECT_STREQ(getenv("PATH"), "/usr/local/bin;/usr/bin;;/bin");  // a second call changes nothing
  EXPECT_STREQ(getenv("TMP"), "/tmp");

  setenv("TEMP", "/somewhere", 1);
  unsetenv("TMP");
  host::init();
  EXPECT_EQ(getenv("TMP"), nullptr);  // TEMP is enough
}

TEST_F(PathsTest, HostPathListForChildren) {
  mapDrives(at("d"));
  // With C current, "/usr/bin" means the host's own /usr/bin; with D current it would lie below
  // D's root.
  ASSERT_EQ(host::chdir("C:\\"), 0);
  // The empty element is kept, which gives the "::", while the entry on unmapped Q is left out.
  // "E:" becomes E's current directory, its root.
  EXPECT_EQ(host::hostPathList("D:\\bin;/usr/bin;;Q:\\gone;E:"),
            at("d/bin") + ":/usr/bin::" + at("e"));
  EXPECT_EQ(host::hostPathList(""), "");
  // A round trip: init turns the colons into semicolons and hostPathList turns them back.
  setenv("PATH", "/usr/bin:/bin", 1);
  host::init();
  EXPECT_EQ(host::hostPathList(getenv("PATH")), "/usr/bin:/bin");
}

}  // namespace
