#include "shell/variables.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "foundation/zuhash.h"
#include "tests/foundation/spans.h"
#include "tests/foundation/textmode.h"
#include "tests/shell/testshell.h"

namespace {

std::string text(const ZuString &s) { return std::string(s.chars(), s.length()); }

class Variables : public ::testing::Test {
 protected:
  void SetUp() override {
    properties.put("foo", new ZuString("bar"));
    properties.put("empty", new ZuString(""));
    properties.put("tq.y", new ZuString("xy"));
    properties.put("list", new ZuString("C:\\OS2;C:\\Program Files"));
    setenv("TOVDOS_T_PATH", "p1;p 2", 1);
    setenv("TOVDOS_T_HOME", "/home/u", 1);
    setenv("TOVDOSHOME", "/home/v", 1);
    unsetenv("TOVDOS_T_NONE");
    setenv("TOVDOS_T_BLANK", "", 1);
  }
  void TearDown() override {
    for (const char *k : {"foo", "empty", "tq.y", "list"}) properties.remove(k);
  }
  std::string expand(TovdosShell &shell, const char *in) {
    ZuString s(in);
    VariableFilter filter(shell);
    filter(s);
    return text(s);
  }
};

}  // namespace

TEST_F(Variables, NamesAndModifiers) {
  TestShell shell;
  const struct {
    const char *in, *out;
  } cases[] = {
      {"%FOO%", "bar"},
      {"%foo%", "bar"},
      {"$foo", "bar"},
      {"${Foo}", "bar"},
      {"<$foo>", "<bar>"},
      {"%foo.defined%", "1"},
      {"%foo.length%", "3"},
      {"%tovdos_t_path%", "p1;p 2"},
      {"%tovdos_t_path.defined%", "2"},
      {"%tovdos_t_path.length%", "6"},
      {"%tovdos_t_path.split%", "p1 \"p 2\""},
      {"%list.split%", "C:\\OS2 \"C:\\Program Files\""},
      {"%nosuch.defined%", "0"},
      {"%nosuch.length%", "0"},
      {"[%nosuch.split%]", "[]"},
      {"%nosuch%", "%nosuch%"},
      {"$nosuch", "$nosuch"},
      {"${nosuch}", "${nosuch}"},
      {"${foo", "bar"},
      {"${nosuch", "${nosuch"},
      {"[%empty%]", "[]"},
      {"%empty.defined%", "1"},
      {"%tovdos_t_blank.defined%", "0"},
      {"%%", "%"},
      {"$$", "$"},
      {"100%", "100%"},
      {"50% off", "50% off"},
      {"$", "$"},
      {"$ x", "$ x"},
      {"${}", "${}"},
      {"\"$TOVDOS_T_HOME\"", "\"$TOVDOS_T_HOME\""},
      {"\"%TOVDOS_T_HOME%\"", "\"/home/u\""},
      {"$TOVDOSHOME/bin", "/home/v/bin"},
      {"$TOVDOS_T_HOME", "$TOVDOS_T_HOME"},   // the name stops at "_"
      {"%tq.y.z%", "xy"},
      {"%tq.y%", "%tq.y%"},   // "tq" with the modifier "y": undefined
      {"%.foo%", "bar"},
      {"%foo.Defined%", "bar"},   // modifiers are case-sensitive
      {"\x83\x25%foo%", "\x83%foo%"},   // "%" is no trail byte: "%%" gives one
      {"\x83\x24", "\x83\x24"},
  };
  for (const auto &c : cases) EXPECT_EQ(expand(shell, c.in), c.out) << c.in;
}

TEST_F(Variables, Arguments) {
  TestShell script;
  script.setArgs({"s.cmd", "a", "b"});
  TestShell prompt;   // no arguments, as at the keyboard
  TestShell many;
  many.setArgs({"s", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "twelve"});
  const struct {
    TovdosShell *shell;
    const char *in, *out;
  } cases[] = {
      {&script, "%0 %1 $2", "s.cmd a b"},
      {&script, "[%3][$3]", "[][]"},
      {&script, "[%*]", "[a b ]"},
      {&script, "[$*]", "[a b ]"},
      {&script, "\"%1\"", "\"a\""},
      {&script, "\"$1\"", "\"$1\""},
      {&script, "%99999999999999999999x", "x"},
      {&prompt, "%1 $1", "%1 %1"},
      {&prompt, "[%*]", "[]"},
      {&many, "%12", "twelve"},
      {&many, "%1x", "1x"},
  };
  for (const auto &c : cases) EXPECT_EQ(expand(*c.shell, c.in), c.out) << c.in;
}

TEST_F(Variables, LookupResult) {
  TestShell shell;
  VariableFilter filter(shell);
  ZuString value("junk");
  ZuString name("nosuch");
  EXPECT_EQ(filter.lookup(name, value), 1);
  name = "foo";
  EXPECT_EQ(filter.lookup(name, value), 0);
  EXPECT_EQ(text(value), "bar");
  name = "nosuch.defined";
  EXPECT_EQ(filter.lookup(name, value), 0);
  EXPECT_EQ(text(value), "0");
}

// For command lines the values of named variables come as data, and so do
// arguments, whose pairs of double quotes still group; unknown names and
// single-quoted text do not. A value expanded before is not expanded again,
// and its bytes are text, 0x01 and 0x02 included.
TEST_F(Variables, ValuesAsDataAndSingleQuotes) {
  TestShell script;
  script.setArgs({"s.cmd", "a b", "x\"c d\"y \"e"});
  const struct {
    const char *in, *out;
  } cases[] = {
      {"x %foo% $foo ${foo}!", "x «bar» «bar» «bar»!"},
      {"\"%tovdos_t_path%\"", "\"«p1;p 2»\""},
      {"%foo.length% [%empty%]", "«3» []"},
      {"%nosuch% %% %1", "%nosuch% % ‹a b›"},
      {"%2", "‹x›\"‹c d›\"‹y \"e›"},
      {"'%foo% $foo' %foo%", "'%foo% $foo' «bar»"},
      {"don't %foo%", "don't «bar»"},
      {"«%foo%»%foo%", "«%foo%»«bar»"},
      {"\"«a»$foo\" $foo", "\"«a»$foo\" «bar»"},   // the typed quotes go on around a value
      {"a\x01%foo%\x02", "a\x01«bar»\x02"},
  };
  for (const auto &c : cases) {
    VariableFilter filter(script, true);
    CommandText out;
    filter.expand(spans::parse(c.in), out);
    EXPECT_EQ(spans::show(out), c.out) << c.in;
  }
  EXPECT_EQ(expand(script, "'%foo%' %foo%"), "'%foo%' bar");
}

// A name ends at its closing character, never at a trail byte that equals it.
TEST_F(Variables, NamesEndOnCharacters) {
  TestShell shell;
  properties.put("a\x81}b", new ZuString("sj"));
  {
    TextMode m(ZuCodeset::sjis);
    EXPECT_EQ(expand(shell, "${a\x81}b} [${a\x81}]"), "sj [${a\x81}]");
  }
  {
    TextMode m(ZuCodeset::utf8);
    EXPECT_EQ(expand(shell, "${a\x81}b}"), "${a\x81}b}");   // 0x81 is no lead byte there
  }
  properties.remove("a\x81}b");
}
