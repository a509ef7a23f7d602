// Pasting at the prompt, the way a terminal with bracketed paste sends it.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/editor/pty/pty_shell.h"
#include "tests/pty/ptyharness.h"

namespace {

using namespace ptyh;

const std::string pasteStart = "\x1b[200~", pasteEnd = "\x1b[201~";

bool exists(const PtySession &s, const std::string &name) { return ::access((s.dir() + "/" + name).c_str(), F_OK) == 0; }

class PastePty : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "})); }
  PtySession s;
};

// Tabs, a line ending in a backslash and several lines stay text in the
// edit line; Enter runs the lines one after another.
TEST_F(PastePty, APasteIsTextUntilEnterRunsItsLines) {
  ASSERT_TRUE(s.send(pasteStart + "print a\tb\rprint one \\\rprint x > canary.txt\r" + pasteEnd));
  ASSERT_TRUE(editing(s, "print a^Ib^Mprint one \\^Mprint x > canary.txt^M"));
  s.settle();
  EXPECT_FALSE(exists(s, "canary.txt"));
  EXPECT_EQ(s.output().find("\r\na\tb"), std::string::npos);
  const size_t mark = s.output().size();
  ASSERT_TRUE(s.send(key::Enter));
  ASSERT_TRUE(s.waitForOutput("a\tb\r\n", mark));
  ASSERT_TRUE(s.waitForOutput("one \\\r\n", mark));
  ASSERT_TRUE(s.waitUntil([&] { return exists(s, "canary.txt"); }, "the third line run"));
  ASSERT_TRUE(s.waitForRawMode());
  // Each line went into the history as if typed.
  ASSERT_TRUE(s.send(key::Up));
  ASSERT_TRUE(editing(s, "print x > canary.txt"));
  ASSERT_TRUE(s.send(key::Up));
  ASSERT_TRUE(editing(s, "print one \\"));
}

// ESC and the bytes after it are text inside a paste: they form no key
// (Up, Alt-Enter, a cut-short end mark), and only the whole end mark ends it.
TEST_F(PastePty, EscapeSequencesInAPasteAreText) {
  ASSERT_TRUE(s.send(pasteStart + "set v=a\x1b[A\x1b\r\x1b[201x\x1b[20"));
  ASSERT_TRUE(s.send("print b > canary.txt\x1b[B\x1bOM\x1b" + pasteEnd + "c"));
  ASSERT_TRUE(editing(s, "set v=a^[[A^[^M^[[201x^[[20print b > canary.txt^[[B^[OM^[c"));
  s.settle();
  EXPECT_FALSE(exists(s, "canary.txt"));
  ASSERT_TRUE(s.send(key::ctrl('c')));
  ASSERT_TRUE(s.waitForRawMode());
  // Enter runs the pasted lines as they came.
  ASSERT_TRUE(s.send(pasteStart + "set v=a\x1b\rprint b > canary.txt" + pasteEnd));
  ASSERT_TRUE(editing(s, "set v=a^[^Mprint b > canary.txt"));
  s.settle();
  EXPECT_FALSE(exists(s, "canary.txt"));
  ASSERT_TRUE(s.send(key::Enter));
  ASSERT_TRUE(s.waitUntil([&] { return exists(s, "canary.txt"); }, "the second line run"));
  ASSERT_TRUE(s.waitForRawMode());
  ASSERT_TRUE(s.send(key::Up));
  ASSERT_TRUE(editing(s, "print b > canary.txt"));
  ASSERT_TRUE(s.send(key::Up));
  ASSERT_TRUE(editing(s, "set v=a^["));
}

TEST_F(PastePty, CtrlCDropsAPasteAndTheModeIsOffForProgramsAndAtTheEnd) {
  ASSERT_TRUE(s.send(pasteStart + "print y > canary.txt\rprint z > canary2.txt" + pasteEnd));
  ASSERT_TRUE(editing(s, "print y > canary.txt^Mprint z > canary2.txt"));
  const size_t mark = s.output().size();
  ASSERT_TRUE(s.send(key::ctrl('c')));
  ASSERT_TRUE(s.waitForOutput("\n$ ", mark));
  ASSERT_TRUE(s.waitForRawMode());
  ASSERT_TRUE(run(s, "print after"));
  EXPECT_FALSE(exists(s, "canary.txt"));
  EXPECT_FALSE(exists(s, "canary2.txt"));
  // The terminal sends the marks only while the shell edits: off before
  // what a program writes, and off at the end.
  const std::string &out = s.output();
  const size_t ran = out.find("after\r\n");
  ASSERT_NE(ran, std::string::npos);
  const size_t on = out.rfind("\x1b[?2004h", ran), off = out.rfind("\x1b[?2004l", ran);
  ASSERT_NE(on, std::string::npos);
  ASSERT_NE(off, std::string::npos);
  EXPECT_LT(on, off);
  ASSERT_TRUE(s.send(key::ctrl('d')));
  ASSERT_TRUE(s.waitExit());
  EXPECT_GT(s.output().rfind("\x1b[?2004l"), s.output().rfind("\x1b[?2004h"));
  EXPECT_TRUE(s.terminalRestored());
}

}  // namespace
