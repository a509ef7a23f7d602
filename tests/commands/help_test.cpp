#include <gtest/gtest.h>

#include "commands/commands.h"
#include "tests/shell/testshell.h"

// Every built-in has a summary for help, so that none is left out of the listing.
TEST(Help, EveryBuiltinHasAnEntry) {
  TestShell shell;  // fills the command table
  int builtins = 0;
  for (ZuHash::Each c(TovdosShell::command); *c; ++c) {
    if (c->key().startsWith("__")) continue;
    ++builtins;
    EXPECT_TRUE(hasHelpEntry(c->key().chars())) << c->key().chars();
  }
  EXPECT_GT(builtins, 30);
  EXPECT_FALSE(hasHelpEntry("nosuch"));
  EXPECT_TRUE(hasHelpEntry("PushD"));
}
