#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "tests/shell/testshell.h"

namespace {

using Lines = std::vector<std::string>;

// The prompt on top of the nesting stack at every line read while the lines
// run through the shell loop ("" for none).
Lines promptsWhileRunning(const Lines &lines) {
  TestShell shell(lines);
  shell.mainloop();
  EXPECT_EQ(shell.nesting.size(), 0);
  return shell.prompts;
}

TEST(Conditionals, BlockPrompts) {
  const struct {
    Lines in, prompts;
  } cases[] = {
      {{"if a==a then", "# then-part", "else", "# else-part", "endif"},
       {"", "then>", "then>", "skip:else>", "skip:else>", ""}},
      {{"if a==b then", "# then-part", "else", "# else-part", "endif"},
       {"", "skip:then>", "skip:then>", "else>", "else>", ""}},
      {{"if a==b then", "if x then", "endif", "endif"}, {"", "skip:then>", "skip:then>", "skip:then>", ""}},
      {{"if a==a then", "if b==b then", "endif", "endif"}, {"", "then>", "then>", "then>", ""}},
  };
  for (const auto &c : cases) EXPECT_EQ(promptsWhileRunning(c.in), c.prompts) << c.in[0];
}

TEST(Conditionals, EndOfInputWhileSkippingEndsTheLoop) {
  for (const char *cmd : {"a==b then", "not a==a then"}) {
    TestShell shell({"# nothing closes the block"});
    EXPECT_EQ(cmd_if(shell, cmd), -1) << cmd;
    EXPECT_EQ(shell.nesting.size(), 0);
  }
  TestShell shell({"# nothing closes the block"});
  shell.pushPrompt("then>");
  EXPECT_EQ(cmd_else(shell, ""), -1);
  EXPECT_EQ(shell.nesting.size(), 0);
}

TEST(Conditionals, ThenEndsOnACharacterBoundary) {
  // "\x82t" is one double-byte character, so the line does not end in "then".
  TestShell shell({"if x \x82then", "endif", "endif", "# after"});
  EXPECT_EQ(cmd_if(shell, "a==b then"), 0);
  EXPECT_EQ(shell.next, 2u);   // the first endif closed the skipped block
}

TEST(Conditionals, ElseAndEndifPopWhatIsOnTop) {
  TestShell shell;
  shell.pushPrompt("foreach>");
  EXPECT_EQ(cmd_else(shell, ""), 0);   // not a then-entry: removed, reported
  EXPECT_EQ(shell.nesting.size(), 0);
  shell.pushPrompt("more>");
  EXPECT_EQ(cmd_endif(shell, ""), 0);
  EXPECT_EQ(shell.nesting.size(), 0);
}

TEST(Conditionals, ExitAndOneLineResults) {
  TestShell shell;
  EXPECT_EQ(cmd_exit(shell, "ignored"), -1);
  EXPECT_EQ(cmd_if(shell, "a==a exit"), -1);
  EXPECT_EQ(cmd_if(shell, "a==b exit"), 0);
  shell.setExitStatus(3);
  EXPECT_EQ(cmd_if(shell, "errorlevel 3 exit"), -1);
  EXPECT_EQ(cmd_if(shell, "errorlevel  +4 exit"), 0);
  EXPECT_EQ(cmd_if(shell, "errorlevel junk exit"), -1);
  EXPECT_EQ(shell.exitStatus(), 3);
}

// "exit N" sets the status, "exit" and a word that is no number keep it; an
// if that cannot read its condition fails.
TEST(Conditionals, ExitStatusAndFailedCondition) {
  const struct {
    const char *args;
    int status;
  } cases[] = {{"7", 7}, {"", 3}, {"-2", -2}, {"+4", 4}, {"x", 3}, {"9x", 3}, {"99999999999", INT_MAX}};
  for (const auto &c : cases) {
    TestShell shell;
    shell.setExitStatus(3);
    EXPECT_EQ(cmd_exit(shell, c.args), -1);
    EXPECT_EQ(shell.exitStatus(), c.status) << c.args;
  }
  TestShell shell;
  EXPECT_EQ(cmd_if(shell, "a ?? b print x"), 0);
  EXPECT_EQ(shell.result(), 1);
  EXPECT_EQ(shell.exitStatus(), 1);
}

}  // namespace
