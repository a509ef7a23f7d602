// Incremental history search (Ctrl-R, Ctrl-S) and Alt-. at a terminal.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/editor/pty/pty_shell.h"
#include "tests/pty/ptyharness.h"

namespace {

using namespace ptyh;

class SearchPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "}));
    ASSERT_TRUE(run(s, "print alpha one"));
    ASSERT_TRUE(run(s, "print beta two"));
    ASSERT_TRUE(run(s, "print alpha three"));
  }
  PtySession s;
};

TEST_F(SearchPty, FoundNextFailedEscapeAndEnter) {
  ASSERT_TRUE(s.send("draft" + key::ctrl('r') + "alp"));
  ASSERT_TRUE(editing(s, "(search)'alp': print alpha three"));
  ASSERT_TRUE(s.send(key::ctrl('r')));
  ASSERT_TRUE(editing(s, "(search)'alp': print alpha one"));
  ASSERT_TRUE(s.send(key::ctrl('r')));
  ASSERT_TRUE(editing(s, "(failed search)'alp': print alpha one"));
  ASSERT_TRUE(s.send(key::Esc));
  ASSERT_TRUE(editing(s, "draft"));
  ASSERT_TRUE(s.send(key::Esc));   // alone: Esc and a key at once are an Alt key
  ASSERT_TRUE(editing(s, ""));
  ASSERT_TRUE(s.send(key::ctrl('r') + "beta"));
  ASSERT_TRUE(editing(s, "(search)'beta': print beta two"));
  const size_t mark = s.output().size();
  ASSERT_TRUE(s.send(key::Enter));
  ASSERT_TRUE(s.waitForOutput("beta two\r\n", mark));
}

TEST_F(SearchPty, AltPeriodInsertsTheLastWordOfEarlierLines) {
  ASSERT_TRUE(s.send("print " + key::alt(".")));
  ASSERT_TRUE(editing(s, "print three"));
  ASSERT_TRUE(s.send(key::alt(".")));
  ASSERT_TRUE(editing(s, "print two"));
  const size_t mark = s.output().size();
  ASSERT_TRUE(s.send(key::Enter));
  ASSERT_TRUE(s.waitForOutput("two\r\n", mark));
}

// What a search shows or Alt-. inserts is text: a redirection in a quoted
// word of an earlier line stays quoted, and nothing runs before Enter.
TEST_F(SearchPty, FoundAndInsertedTextIsData) {
  ASSERT_TRUE(run(s, "print \"x > canary.txt\""));
  ASSERT_TRUE(s.send(key::ctrl('r') + "canary"));
  ASSERT_TRUE(editing(s, "(search)'canary': print \"x > canary.txt\""));
  ASSERT_TRUE(s.send(key::Esc));
  ASSERT_TRUE(editing(s, ""));
  ASSERT_TRUE(s.send("print " + key::alt(".")));
  ASSERT_TRUE(editing(s, "print \"x > canary.txt\""));
  ASSERT_TRUE(run(s, ""));
  EXPECT_NE(::access((s.dir() + "/canary.txt").c_str(), F_OK), 0);
}

}  // namespace
