// The harness proven on ordinary programs, before the shell can be.
#include "tests/pty/ptyharness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>

namespace {

TEST(PtySession, EchoInputAndEndOfFile) {
  ptyh::PtySession s;
  ASSERT_TRUE(s.start({"/bin/cat"}));
  ASSERT_TRUE(s.send("hello" + std::string(ptyh::key::Enter)));
  // The terminal echoes the line, then cat writes it back.
  ASSERT_TRUE(s.waitForOutput("hello\r\nhello\r\n"));
  EXPECT_EQ(s.screen().line(0), "hello");
  EXPECT_EQ(s.screen().line(1), "hello");
  // Two line feeds have moved the cursor down from row 0.
  EXPECT_EQ(s.screen().cursorRow(), 2);
  // ctrl('d') is 0x64 & 0x1f = 4. At the start of a line the terminal turns it into an end of
  // file, so cat's read returns 0 and it exits normally.
  ASSERT_TRUE(s.send(ptyh::key::ctrl('d')));
  ASSERT_TRUE(s.waitExit());
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_EQ(s.exitSignal(), 0);
}

TEST(PtySession, SizeEnvironmentAndDirectory) {
  ptyh::PtySession s;
  ptyh::Options opt;
  opt.rows = 30;
  opt.cols = 100;
  opt.env = {"FOO=bar", "-LANG"};
  // ${LANG-none} prints "none" only when LANG is unset, so it tells removal from an empty value.
  // "sh" has no slash and goes through the PATH search.
  ASSERT_TRUE(s.start({"sh", "-c", "stty size; echo \"[$FOO][${LANG-none}][$TERM]\"; pwd; echo $HOME"}, opt));
  ASSERT_TRUE(s.waitExit());
  EXPECT_EQ(s.screen().rows(), 30);
  EXPECT_EQ(s.screen().line(0), "30 100");
  EXPECT_EQ(s.screen().line(1), "[bar][none][xterm]");
  EXPECT_EQ(s.screen().line(2), s.dir());
  EXPECT_EQ(s.screen().line(3), s.dir());
  EXPECT_EQ(s.exitCode(), 0);
}

TEST(PtySession, RawBytesAndExitStatus) {
  ptyh::PtySession s;
  // The shell's printf takes octal: \203 is the byte 0x83 and \101 is "A". LANG=C makes the screen
  // one of single bytes, so 0x83 gets a cell of its own. The "c" after the colour change stands in
  // column 2.
  ASSERT_TRUE(s.start({"/bin/sh", "-c", "printf '\\033[2J\\033[Hab\\033[31mc\\203\\101'; exit 3"}));
  ASSERT_TRUE(s.waitExit());
  EXPECT_EQ(s.output(), "\x1b[2J\x1b[Hab\x1b[31mc\x83\x41");
  EXPECT_EQ(s.screen().line(0), "abc\x83\x41");
  EXPECT_EQ(s.screen().attr(0, 2), "31");
  EXPECT_EQ(s.exitCode(), 3);
}

TEST(PtySession, BytesOfOneKey) {
  // What a redraw test does: mark, send one key, wait for its effect, count.
  ptyh::PtySession s;
  ASSERT_TRUE(s.start({"/bin/cat"}));
  // No Enter is sent, so cat gets nothing to read and what comes back is the terminal's echo
  // alone.
  ASSERT_TRUE(s.send("ab"));
  ASSERT_TRUE(s.waitForText("ab"));
  const size_t mark = s.output().size();
  ASSERT_TRUE(s.send("c"));
  ASSERT_TRUE(s.waitForText("abc"));
  s.settle(50);
  EXPECT_EQ(s.output().substr(mark), "c");
}

TEST(PtySession, WaitsFailInsteadOfHanging) {
  ptyh::PtySession s;
  ASSERT_TRUE(s.start({"/bin/cat"}));
  const auto start = std::chrono::steady_clock::now();
  const testing::AssertionResult r = s.waitForText("never", 200);
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("timed out after 200 ms"), std::string::npos) << r.message();
  // cat is still waiting for input, so this wait has to run out as well.
  EXPECT_FALSE(s.waitExit(200));
  // The two waits take about 400 ms together; 5 seconds leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Output that ended is reported at once, not after the time limit.
  ptyh::PtySession t;
  ASSERT_TRUE(t.start({"/bin/echo", "bye"}));
  const testing::AssertionResult ended = t.waitForText("never", 60000);
  EXPECT_FALSE(ended);
  EXPECT_NE(std::string(ended.message()).find("output ended"), std::string::npos) << ended.message();
}

TEST(PtySession, SignalsAndHangup) {
  ptyh::PtySession s;
  ASSERT_TRUE(s.start({"/bin/cat"}));
  ASSERT_TRUE(s.signal(SIGTERM));
  ASSERT_TRUE(s.waitExit());
  EXPECT_EQ(s.exitSignal(), SIGTERM);
  EXPECT_EQ(s.exitCode(), -1);

  ptyh::PtySession h;
  // exec keeps the pid, so cat itself is the child that the hangup ends and whose signal is
  // reported.
  ASSERT_TRUE(h.start({"sh", "-c", "echo ready; exec cat"}));
  ASSERT_TRUE(h.waitForText("ready"));  // the child owns the terminal by now
  h.hangup();
  ASSERT_TRUE(h.waitExit());
  EXPECT_EQ(h.exitSignal(), SIGHUP);
}

TEST(PtySession, TerminalModesAfterExit) {
  ptyh::PtySession raw;
  // stty ends without undoing its change, and the modes are then read through the master.
  ASSERT_TRUE(raw.start({"sh", "-c", "stty raw -echo"}));
  ASSERT_TRUE(raw.waitExit());
  EXPECT_TRUE(raw.initialTermios().c_lflag & ECHO);
  struct termios t {};
  ASSERT_TRUE(raw.termios(t));
  EXPECT_FALSE(t.c_lflag & ECHO);
  const testing::AssertionResult r = raw.terminalRestored();
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("ECHO off"), std::string::npos) << r.message();

  ptyh::PtySession tidy;
  // stty -g prints the modes in a form that stty takes back as an argument.
  ASSERT_TRUE(tidy.start({"sh", "-c", "old=$(stty -g); stty raw -echo; stty \"$old\""}));
  ASSERT_TRUE(tidy.waitExit());
  EXPECT_TRUE(tidy.terminalRestored());
}

TEST(PtySession, WaitsForRawModeBeforeTyping) {
  ptyh::PtySession s;
  ASSERT_TRUE(s.start({"sh", "-c", "stty raw -echo; exec cat"}));
  ASSERT_TRUE(s.waitForRawMode());
  // In cooked mode the terminal would turn this CR into a line feed and echo the keys before cat
  // saw them.
  ASSERT_TRUE(s.send("a\r"));
  ASSERT_TRUE(s.waitForOutput("a\r"));
  s.settle(50);
  EXPECT_EQ(s.output(), "a\r");            // cat's copy only: no echo, no CR-to-NL

  ptyh::PtySession cooked;
  ASSERT_TRUE(cooked.start({"/bin/cat"}));
  // cat leaves the modes alone, so the wait must run into its limit.
  EXPECT_FALSE(cooked.waitForRawMode(100));
}

TEST(PtySession, LargeOutputDoesNotBlock) {
  ptyh::PtySession s;
  // The output comes to about 32 kB, and nothing reads it until waitExit does.
  ASSERT_TRUE(s.start({"sh", "-c", "i=0; while [ $i -lt 3000 ]; do i=$((i+1)); echo line $i; done"}));
  ASSERT_TRUE(s.waitExit());
  // The last line feed leaves the cursor on an empty row 23, so the last text is on row 22 of 24.
  EXPECT_EQ(s.screen().line(22), "line 3000");
  EXPECT_EQ(s.exitCode(), 0);
}

TEST(PtySession, KillsWhatIsLeftAndCleansUp) {
  std::string dir;
  pid_t pid;
  {
    ptyh::PtySession s;
    ASSERT_TRUE(s.start({"/bin/cat"}));
    std::ofstream(s.dir() + "/file") << "x";
    dir = s.dir();
    pid = s.pid();
  }
  // Signal 0 only asks whether the pid exists. Even a zombie would answer, so this shows that the
  // destructor also collected the child.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_FALSE(std::ifstream(dir + "/file").good());
  ptyh::PtySession missing;
  // The PATH search finds nothing, so start fails before it forks.
  EXPECT_FALSE(missing.start({"no-such-program-here"}));
}

TEST(PtySession, StartsTheShell) {
  // Whatever the shell prints first, it starts in a terminal and can be stopped.
  ptyh::PtySession s;
  ASSERT_TRUE(s.start({ptyh::tovdos()}));
  ASSERT_TRUE(s.waitForText("tovdos"));
  // The result is not checked here: the waitExit that follows shows whether the shell ended, and
  // how it ended is left open.
  s.signal(SIGTERM);
  ASSERT_TRUE(s.waitExit());
}

}  // namespace
