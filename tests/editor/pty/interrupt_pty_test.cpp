// Ctrl-C at the terminal while the interactive shell runs a loop of
// built-ins: the loop stops at its next command, "^C" shows, the prompt
// comes back and the next line runs. Signals that end the shell at the
// prompt put the terminal back first.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/editor/pty/pty_shell.h"

namespace {

using namespace ptyh;

// The shell is running a command: the terminal is out of raw mode.
testing::AssertionResult waitForCommandMode(PtySession &s) {
  return s.waitUntil(
      [&] {
        struct termios t {};
        return s.termios(t) && (t.c_lflag & ICANON) && (t.c_lflag & ISIG);
      },
      "the terminal in its normal mode (a command running)");
}

// The shell has spent a tenth of a second of CPU time on the command it runs
// (a loop of built-ins): it is well inside it, however loaded the machine.
testing::AssertionResult waitForWork(PtySession &s) {
  const long from = ptyh::cpuTicks(s.pid());
  const long tenth = ::sysconf(_SC_CLK_TCK) / 10;
  return s.waitUntil([&] { return ptyh::cpuTicks(s.pid()) >= from + tenth; },
                     "a tenth of a second of CPU time in the command");
}

// Starts the shell with prompt "$ ", runs `line` (which does not end by
// itself), types Ctrl-C and checks that the prompt comes back and works.
void stopsWithCtrlC(const std::string &setup, const std::string &line,
                    const std::string &file = "", const std::string &text = "") {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=$$$S"}));
  if (!file.empty()) std::ofstream(s.dir() + "/" + file) << text;
  if (!setup.empty()) {
    ASSERT_TRUE(run(s, setup));
  }
  const size_t mark = s.output().size();
  ASSERT_TRUE(s.send(line + key::Enter));
  ASSERT_TRUE(s.waitForOutput("\n", mark));
  ASSERT_TRUE(waitForCommandMode(s));
  ASSERT_TRUE(waitForWork(s));   // well inside the loop
  ASSERT_TRUE(s.send(key::ctrl('c')));
  ASSERT_TRUE(s.waitForRawMode()) << "the prompt did not come back\n" << s.describe();
  ASSERT_TRUE(s.waitForOutput("^C", mark));
  // The terminal may echo "^C" itself, and raw mode comes before the prompt
  // is flushed: wait for the prompt, so that the next line starts after it.
  ASSERT_TRUE(s.waitForOutput("$ ", s.output().find("^C", mark)));
  EXPECT_EQ(s.output().find("\nnever", mark), std::string::npos) << "the rest of the line ran";
  ASSERT_TRUE(run(s, "print alive"));
  EXPECT_NE(s.output().find("alive\r\n", mark), std::string::npos) << s.describe();
  // The interrupt was taken: the next loop runs to its end.
  ASSERT_TRUE(run(s, "foreach i (1 2 3)", "foreach>"));
  ASSERT_TRUE(run(s, "print n%i", "foreach>"));
  ASSERT_TRUE(run(s, "end"));
  EXPECT_NE(s.output().find("n3\r\n", mark), std::string::npos) << s.describe();
}

std::string numbers(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::to_string(i) + ' ';
  return s;
}

}  // namespace

TEST(CtrlC, StopsAGotoLoopInASourcedScript) {
  stopsWithCtrlC("", "source loop.cmd ; print never", "loop.cmd", ":a\ngoto a\n");
}

TEST(CtrlC, StopsAHugeForeach) {
  const std::string inner = "foreach j (" + numbers(2000) + ")\nif a==b x\nend\n";
  stopsWithCtrlC("", "source each.cmd", "each.cmd",
                 "foreach i (" + numbers(20000) + ")\n" + inner + "end\n");
}

TEST(CtrlC, StopsARunawayAlias) {
  // Each level runs the next twice through eval: 2^39 commands, inside
  // the nesting limit, so only Ctrl-C ends it soon.
  std::string defs;
  for (int k = 1; k < 40; ++k)
    defs += "alias a" + std::to_string(k) + " eval a" + std::to_string(k + 1) + " $T a" +
            std::to_string(k + 1) + "\n";
  defs += "alias a40 if a==b x\n";
  stopsWithCtrlC("source defs.cmd", "a1", "defs.cmd", defs);
}

TEST(CtrlC, StopsASubroutineInALoopAndTheRestOfTheLine) {
  stopsWithCtrlC("", "source sub.cmd && print never", "sub.cmd",
                 "spin{\nif a==b x\nif a==b y\n}\n:a\nspin\ngoto a\n");
}

// At the prompt the terminal is raw; a signal that ends the shell there
// puts it back as it was first.
TEST(EndingSignals, RestoreTheTerminalAtThePrompt) {
  for (const int sig : {SIGQUIT, SIGABRT, SIGUSR1, SIGTERM}) {
    PtySession s;
    ASSERT_TRUE(startShell(s, {}));
    ASSERT_TRUE(s.signal(sig));
    ASSERT_TRUE(s.waitExit()) << sig;
    EXPECT_EQ(s.exitSignal(), sig);
    EXPECT_TRUE(s.terminalRestored()) << sig;
  }
}

// tovdos | head: the reader goes away while the shell sits at the prompt
// and echoes a key into the pipe.
TEST(EndingSignals, AClosedOutputEndsTheShellAndRestoresTheTerminal) {
  PtySession s;
  ASSERT_TRUE(s.start({"/bin/sh", "-c", "'" + tovdos() + "' '-Dprompt=P$G' | head -n 1"}));
  ASSERT_TRUE(s.waitForText("tovdos"));
  ASSERT_TRUE(s.waitForRawMode());
  // head has its line and goes: each key echoed after that ends the shell.
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ASSERT_TRUE(s.send("x"));
    ended = s.waitExit(100);
  }
  ASSERT_TRUE(ended || s.waitExit(5000)) << "the shell did not end";
  EXPECT_TRUE(s.terminalRestored());
}
