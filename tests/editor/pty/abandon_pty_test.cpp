// Ctrl-C at a continuation prompt gives up the whole command being read:
// nothing of it runs and the first prompt comes back.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/editor/pty/pty_shell.h"
#include "tests/pty/ptyharness.h"

namespace {

using namespace ptyh;

bool exists(const PtySession &s, const std::string &name) { return ::access((s.dir() + "/" + name).c_str(), F_OK) == 0; }

TEST(AbandonPty, CtrlCAtEachContinuationPromptRunsNothing) {
  struct Row {
    const char *opening;   // the line that opens the command, and its prompt
    const char *prompt;
    const char *inside;    // a line typed at that prompt
  };
  const Row table[] = {
      {"cat > canary.txt <<END", "END>", "text"},
      {"foreach i (1 2)", "foreach>", "print %i > canary.txt"},
      {"sub make_canary", "sub>", "print x > canary.txt"},
      {"print x > canary.txt ^", "more>", "print y ^"},
      {"if 1 == 2 then", "skip:then>", "print x"},
  };
  for (const Row &r : table) {
    PtySession s;
    ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "}));
    ASSERT_TRUE(run(s, r.opening, r.prompt));
    ASSERT_TRUE(run(s, r.inside, r.prompt));
    const size_t mark = s.output().size();
    ASSERT_TRUE(s.send(key::ctrl('c')));
    ASSERT_TRUE(s.waitForOutput("\n$ ", mark)) << r.prompt;
    ASSERT_TRUE(s.waitForRawMode());
    // Ctrl-D now would end the shell, not run the command.
    ASSERT_TRUE(run(s, "make_canary"));
    ASSERT_TRUE(run(s, "print still here"));
    EXPECT_NE(s.output().find("still here\r\n", mark), std::string::npos) << r.prompt;
    EXPECT_FALSE(exists(s, "canary.txt")) << r.prompt;
  }
}

}  // namespace
