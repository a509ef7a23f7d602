#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/foundation/textmode.h"
#include "commands/commands.h"
#include "commands/lsf.h"
#include "editor/dosshell.h"
#include "foundation/writer.h"
#include "tests/fs/fs_fixture.h"
#include "tests/shell/testshell.h"

namespace {

class CaptureWriter : public Writer {
 public:
  CaptureWriter(std::shared_ptr<std::string> s, bool tty = false) : text(std::move(s)), tty(tty) {}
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
  Env(const char *name, const char *value) : name(name) {
    if (const char *old = std::getenv(name)) saved = old, had = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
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

TEST(Lister, LsColorsGrammar) {
  const struct {
    const char *value;
    const char *error;
    const char *di, *fi;
  } cases[] = {
      {nullptr, "", "\x1b[32;1m", "\x1b[37;1m"},
      {"di=01;34", "", "\x1b[01;34m", "\x1b[37;1m"},
      {"di=01;34:xx=1:fi=2", "LS_COLORS: syntax error xx=1\n", "\x1b[01;34m", "\x1b[37;1m"},
      {"di=1::fi=2", "", "\x1b[1m", "\x1b[37;1m"},
      {"\"di=3\":fi=4:", "", "\x1b[3m", "\x1b[4m"},
      {"dir=1", "LS_COLORS: syntax error dir=1\n", "\x1b[32;1m", "\x1b[37;1m"},
      {"di=", "LS_COLORS: syntax error di=\n", "\x1b[32;1m", "\x1b[37;1m"},
      {"fi", "LS_COLORS: syntax error fi=\n", "\x1b[32;1m", "\x1b[37;1m"},
      {"DI=1", "LS_COLORS: syntax error DI=1\n", "\x1b[32;1m", "\x1b[37;1m"},
      {"fi=1=2", "", "\x1b[32;1m", "\x1b[1=2m"},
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
  LsFlags one;
  EXPECT_EQ(print(v, LsFlags()), "bin.exe/ run*\n");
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
    return print(v, LsFlags());
  };
  const std::string longDir = "a23456789012345678901234567890";   // 30 characters
  // (80 - 1) / (31 + 1) = 2 columns: the mark counts.
  EXPECT_EQ(layout(nullptr, {longDir.c_str()}, {"b", "c", "d", "e"}),
            longDir + "/ d\nb" + std::string(31, ' ') + "e\nc\n");
  for (const char *w : {"10", "300", "abc", "19"})
    EXPECT_EQ(layout(w, {longDir.c_str()}, {"b", "c", "d", "e"}), layout(nullptr, {longDir.c_str()}, {"b", "c", "d", "e"})) << w;
  // 20 columns hold no cell of 32: one column.
  EXPECT_EQ(layout("20", {longDir.c_str()}, {"b"}), longDir + "/\nb\n");
  // 14 names of at most 2: (40 - 1) / 3 = 13 columns, so 2 rows.
  EXPECT_EQ(layout("40", {}, {"aa", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"}),
            "aa c  e  g  i  k  m\nb  d  f  h  j  l  n\n");
  EXPECT_EQ(layout(nullptr, {}, {}), "");
  // A double-byte name takes its bytes' columns; UTF-8 ones one or two a character.
  EXPECT_EQ(displayWidth("\x82\xa0x"), 3);
  TextMode u(ZuCodeset::utf8);
  EXPECT_EQ(displayWidth("caf\xc3\xa9"), 4);
  EXPECT_EQ(displayWidth("\xe6\x97\xa5\xe6\x9c\xac"), 4);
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
  EXPECT_EQ(print(v, LsFlags(), true),
            "\x1b[32;1md\x1b[9m/     \x1b[34m.h\x1b[9m     \x1b[33;1mro\x1b[9m     \x1b[31msys\x1b[9m    "
            "\x1b[33;1mx.exe\x1b[9m* \x1b[1my.com\x1b[9m* \x1b[37;1mz\x1b[9m\n");
  EXPECT_EQ(print(v, LsFlags()), "d/     .h     ro     sys    x.exe* y.com* z\n");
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
            "drwx        0 2010-12-31 23:59 dir/\n"
            "-r--        5 1999-02-03 04:05 readonly\n"
            "-rw- 123456789012 2009-01-02 03:04 big\n"
            "-rwx        1 2009-01-02 03:04 prog*\n");
}

class ListerDirs : public ScratchDir {};

// An interrupt arrives while the first directory is written: the rest are
// skipped with "^C", and the signal is ignored again afterwards.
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
  TestShell shell;
  auto out = std::make_shared<std::string>(), err = std::make_shared<std::string>();
  shell.setOut(new Interrupting(out));
  shell.setErr(new CaptureWriter(err));
  cmd_ls(shell, ZuString("one two three"));
  EXPECT_EQ(*out, "one:\na\n\n");
  EXPECT_EQ(*err, "^C\n");
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);

  // The next run starts afresh.
  out->clear();
  err->clear();
  shell.setOut(new CaptureWriter(out));
  cmd_ls(shell, ZuString("one two"));
  EXPECT_EQ(*out, "one:\na\n\ntwo:\nb\n");
  EXPECT_EQ(*err, "");
  std::signal(SIGINT, SIG_DFL);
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
  EXPECT_EQ(*out, "sub/\nf   up/\n");
  EXPECT_EQ(*err, "");
  std::signal(SIGINT, SIG_DFL);
}
