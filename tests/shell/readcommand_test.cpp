#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/zuhash.h"
#include "tests/shell/testshell.h"

namespace {

std::vector<std::string> commands(TestShell &shell) {
  std::vector<std::string> out;
  for (int guard = 0; guard < 100; ++guard) {
    ZuString cmd;
    if (shell.readcommand(cmd) < 0) break;
    out.emplace_back(cmd.chars(), cmd.length());
  }
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(ReadCommand, Splitting) {
  const struct {
    Lines in;
    Lines out;
  } cases[] = {
      {{"echo a ; echo b"}, {"echo a", " echo b"}},
      {{"echo a;echo b"}, {"echo a;echo b"}},
      {{"a\t;b"}, {"a", "b"}},
      {{"a & b"}, {"a &", " b"}},
      {{"a&b"}, {"a&", "b"}},
      {{"a && b"}, {"a && b"}},
      {{"a 2>&1"}, {"a 2>&1"}},
      {{"a |& b"}, {"a |& b"}},
      {{"\"a ; b\" ; c"}, {"\"a ; b\"", " c"}},
      {{"\"a & b\""}, {"\"a & b\""}},
      {{"a ; ; b"}, {"a", "", " b"}},
      {{"a ;"}, {"a"}},
      {{"  # comment", "", "   ", "x  "}, {"x"}},
      {{"a ; b", "c"}, {"a", " b", "c"}},
      // A trail byte equal to "&" (0x26 is no trail, so use "|" and "&" in turn).
      {{"\x83\x7C& x"}, {"\x83\x7C&", " x"}},
      {{"\x83\x20; x"}, {"\x83", " x"}},   // a blank is no trail byte
  };
  for (const auto &c : cases) {
    TestShell shell(c.in);
    EXPECT_EQ(commands(shell), c.out) << c.in[0];
  }
}

TEST(ReadCommand, Continuation) {
  {
    TestShell shell({"a ^", "  b ^", "c ; d"});
    EXPECT_EQ(commands(shell), (Lines{"a \nb \nc", " d"}));
    EXPECT_EQ(shell.prompts, (Lines{"", "more>", "more>", ""}));
    EXPECT_EQ(shell.nesting.size(), 0);
  }
  {
    // End of input in the middle of a continuation ends it all.
    TestShell shell({"a ^"});
    ZuString cmd;
    EXPECT_LT(shell.readcommand(cmd), 0);
    EXPECT_EQ(shell.nesting.size(), 0);
  }
  {
    // Without the option an odd quote does not continue.
    TestShell shell({"say \"a", "b\""});
    EXPECT_EQ(commands(shell), (Lines{"say \"a", "b\""}));
  }
  properties.put("multilinequote", new ZuString(""));
  {
    TestShell shell({"say \"a", "b\" ; c"});
    EXPECT_EQ(commands(shell), (Lines{"say \"a\nb\"", " c"}));
    EXPECT_EQ(shell.prompts, (Lines{"", "quote>", ""}));
  }
  {
    TestShell shell({"say \"a", "b", "c\""});
    EXPECT_EQ(commands(shell), (Lines{"say \"a\nb\nc\""}));
    EXPECT_EQ(shell.prompts, (Lines{"", "quote>", "quote>", ""}));
  }
  properties.remove("multilinequote");
}

TEST(ReadCommand, HistorySubstitution) {
  properties.put("history", new ZuString(""));
  History history;
  TestShell shell({"print a", "!! ; x", "!zzz ; never", "print b"});
  shell.history = &history;
  EXPECT_EQ(commands(shell), (Lines{"print a", "print a", " x", "", "print b"}));
  // The substituted line replaced the newest entry; the failed one is gone.
  ASSERT_EQ(history.size(), 3);
  EXPECT_STREQ(history[0]->chars(), "print a");
  EXPECT_STREQ(history[1]->chars(), "print a ; x");
  EXPECT_STREQ(history[2]->chars(), "print b");

  // A shell without a history of its own borrows its parent's and leaves it
  // alone; the search starts below the newest entry, which at the keyboard is
  // the line that started the nested shell.
  TestShell child({"!p"}, &shell);
  EXPECT_EQ(commands(child), (Lines{"print a", " x"}));
  EXPECT_EQ(history.size(), 3);
  properties.remove("history");

  TestShell off({"!!"});
  off.history = &history;
  EXPECT_EQ(commands(off), (Lines{"!!"}));
}
