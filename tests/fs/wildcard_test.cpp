/*
 * Expands wildcard patterns against a real scratch directory and compares the resulting names,
 * order included. Files are created first, then enter() makes the directory current, because most
 * patterns are relative. explode() gives a pattern a vector of its own, while names() also reads a
 * vector that several calls have filled. The last test looks up command names along PATH instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs_fixture.h"
#include "fs/wildcard.h"
#include "fs/zudir.h"

namespace {

using WildcardTest = ScratchDir;

std::vector<std::string> names(const ZuVector &v) {
  std::vector<std::string> r;
  for (int i = 0; i < v.size(); ++i) r.push_back(static_cast<const ZuFileStat *>(v.at(i))->name());
  return r;
}

// A failed expansion is reported with its pattern but does not stop the test, so the remaining
// cases still run.
std::vector<std::string> explode(const char *pattern) {
  ZuVector v;
  EXPECT_EQ(fnexplode(pattern, v), 0) << pattern;
  return names(v);
}

using List = std::vector<std::string>;

TEST_F(WildcardTest, SortsAndAppliesTheDotRules) {
  file("b.txt");
  file("A.txt");
  file(".hidden.txt");
  file("c.log");
  mkdir("src");
  file("src/m.c");
  file("src/k.c");
  enter();
  struct Case {
    const char *pattern;
    List want;
  } cases[] = {
      {"*.txt", {"A.txt", "b.txt"}},
      {".*", {"..", ".hidden.txt"}},
      {"*", {"A.txt", "b.txt", "c.log", "src"}},
      {"*/", {"A.txt", "b.txt", "c.log", "src"}},
      {"src/*.c", {"src/k.c", "src/m.c"}},
      {"src\\?.C", {"src\\k.c", "src\\m.c"}},
      {"src/.*", {"src/.."}},
      {"readme", {}},
      {"A.txt", {}},
      {"*.none", {}},
      {"s*/m.c", {}},   // wildcards count in the last component only
  };
  for (const Case &c : cases) EXPECT_EQ(explode(c.pattern), c.want) << c.pattern;
}

TEST_F(WildcardTest, KeepsTheDirectoryPartAsWritten) {
  file("sub/x.txt");
  const EnvVar home("HOME", dir.c_str());
  enter();
  EXPECT_EQ(explode("~/sub/*.txt"), List({"~/sub/x.txt"}));
  ZuDir::chdir("sub");
  EXPECT_EQ(explode("../sub/*"), List({"../sub/x.txt"}));
  EXPECT_EQ(explode((dosDir + "/sub/*").c_str()), List({dosDir + "/sub/x.txt"}));
}

TEST_F(WildcardTest, EntriesCarryAttributesAndWholeVectorIsSortedAndUnique) {
  file("z.dat", "1234");
  file("y.dat");
  file("Y.DAT");   // differs only in case: another file on this host
  mkdir("w.dat");
  enter();
  ZuVector v;
  // This entry has no file behind it. It must end up sorted among the matches, so expansion orders
  // the whole vector and not just what it adds.
  v.append(new ZuFileStat("m.dat", 0, 0, ZuTimeStamp()));
  ASSERT_EQ(fnexplode("*.dat", v), 0);
  // z.dat already matched "*.dat"; a second match must not add it again, which leaves five names.
  ASSERT_EQ(fnexplode("z*", v), 0);
  EXPECT_EQ(names(v), List({"m.dat", "w.dat", "Y.DAT", "y.dat", "z.dat"}));
  const auto *z = static_cast<const ZuFileStat *>(v.at(4));
  EXPECT_EQ(z->size(), 4u);
  EXPECT_TRUE(static_cast<const ZuFileStat *>(v.at(1))->isDir());

  ZuVector raw;   // without sorting: search order, duplicates kept
  fnexplode_("z*", raw);
  fnexplode_("z*", raw);
  EXPECT_EQ(raw.size(), 2);
}

TEST_F(WildcardTest, WhichSearchesTheCurrentDirectoryThenPath) {
  file("foo.cmd");
  file("bin1/foo.cmd");
  file("bin2/only.cmd");
  file("bin2/foo.exe");
  mkdir("bin2/adir");
  enter();
  // The list holds a missing directory, an empty element and one ending in a backslash. That last
  // one still gets a separator added, hence the doubled backslash in the expected paths.
  const EnvVar path("PATH", (dosDir + "\\none;;" + dosDir + "\\bin1;" + dosDir + "\\bin2\\").c_str());
  struct Case {
    const char *name;
    int result;
    std::string want;
  } cases[] = {
      {"foo.cmd", 0, ".\\foo.cmd"},
      {"only.cmd", 0, dosDir + "\\bin2\\\\only.cmd"},
      {"adir", 0, dosDir + "\\bin2\\\\adir"},
      {"foo", -1, "unchanged"},
  };
  for (const Case &c : cases) {
    // The preset text shows that a failed lookup leaves the output alone. "foo" fails although
    // foo.cmd and foo.exe exist, as no extension is tried.
    ZuString out("unchanged");
    EXPECT_EQ(which(c.name, out), c.result) << c.name;
    EXPECT_EQ(std::string(out.chars()), c.want) << c.name;
  }
  {
    const EnvVar nopath("PATH", nullptr);
    ZuString out;
    EXPECT_EQ(which("only.cmd", out), -1);
    EXPECT_EQ(which("foo.cmd", out), 0);
  }
}

}  // namespace
