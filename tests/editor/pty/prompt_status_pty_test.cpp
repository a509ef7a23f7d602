// The prompt's exit-status escape at a terminal.
#include <string>

#include <gtest/gtest.h>

#include "tests/editor/pty/pty_shell.h"
#include "tests/pty/ptyharness.h"

namespace {

using namespace ptyh;

// $R in the prompt is the exit status: a failing program shows, a built-in
// that succeeds leaves it, as "if errorlevel" reads it.
TEST(PromptPty, TheStatusEscapeAfterAFailingProgram) {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=[$R]$$ "}));
  ASSERT_TRUE(run(s, "false", "[1]$ "));
  ASSERT_TRUE(run(s, "print ok", "[1]$ "));
  ASSERT_TRUE(run(s, "true", "[0]$ "));
}

}  // namespace
