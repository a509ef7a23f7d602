/*
 * Checks how the bodies of loops, subs and brace functions are collected from the input and read
 * back as statement lists. TestShell supplies the lines, notes the prompt at each read and counts
 * the lines taken. The functions and properties tables outlive a single test, so the tests remove
 * what they store there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "foundation/zuhash.h"
#include "shell/bufshell.h"
#include "tests/shell/testshell.h"

namespace {

using Lines = std::vector<std::string>;

Lines statements(const BufferedShell &b) {
  Lines r;
  for (int i = 0; i < b.size(); ++i) r.push_back(b.statement(i).chars());
  return r;
}

TEST(Loops, KeywordBodiesNestOnlyTheirOwnWords) {
  // The inner foreach needs its own end, which stays in the body; sub is not counted, as another
  // word closes it. "END extra" closes the block despite its case and the word after it, so five
  // of the six lines are read.
  TestShell shell({"foreach y 1", "sub z", "end", "x", "END extra", "after"});
  BufferedShell body;
  readBlock(shell, body, "foreach>", "foreach", "end");
  EXPECT_EQ(statements(body), Lines({"foreach y 1", "sub z", "end", "x"}));
  EXPECT_EQ(shell.next, 5u);   // "after" is left to the caller
  EXPECT_EQ(shell.prompts, Lines(5, "foreach>"));
  EXPECT_EQ(shell.nesting.size(), 0);
}

TEST(Loops, BraceBodies) {
  // rest is the text after the opening brace, in the lines that follow. Text before the closing
  // brace stays as the last statement, even when empty: "}" alone gives "". In the fourth case
  // "in{" opens a level that "}" closes, so only "c }" ends the definition.
  const struct {
    std::string rest;
    Lines in, body;
  } cases[] = {
      {"", {"a", "x }"}, {"a", "x "}},
      {"", {"}"}, {""}},
      {"", {"a{ b }", "}", "}"}, {"a{ b }", ""}},   // a whole definition on one line
      {"", {"in{", "b", "}", "c }"}, {"in{", "b", "}", "c "}},
      {"first }", {"}"}, {"first "}},   // "Fn{ first }": nothing more is read
      {"first", {"}"}, {"first", ""}},
      {"", {"print \x81}", "}"}, {"print \x81}", ""}},   // "\x81}" is one character
      {"", {"a", "b"}, {"a", "b"}},                       // input ends: what was read
  };
  for (const auto &c : cases) {
    TestShell shell(c.in);
    EXPECT_EQ(sub_brace_start(shell, "Fn{", c.rest.c_str()), 0);
    const auto *body = dynamic_cast<BufferedShell *>(functions.get("fn"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(statements(*body), c.body) << c.in[0];
    EXPECT_EQ(shell.nesting.size(), 0);
  }
  // Each case stored its body under the same name, so one removal is enough.
  functions.remove("fn");
}

TEST(Loops, ClosesBrace) {
  // A line closes when its last character is a brace with no partner in that line: "{ } }" has one
  // too many, "{ }" is balanced.
  const struct {
    const char *line;
    bool closes;
  } cases[] = {
      {"}", true},     {"x }", true},    {"{ } }", true}, {"{ }", false},
      {"} x", false},  {"a{ b }", false}, {"", false},    {"\x81}", false},
      {"\x81} }", true},
  };
  for (const auto &c : cases) EXPECT_EQ(closesBrace(c.line), c.closes) << c.line;
}

TEST(Loops, StatementListShell) {
  BufferedShell b;
  b.append(new ZuString("one"));
  b.append(new ZuString("two"));
  EXPECT_EQ(b.argc(), 0);
  EXPECT_STREQ(b.argv(0)->chars(), "");
  ZuString line;
  EXPECT_EQ(b.readline(line), 3);
  EXPECT_STREQ(line.chars(), "one");
  EXPECT_FALSE(!b);
  EXPECT_EQ(b.readline(line), 3);
  // The end shows as soon as the last statement is read, before any read fails.
  EXPECT_TRUE(!b);
  EXPECT_EQ(b.readline(line), -1);
  auto *v = new ZuVector;
  v->append(new ZuString("name"));
  v->append(new ZuString("arg"));
  // Setting the arguments also starts the list over: the next read gives "one" without a rewind.
  b.setArgv(v);
  EXPECT_EQ(b.argc(), 2);
  EXPECT_STREQ(b.argv(1)->chars(), "arg");
  EXPECT_STREQ(b.argv(2)->chars(), "");
  EXPECT_EQ(b.readline(line), 3);
  EXPECT_STREQ(line.chars(), "one");
  b.rewind();
  EXPECT_EQ(b.readline(line), 3);
  EXPECT_STREQ(line.chars(), "one");
}

TEST(Loops, ForeachPromptAndVariable) {
  properties.put("v", new ZuString("before"));
  // The body is read from the shell once, so two words in the list still give only two prompts.
  TestShell shell({"# body", "end"});
  EXPECT_EQ(cmd_foreach(shell, "V (a b)"), 0);
  EXPECT_EQ(shell.prompts, Lines({"foreach>", "foreach>"}));
  ASSERT_NE(properties.getString("v"), nullptr);
  EXPECT_STREQ(properties.getString("v")->chars(), "before");
  properties.remove("v");
  // With no earlier value to put back, the loop variable must be gone afterwards.
  TestShell again({"end"});
  cmd_foreach(again, "v a");
  EXPECT_EQ(properties.get("v"), nullptr);
}

TEST(Loops, SubPromptAndLowerCaseName) {
  TestShell shell({"# body", "endsub"});
  EXPECT_EQ(cmd_sub(shell, "MiXed"), 0);
  EXPECT_EQ(shell.prompts, Lines({"sub>", "sub>"}));
  EXPECT_NE(functions.get("mixed"), nullptr);
  functions.remove("mixed");
}

}  // namespace
