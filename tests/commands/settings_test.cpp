/*
 * Tests run the list helpers, the setter command and the history command on fixed input and
 * compare exact results. Commands print through a writer that appends to a shared string; the test
 * keeps its own pointer to that string, so it can read the output, and clear it between calls,
 * while the shell holds the writer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/cmdsettings.h"
#include "commands/commands.h"
#include "editor/history.h"
#include "io/writer.h"
#include "tests/shell/testshell.h"

namespace {

// Collects what is written into a string that outlives the writer.
class CaptureWriter : public Writer {
 public:
  explicit CaptureWriter(std::shared_ptr<std::string> s) : text(std::move(s)) {}
  Writer &write(char c) override {
    *text += c;
    return *this;
  }
  std::shared_ptr<std::string> text;
};

class HistoryShell : public TestShell {
 public:
  History *getHistoryObject() override { return &history; }
  History history;
};

std::string prepend(const char *add, const char *current) {
  ZuString out;
  listPrepend(ZuString(add), current, out);
  return out.chars();
}

std::string removeFrom(const char *drop, const char *current) {
  ZuString out;
  listRemove(ZuString(drop), current, out);
  return out.chars();
}

}  // namespace

// Matching ignores case and the added spelling wins: "a;A;a" shrinks to "a", and "c:\bin" replaces
// "C:\BIN" at the front. Empty elements vanish, a null current list counts as empty, and
// duplicates already in the current list are merged even when nothing is added.
TEST(SetLists, Prepend) {
  const struct {
    const char *add, *current, *out;
  } cases[] = {
      {"c:\\bin", "C:\\BIN;d:\\x", "c:\\bin;d:\\x"},
      {"C:\\Bin;d:\\tools", "c:\\bin;x", "C:\\Bin;d:\\tools;x"},
      {"a;;b;", nullptr, "a;b"},
      {"a;A;a", "", "a"},
      {"\"x;y\";z", "z;x", "x;y;z;x"},     // a quoted ";" holds one element together
      {"\"q\"", "q;r", "q;r"},             // quotes are removed before comparing
      {"\x83\x5C", "\x83\x5C;\x83\x7C", "\x83\x5C;\x83\x7C"},
      {"", "a;a;b", "a;b"},
  };
  for (const auto &c : cases) EXPECT_EQ(prepend(c.add, c.current), c.out) << c.add;
}

// Each dropped element uses up one match, so "a" leaves the later "A" in place while "a;a" takes
// both.
TEST(SetLists, Remove) {
  const struct {
    const char *drop, *current, *out;
  } cases[] = {
      {"C:\\BIN", "c:\\bin;d:\\x", "d:\\x"},
      {"a", "a;b;A", "b;A"},               // only the first match goes
      {"a;a", "a;b;A", "b"},
      {"none", "a;b", "a;b"},
      {"\"b\";;", "a;\"b\";c", "a;c"},
      {"a;b", "a;b", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(removeFrom(c.drop, c.current), c.out) << c.drop;
}

// Names are stored and shown in lower case. The second "flag" prints nothing because "-FLAG"
// removed the entry, and a bare "+" or "-" must create no entry.
TEST(Setter, StoresShowsAndRemoves) {
  ZuHash table(256);
  TestShell shell;
  auto out = std::make_shared<std::string>();
  shell.setOut(new CaptureWriter(out));
  const char *lines[] = {"Name  some text  ", "name", "+Flag", "flag", "-FLAG", "flag",
                         "q \"a \"\"b\"\" c\"", "q", "r x \"y\"", "r", "-none", "+", "-"};
  for (const char *l : lines) cmd_setter(shell, table, ZuString(l));
  EXPECT_EQ(*out, "name some text\nflag (set)\nq a \"b\" c\nr x \"y\"\n");
  EXPECT_EQ(table.get("+"), nullptr);
  EXPECT_EQ(table.get(""), nullptr);
}

TEST(HistoryCommand, ListsTheNewestWithControlCharactersShown) {
  HistoryShell shell;
  auto out = std::make_shared<std::string>();
  shell.setOut(new CaptureWriter(out));
  for (int i = 0; i < 12; ++i) {
    ZuString e("cmd");
    e.addValueOf(i);
    shell.history << e;
  }
  // The literal is split after \x01 because "b" would otherwise be read as another hex digit.
  shell.history << ZuString("a\x01" "b\x1b\x82\xa0");

  cmd_history(shell, ZuString("2"));
  EXPECT_EQ(*out, "11 : cmd11\n12 : a^Ab^[\x82\xa0\n");

  // Arguments that give no positive count fall back to ten entries: 13 are stored, numbered from
  // 0, so the list starts at 3.
  for (const char *arg : {"", "0", "abc", "-3"}) {
    out->clear();
    cmd_history(shell, ZuString(arg));
    EXPECT_EQ(out->substr(0, 11), "3 : cmd3\n4 ") << arg;
    EXPECT_EQ(std::count(out->begin(), out->end(), '\n'), 10) << arg;
  }
  out->clear();
  cmd_history(shell, ZuString("99999999999999"));
  EXPECT_EQ(std::count(out->begin(), out->end(), '\n'), 13);
}

TEST(HistoryCommand, NothingWithoutAHistory) {
  TestShell shell;
  auto out = std::make_shared<std::string>();
  shell.setOut(new CaptureWriter(out));
  cmd_history(shell, ZuString("5"));
  EXPECT_EQ(*out, "");
}
