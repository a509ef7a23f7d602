// The editing functions with their default keys, and bindkey, as a person
// at a terminal uses them.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/editor/pty/pty_shell.h"
#include "tests/pty/ptyharness.h"

namespace {

using namespace ptyh;

bool shows(const PtySession &s, const std::string &line) {
  const std::vector<std::string> lines = s.screen().lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class EditingPty : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "})); }
  PtySession s;
};

TEST_F(EditingPty, KillAndYankGoThroughTheClipboard) {
  ASSERT_TRUE(s.send("print one two" + key::ctrl('w')));        // the word before the cursor
  ASSERT_TRUE(editing(s, "print one"));
  ASSERT_TRUE(s.send(key::ctrl('a') + key::ctrl('k')));         // from the cursor to the end
  ASSERT_TRUE(editing(s, ""));
  ASSERT_TRUE(s.send(key::ctrl('y') + "x"));                    // the last kill comes back
  ASSERT_TRUE(editing(s, "print one x"));
  ASSERT_TRUE(run(s, ""));
  EXPECT_TRUE(shows(s, "one x")) << s.describe();

  ASSERT_TRUE(s.send(std::string("print abc") + key::Left + key::Left + key::Left + key::ctrl('u')));
  ASSERT_TRUE(editing(s, "abc"));                               // up to the cursor
  ASSERT_TRUE(s.send(key::ctrl('y')));
  ASSERT_TRUE(editing(s, "print abc"));
  ASSERT_TRUE(run(s, ""));
  EXPECT_TRUE(shows(s, "abc")) << s.describe();
}

TEST_F(EditingPty, MovingSwappingQuotingAndErasing) {
  ASSERT_TRUE(s.send("print xz" + key::ctrl('b') + "y" + key::ctrl('e') + "!"));
  ASSERT_TRUE(editing(s, "print xyz!"));
  ASSERT_TRUE(s.send(key::ctrl('h') + key::ctrl('t')));         // backspace, then swap "yz"
  ASSERT_TRUE(editing(s, "print xzy"));
  ASSERT_TRUE(s.send(key::alt("b") + "w" + key::alt("f") + "."));
  ASSERT_TRUE(editing(s, "print wxzy."));
  ASSERT_TRUE(s.send(key::ctrl('a') + key::ctrl('d')));         // under the cursor, mid-line
  ASSERT_TRUE(editing(s, "rint wxzy."));
  ASSERT_TRUE(s.send(key::ctrl('v') + key::ctrl('a')));         // a control character, quoted
  ASSERT_TRUE(editing(s, "^Arint wxzy."));
  ASSERT_TRUE(s.send(key::Esc));                                // the whole line goes
  ASSERT_TRUE(editing(s, ""));
  ASSERT_TRUE(run(s, "print still here"));
  EXPECT_TRUE(shows(s, "still here")) << s.describe();
}

TEST_F(EditingPty, HistoryBrowsingAndCompletionFromTheHistory) {
  ASSERT_TRUE(run(s, "print hello"));
  ASSERT_TRUE(run(s, "print world"));
  ASSERT_TRUE(s.send(key::ctrl('p')));
  ASSERT_TRUE(editing(s, "print world"));
  ASSERT_TRUE(s.send(key::ctrl('p')));
  ASSERT_TRUE(editing(s, "print hello"));
  ASSERT_TRUE(s.send(key::ctrl('n')));
  ASSERT_TRUE(editing(s, "print world"));
  ASSERT_TRUE(s.send(key::Esc));
  ASSERT_TRUE(editing(s, ""));
  // No key is bound to history completion by default.
  ASSERT_TRUE(run(s, "bindkey F1 vzlike-previous-history"));
  ASSERT_TRUE(s.send(std::string("print h") + key::F1));        // the rest shows after the cursor
  ASSERT_TRUE(editing(s, "print hello"));
  ASSERT_TRUE(run(s, ""));                                      // Enter takes it and accepts
  EXPECT_TRUE(shows(s, "hello")) << s.describe();
}

TEST_F(EditingPty, BindkeyByNameByNumberAndWithSeveralFunctions) {
  // With several names the last valid one stays in force.
  ASSERT_TRUE(run(s, "bindkey ctrl_g none accept-line"));
  ASSERT_TRUE(s.send("print by name" + key::ctrl('g')));
  ASSERT_TRUE(s.waitUntil([&] { return shows(s, "by name"); }, "the line accepted with Ctrl-G"));
  ASSERT_TRUE(s.waitForRawMode());
  ASSERT_TRUE(run(s, "bindkey 10 accept-line"));                // Ctrl-J by its number
  ASSERT_TRUE(s.send("print by number\n"));
  ASSERT_TRUE(s.waitUntil([&] { return shows(s, "by number"); }, "the line accepted with Ctrl-J"));
  ASSERT_TRUE(s.waitForRawMode());
  ASSERT_TRUE(run(s, "bindkey nokey head"));
  ASSERT_TRUE(run(s, "bindkey ctrl_a bogus"));
  EXPECT_TRUE(shows(s, "key name nokey was invalid.")) << s.describe();
  EXPECT_TRUE(shows(s, "function name bogus was invalid.")) << s.describe();
}

}  // namespace
