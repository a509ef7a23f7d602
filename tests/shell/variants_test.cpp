#include "shell/variants.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/shell/testshell.h"

namespace {

std::string next(TovdosShell &shell) {
  ZuString cmd;
  if (shell.readcommand(cmd) < 0) return "<end>";
  return std::string(cmd.chars(), cmd.length());
}

class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tovdos-script-XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path = tmpl;
  }
  void TearDown() override { std::remove(path.c_str()); }
  void write(const char *text) {
    std::FILE *fp = std::fopen(path.c_str(), "w");
    std::fputs(text, fp);
    std::fclose(fp);
  }
  std::string path;
};

}  // namespace

TEST_F(Script, LabelsJumpBackAndSearchAhead) {
  write("one\n:Here\ntwo ; three\n:Ahead\nfour\n:LOOP\nfive\n");
  ScriptShell shell(path.c_str());
  ASSERT_FALSE(!shell);
  EXPECT_EQ(next(shell), "one");
  const std::string label = next(shell);
  EXPECT_EQ(label, ":Here");
  shell.interpret(label.c_str());   // label lines arrive lower-cased
  EXPECT_EQ(next(shell), "two");

  // A known label: the pending " three" still runs first, then the line after the label.
  ZuString here("here");
  EXPECT_EQ(shell.goLabel(here), 0);
  EXPECT_EQ(next(shell), " three");
  EXPECT_EQ(next(shell), "two");

  // A label ahead is searched for, without regard to case; the search eats
  // the pending text.
  ZuString ahead("AHEAD");
  EXPECT_EQ(shell.goLabel(ahead), 0);
  EXPECT_EQ(next(shell), "four");

  // "nowhere" is not found: the search reaches the end and the script stays
  // where it was.
  ZuString nowhere("nowhere");
  EXPECT_EQ(shell.goLabel(nowhere), -2);
  EXPECT_EQ(next(shell), ":LOOP");
  EXPECT_EQ(next(shell), "five");
  EXPECT_EQ(next(shell), "<end>");
  EXPECT_TRUE(!shell);

  // Labels met by the search were recorded, in lower case.
  ZuString mixed("Loop");
  EXPECT_EQ(shell.goLabel(mixed), 0);
  EXPECT_EQ(next(shell), "five");
}

TEST_F(Script, Arguments) {
  ScriptShell shell(path.c_str());
  for (const char *a : {"s.cmd", "a", "b"}) shell.addArgv(a);
  EXPECT_EQ(shell.argc(), 3);
  EXPECT_STREQ(shell.argv(1)->chars(), "a");
  EXPECT_STREQ(shell.argv(3)->chars(), "");
  EXPECT_STREQ(shell.argv(-1)->chars(), "");
  shell.shift();
  EXPECT_EQ(shell.argc(), 2);
  EXPECT_STREQ(shell.argv(0)->chars(), "a");
  EXPECT_STREQ(shell.argv(1)->chars(), "b");
  shell.shift();
  shell.shift();
  shell.shift();   // nothing left to drop
  EXPECT_EQ(shell.argc(), 0);
}

TEST_F(Script, UnopenedScriptEndsAtOnce) {
  ScriptShell missing("/nonexistent/tovdos/script");
  EXPECT_TRUE(!missing);
  EXPECT_EQ(static_cast<const void *>(missing), nullptr);
  ZuString line;
  EXPECT_EQ(missing.readline(line), -1);
  EXPECT_EQ(missing.mainloop(), 0);
  ZuString name("x");
  EXPECT_EQ(missing.setLabel(name), -1);

  ScriptShell later;
  EXPECT_TRUE(!later);
  EXPECT_EQ(later.open("/nonexistent/tovdos/script"), -1);
  EXPECT_EQ(later.open(path.c_str()), 0);
}

TEST(OneLine, HandsOutItsTextOnce) {
  OneLineShell shell("a ; b");
  EXPECT_FALSE(!shell);
  EXPECT_EQ(next(shell), "a");
  EXPECT_EQ(next(shell), " b");
  EXPECT_EQ(next(shell), "<end>");
  EXPECT_TRUE(!shell);

  TestShell parent({"more"});
  OneLineShell child(&parent, ZuString("x"));
  next(child);
  EXPECT_FALSE(!child);   // the parent still has lines
  parent.next = 1;
  EXPECT_TRUE(!child);
}
