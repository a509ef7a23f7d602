#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/lsf.h"
#include "foundation/encoding.h"
#include "io/writer.h"
#include "platform/host.h"
#include "shell/dosshell.h"
#include "tests/foundation/textmode.h"
#include "tests/fs/fs_fixture.h"
#include "tests/shell/testshell.h"

namespace {

class CaptureWriter : public Writer {
 public:
  CaptureWriter(std::shared_ptr<std::string> s, bool terminal = false) : text(std::move(s)), tty(terminal) {}
  Writer &write(char c) override {
    *text += c;
    return *this;
  }
  bool isatty() const override { return tty; }
  std::shared_ptr<std::string> text;
  bool tty;
};

// Sets an environment variable for one test, or unsets it with null.
class Env {
 public:
  Env(const char *var, const char *value) : name(var) {
    if (const char *old = std::getenv(var)) saved = old, had = true;
    if (value) setenv(var, value, 1);
    else unsetenv(var);
  }
  ~Env() {
    if (had) setenv(name.c_str(), saved.c_str(), 1);
    else unsetenv(name.c_str());
  }
 private:
  std::string name, saved;
  bool had = false;
};

ZuTimeStamp stamp(int y, int mo, int d, int h, int mi, int s = 0) {
  ZuTimeStamp t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
  return t;
}

ZuFileStat *entry(const char *name, unsigned attr = 0x20, std::uint64_t size = 0,
                  const ZuTimeStamp &t = stamp(2009, 1, 2, 3, 4), bool exec = false) {
  auto *e = new ZuFileStat(ZuString(name), attr, size, t);
  e->setHostFlags(false, exec);
  return e;
}

std::string print(ZuVector &entries, const LsFlags &flags, bool tty = false) {
  auto out = std::make_shared<std::string>();
  CaptureWriter w(out, tty);
  printEntries(entries, flags, w);
  return *out;
}

struct OptionWidth {
  explicit OptionWidth(const char *w) {
    if (w) properties.put(ZuString("width"), new ZuString(w));
    else properties.remove(ZuString("width"));
  }
  ~OptionWidth() { properties.remove(ZuString("width")); }
};

}  // namespace

TEST(Lister, FileSizeDigits) {
  const struct {
    unsigned long long n;
    const char *s;
  } cases[] = {{0, "x0"}, {7, "x7"}, {1000, "x1000"}, {18446744073709551615ull, "x18446744073709551615"}};
  for (const auto &c : cases) {
    ZuString s("x");
    filesize2str(c.n, s);
    EXPECT_STREQ(s.chars(), c.s);
  }
}

TEST(Lister, ComparerOrders) {
  std::unique_ptr<ZuFileStat> older(entry("b", 0x20, 5, stamp(2009, 12, 31, 23, 59))),
      newer(entry("a", 0x20, 1ull << 40, stamp(2010, 1, 1, 0, 0))),
      upper(entry("B", 0x20, 5, stamp(2009, 12, 31, 23, 59)));
  ZuFileComparer byName, byTime(0, BY_TIME), bySize(0, BY_SIZE), backwards(1, BY_NAME);
  EXPECT_GT(byName(older.get(), newer.get()), 0);
  EXPECT_LT(byName(upper.get(), older.get()), 0);     // bytes, so upper case first
  EXPECT_GT(byTime(older.get(), newer.get()), 0);     // newest first
  EXPECT_EQ(byTime(older.get(), upper.get()), 0);
  EXPECT_GT(bySize(older.get(), newer.get()), 0);     // largest first, over 64 bits
  EXPECT_LT(backwards(older.get(), newer.get()), 0);
  EXPECT_LT(byName(older.get(), nullptr), 0);
  EXPECT_GT(byName(nullptr, older.get()), 0);
  byTime.set_reverse(1);
  EXPECT_LT(byTime(older.get(), newer.get()), 0);
}

// One sort on keys gives the order of sorting by name, then stably by the
// comparer: names that share their first 16 bytes or end within them, bytes
// above 0x7F, and equal times and sizes.
TEST(Lister, ListingOrderMatchesTheComparer) {
  struct Row { const char *name; std::uint64_t size; ZuTimeStamp t; };
  const Row rows[] = {
      {"abcdefghijklmnop", 7, stamp(2020, 5, 1, 10, 0, 2)},
      {"abcdefghijklmnopq", 7, stamp(2020, 5, 1, 10, 0, 2)},
      {"abcdefghijklmnopZ", 9, stamp(2020, 5, 1, 10, 0, 4)},
      {"abcdefghijklmno", 3, stamp(2019, 12, 31, 23, 59, 58)},
      {"abcdefgh", 3, stamp(2020, 5, 1, 10, 0, 2)},
      {"abcdefgi", 1ull << 40, stamp(2107, 12, 31, 23, 59, 58)},
      {"B", 0, stamp(1980, 1, 1, 0, 0)},
      {"a", 0, stamp(1980, 1, 1, 0, 0)},
      {"\xE3\x81\x82", 7, stamp(2020, 5, 2, 0, 0)},
      {"a\xFF", 7, stamp(2020, 6, 1, 0, 0)},
      {".hidden", 3, stamp(2020, 5, 1, 10, 1)},
  };
  auto fill = [&rows](ZuVector &v) {
    for (const Row &r : rows) v.append(entry(r.name, 0x20, r.size, r.t));
  };
  auto names = [](const ZuVector &v) {
    std::vector<std::string> out;
    for (int i = 0; i < v.size(); ++i) out.push_back(static_cast<const ZuFileStat *>(v.const_at(i))->name());
    return out;
  };
  for (const ZuCompareType type : {BY_NAME, BY_TIME, BY_SIZE}) {
    for (const int reverse : {0, 1}) {
      ZuFileComparer order(reverse, type), byName;
      ZuVector expected, sorted;
      fill(expected);
      fill(sorted);
      expected.sort(byName);
      expected.sort(order);
      sortListing(sorted, order);
      EXPECT_EQ(names(sorted), names(expected)) << "type " << type << " reverse " << reverse;
    }
  }
}

TEST(Lister, LsColorsGrammar) {
  const struct {
    const char *value;
    const char *error;
    const char *di, *fi;
  } cases[] = {
      {nullptr, "", "\x1b[32;1m", "\x1b[37;1m"},
      // A kind that LS_COLORS leaves out has no colour.
      {"di=01;34", "", "\x1b[01;34m", ""},
      {"di=01;34:xx=1:fi=2", "LS_COLORS: syntax error xx=1\n", "\x1b[01;34m", ""},
      {"di=1::fi=2", "", "\x1b[1m", ""},
      {"\"di=3\":fi=4:", "", "\x1b[3m", "\x1b[4m"},
      {"dir=1", "LS_COLORS: syntax error dir=1\n", "", ""},
      {"di=", "LS_COLORS: syntax error di=\n", "", ""},
      {"fi", "LS_COLORS: syntax error fi=\n", "", ""},
      {"DI=1", "LS_COLORS: syntax error DI=1\n", "", ""},
      {"fi=1=2", "", "", "\x1b[1=2m"},
      // As dircolors writes it: kinds not drawn here are skipped in silence.
      {"rs=0:di=01;34:ln=01;36:mh=00:pi=40;33:so=01;35:do=01;35:bd=40;33;01:cd=40;33;01:"
       "or=40;31;01:mi=00:su=37;41:sg=30;43:ca=00:tw=30;42:ow=34;42:st=37;44:ex=01;32:"
       "*.tar=01;31:*~=00;90:",
       "", "\x1b[01;34m", ""},
      {"=1:fi=2", "LS_COLORS: syntax error =1\n", "", ""},
      {"*=1", "LS_COLORS: syntax error *=1\n", "", ""},
      {"*.tar=", "LS_COLORS: syntax error *.tar=\n", "", ""},
      {"ln", "LS_COLORS: syntax error ln=\n", "", ""},
  };
  for (const auto &c : cases) {
    Env env("LS_COLORS", c.value);
    auto err = std::make_shared<std::string>();
    CaptureWriter w(err);
    EXPECT_EQ(loadLsColors(w), *c.error ? 1 : 0) << c.value;
    EXPECT_EQ(*err, c.error) << c.value;
    EXPECT_STREQ(lsColor("di").chars(), c.di) << c.value;
    EXPECT_STREQ(lsColor("fi").chars(), c.fi) << c.value;
  }
  Env none("LS_COLORS", nullptr);
  auto err = std::make_shared<std::string>();
  CaptureWriter w(err);
  loadLsColors(w);
  EXPECT_STREQ(lsColor("ec").chars(), "\x1b[0m");
}

// Suffix entries colour files whose names end so, in any case; the kinds of
// entry that come first keep their colours.
TEST(Lister, SuffixColours) {
  Env env("LS_COLORS", "*.tar=1:*.TGZ=2:*~=3:*.tar=4:ex=5");
  Env pathext("PATHEXT", nullptr);
  auto err = std::make_shared<std::string>();
  CaptureWriter w(err);
  ASSERT_EQ(loadLsColors(w), 0) << *err;
  const struct {
    const char *name;
    unsigned attr;
    const char *colour;
  } cases[] = {{"a.TAR", 0x20, "\x1b[4m"}, {"b.tgz", 0x20, "\x1b[2m"}, {"c.txt~", 0x20, "\x1b[3m"},
               {"tar", 0x20, ""}, {"d.tar", 0x10, ""}, {"e.tar", 0x21, ""},
               {"f.tar.exe", 0x20, "\x1b[5m"}};
  for (const auto &c : cases) {
    std::unique_ptr<ZuFileStat> e(entry(c.name, c.attr));
    EXPECT_STREQ(colorOf(*e).chars(), c.colour) << c.name;
  }
  Env reset("LS_COLORS", nullptr);
  loadLsColors(w);
  std::unique_ptr<ZuFileStat> e(entry("a.tar"));
  EXPECT_STREQ(colorOf(*e).chars(), "\x1b[37;1m");   // no suffix left from the last run
}

TEST(Lister, ExecutableByName) {
  DosShell::executableSuffix.put(ZuString("bat"), new ZuString("cmd"));
  {
    Env env("PATHEXT", nullptr);
    for (const char *n : {"a.exe", "A.EXE", "x.Com", "x.bat"}) EXPECT_TRUE(isExecutable(ZuString(n))) << n;
    for (const char *n : {"a.cmd", "exe", "a.exe.txt"}) EXPECT_FALSE(isExecutable(ZuString(n))) << n;
  }
  {
    Env env("PATHEXT", ".EXE;.COM;;.PL");
    EXPECT_TRUE(isExecutable(ZuString("a.exe")));
    EXPECT_FALSE(isExecutable(ZuString("a.pl")));   // after the empty piece
    EXPECT_TRUE(isExecutable(ZuString("x.bat")));   // through the suffix table
    EXPECT_FALSE(isExecutable(ZuString("x.BAT")));  // which is looked up as written
    EXPECT_FALSE(isExecutable(ZuString("x.bat\\y")));
  }
  DosShell::executableSuffix.remove(ZuString("bat"));
  Env env("PATHEXT", ".EXE;.COM");
  EXPECT_FALSE(isExecutable(ZuString("x.bat")));
  std::unique_ptr<ZuFileStat> script(entry("run", 0x20, 0, stamp(2009, 1, 2, 3, 4), true));
  std::unique_ptr<ZuFileStat> dir(entry("bin.exe", 0x10));
  EXPECT_TRUE(isExecutableEntry(*script));
  ZuVector v;
  v.append(dir.release());
  v.append(script.release());
  LsFlags one, columns;
  columns.columns = true;
  EXPECT_EQ(print(v, columns), "bin.exe/ run*\n");
  one.onePerLine = true;
  one.longFormat = true;
  EXPECT_EQ(print(v, one, true), "bin.exe\nrun\n");   // no marks, no colours
}

TEST(Lister, ColumnsFillDownThenAcross) {
  Env env("PATHEXT", nullptr);
  auto layout = [](const char *width, std::vector<const char *> dirs, std::vector<const char *> files) {
    OptionWidth w(width);
    ZuVector v;
    for (const char *d : dirs) v.append(entry(d, 0x10));
    for (const char *f : files) v.append(entry(f));
    LsFlags columns;
    columns.columns = true;
    return print(v, columns);
  };
  const std::string longDir = "a23456789012345678901234567890";   // 30 characters
  // Each column as wide as its own widest cell (the mark counts).
  EXPECT_EQ(layout("40", {longDir.c_str()}, {"b", "c", "d", "e", "ffff", "g", "h", "i"}),
            longDir + "/ d    g\nb" + std::string(31, ' ') + "e    h\nc" + std::string(31, ' ') + "ffff i\n");
  // The last screen column stays free: 38 columns of cells need a width of 39.
  EXPECT_EQ(layout("38", {longDir.c_str()}, {"b", "c", "d", "e", "ffff", "g", "h", "i"}),
            longDir + "/ ffff\nb" + std::string(31, ' ') + "g\nc" + std::string(31, ' ') + "h\nd" +
                std::string(31, ' ') + "i\ne\n");
  EXPECT_EQ(layout("20", {longDir.c_str()}, {"b"}), longDir + "/\nb\n");
  // 14 names of at most 2 in a width of 20: 7 columns of 2 rows.
  EXPECT_EQ(layout("20", {}, {"aa", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"}),
            "aa c e g i k m\nb  d f h j l n\n");
  EXPECT_EQ(layout(nullptr, {}, {}), "");
  // Blanks at either end of a name stay, and nothing pads the last cell.
  EXPECT_EQ(layout("80", {}, {" lead", "trail "}), " lead trail \n");
}

TEST(Lister, NameWidthsInScreenColumns) {
  const ZuCodeset saved = ZuEncoding::mode();
  ZuEncoding::setMode(ZuCodeset::sjis);
  EXPECT_EQ(displayWidth("\x82\xa0x"), 3);
  ZuEncoding::setMode(ZuCodeset::utf8);
  EXPECT_EQ(displayWidth("caf\xc3\xa9"), 4);
  EXPECT_EQ(displayWidth("\xe6\x97\xa5\xe6\x9c\xac"), 4);
  EXPECT_EQ(displayWidth("a\x1b[2Jb\tc"), 8);   // controls are shown as one "?" each
  ZuEncoding::setMode(saved);
}

// On a terminal no control character of a name reaches the screen; into a
// file the names go as they are.
TEST(Lister, ControlCharactersShownAsQuestionMarks) {
  const ZuCodeset saved = ZuEncoding::mode();
  ZuEncoding::setMode(ZuCodeset::utf8);
  Env colours("LS_COLORS", "fi=0:ec=0");
  auto err = std::make_shared<std::string>();
  CaptureWriter w(err);
  loadLsColors(w);
  ZuVector v;
  v.append(entry("a\x1b[2J\x1b]0;t\x07"));
  v.append(entry("n\nl\tt\xc2\x9b"));
  LsFlags one, columns, lng;
  one.onePerLine = true;
  columns.columns = true;
  lng.longFormat = true;
  EXPECT_EQ(print(v, one, true), "a?[2J?]0;t?\nn?l?t?\n");
  EXPECT_EQ(print(v, columns, true), "\x1b[0ma?[2J?]0;t?\x1b[0m \x1b[0mn?l?t?\x1b[0m\n");
  EXPECT_NE(print(v, lng, true).find(" \x1b[0mn?l?t?\x1b[0m\n"), std::string::npos);
  EXPECT_EQ(print(v, one), "a\x1b[2J\x1b]0;t\x07\nn\nl\tt\xc2\x9b\n");
  // In sjis a lead byte with no partner in 0x80-0x9F is a C1 control to an
  // 8-bit terminal (0x9B starts a sequence); a pair and half-width kana stay.
  ZuEncoding::setMode(ZuCodeset::sjis);
  ZuVector s;
  s.append(entry("x\x9b"));
  s.append(entry("\x93\xfa\xb1"));
  EXPECT_EQ(print(s, one, true), "x?\n\x93\xfa\xb1\n");
  ZuEncoding::setMode(saved);
}

TEST(Lister, ColoursOnlyOnATerminal) {
  Env colours("LS_COLORS", "ex=1:ec=9");
  Env pathext("PATHEXT", nullptr);
  auto err = std::make_shared<std::string>();
  CaptureWriter e(err);
  loadLsColors(e);
  ZuVector v;
  v.append(entry("d", 0x10));
  v.append(entry(".h", 0x22));
  v.append(entry("ro", 0x21));
  v.append(entry("sys", 0x04));
  v.append(entry("x.exe", 0x21));   // read-only comes before executable
  v.append(entry("y.com"));
  v.append(entry("z"));
  // Kinds that LS_COLORS leaves out are not coloured.
  EXPECT_EQ(print(v, LsFlags(), true),
            "d\x1b[9m/ .h\x1b[9m ro\x1b[9m sys\x1b[9m x.exe\x1b[9m* \x1b[1my.com\x1b[9m* z\x1b[9m\n");
  EXPECT_EQ(print(v, LsFlags()), "d\n.h\nro\nsys\nx.exe\ny.com\nz\n");
  LsFlags l;
  l.longFormat = true;
  ZuVector one;
  one.append(entry("y.com", 0x20, 1234567, stamp(2009, 1, 2, 3, 4)));
  EXPECT_EQ(print(one, l, true), "\x1b[9m-rwx  1234567 2009-01-02 03:04 \x1b[1my.com\x1b[9m*\n");
  EXPECT_EQ(print(one, l), "-rwx  1234567 2009-01-02 03:04 y.com*\n");
}

TEST(Lister, LongFormatLines) {
  Env pathext("PATHEXT", nullptr);
  ZuVector v;
  v.append(entry("dir", 0x10, 0, stamp(2010, 12, 31, 23, 59)));
  v.append(entry("readonly", 0x21, 5, stamp(1999, 2, 3, 4, 5)));
  v.append(entry("big", 0x20, 123456789012ull, stamp(2009, 1, 2, 3, 4)));
  v.append(entry("prog", 0x20, 1, stamp(2009, 1, 2, 3, 4), true));
  LsFlags l;
  l.longFormat = true;
  EXPECT_EQ(print(v, l),
            "drwx            0 2010-12-31 23:59 dir/\n"
            "-r--            5 1999-02-03 04:05 readonly\n"
            "-rw- 123456789012 2009-01-02 03:04 big\n"
            "-rwx            1 2009-01-02 03:04 prog*\n");
}

// A link shows "l" and what it holds; ln and or colour links (a dangling one
// or first) only when LS_COLORS gives them, else a link looks like what it
// leads to and a dangling one is plain.
TEST(Lister, LinksInTheLongFormat) {
  Env pathext("PATHEXT", nullptr);
  auto link = [](const char *name, unsigned attr, const char *target, bool dangling) {
    ZuFileStat *e = entry(name, attr, 0, stamp(2010, 1, 2, 3, 4));
    e->setHostFlags(true, false);
    e->setLink(ZuString(target), dangling);
    return e;
  };
  ZuVector v;
  v.append(link("bad", 0x04, "nowhere", true));
  v.append(link("dl", 0x10, "dir", false));
  v.append(link("good", 0x20, "f", false));
  LsFlags l;
  l.longFormat = true;
  EXPECT_EQ(print(v, l),
            "lrw-        0 2010-01-02 03:04 bad -> nowhere\n"
            "lrwx        0 2010-01-02 03:04 dl -> dir\n"
            "lrw-        0 2010-01-02 03:04 good -> f\n");
  auto err = std::make_shared<std::string>();
  CaptureWriter w(err);
  const struct {
    const char *colours;
    const char *bad, *dl, *good;
  } cases[] = {
      {nullptr, "", "\x1b[32;1m", "\x1b[37;1m"},
      {"ln=1:or=2:di=3", "\x1b[2m", "\x1b[1m", "\x1b[1m"},
      {"ln=1", "\x1b[1m", "\x1b[1m", "\x1b[1m"},
      {"di=3:fi=4", "", "\x1b[3m", "\x1b[4m"},
  };
  for (const auto &c : cases) {
    Env env("LS_COLORS", c.colours);
    loadLsColors(w);
    EXPECT_STREQ(colorOf(*static_cast<ZuFileStat *>(v.at(0))).chars(), c.bad) << c.colours;
    EXPECT_STREQ(colorOf(*static_cast<ZuFileStat *>(v.at(1))).chars(), c.dl) << c.colours;
    EXPECT_STREQ(colorOf(*static_cast<ZuFileStat *>(v.at(2))).chars(), c.good) << c.colours;
  }
  EXPECT_EQ(*err, "");
}

class ListerDirs : public ScratchDir {};

// An interrupt arrives while the first directory is written: the rest are
// skipped and the interrupt stays pending for the shell to take.
TEST_F(ListerDirs, InterruptStopsBetweenDirectories) {
  file("one/a");
  file("two/b");
  file("three/c");
  enter();

  class Interrupting : public Writer {
   public:
    explicit Interrupting(std::shared_ptr<std::string> s) : text(std::move(s)) {}
    Writer &write(char c) override {
      if (!raised) {
        raised = true;
        std::raise(SIGINT);
      }
      *text += c;
      return *this;
    }
    std::shared_ptr<std::string> text;
    bool raised = false;
  };
  host::interruptCatch();
  TestShell shell;
  auto out = std::make_shared<std::string>(), err = std::make_shared<std::string>();
  shell.setOut(new Interrupting(out));
  shell.setErr(new CaptureWriter(err));
  cmd_ls(shell, ZuString("one two three"));
  EXPECT_EQ(*out, "one:\na\n\n");
  EXPECT_EQ(*err, "");
  EXPECT_TRUE(host::takeInterrupt());

  // The next run starts afresh.
  out->clear();
  shell.setOut(new CaptureWriter(out));
  cmd_ls(shell, ZuString("one two"));
  EXPECT_EQ(*out, "one:\na\n\ntwo:\nb\n");
  EXPECT_EQ(*err, "");
  host::interruptDefault();
}

// Links are listed but not entered, so a link back up ends the walk.
TEST_F(ListerDirs, RecursionDoesNotFollowLinks) {
  file("sub/f");
  ASSERT_EQ(::symlink("..", (dir + "/sub/up").c_str()), 0);
  enter();
  TestShell shell;
  auto out = std::make_shared<std::string>(), err = std::make_shared<std::string>();
  shell.setOut(new CaptureWriter(out));
  shell.setErr(new CaptureWriter(err));
  cmd_ls(shell, ZuString("-R"));
  EXPECT_EQ(*out, "sub\n\nsub:\nf\nup\n");
  EXPECT_EQ(*err, "");
}
