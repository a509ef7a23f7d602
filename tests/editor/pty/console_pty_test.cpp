// The shell at a terminal: prompts, the edit width, keys as a terminal sends
// them, the ways out, the history file, signals and the terminal's mode.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/editor/pty/pty_shell.h"
#include "tests/pty/ptyharness.h"

namespace {

using namespace ptyh;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a missing
// history file shows up as a failed comparison.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds the path as the prompt shows it: "/tmp/x" becomes "C:\tmp\x".
std::string dosPath(const std::string &host) {
  std::string d = "C:" + host;
  for (char &c : d) {
    if (c == '/') c = '\\';
  }
  return d;
}

TEST(ConsolePty, PromptTemplates) {
  {
    PtySession s;
    ASSERT_TRUE(startShell(s, {}));
    EXPECT_TRUE(s.waitForText(dosPath(s.dir()) + ">")) << "the default prompt";
  }
  {
    PtySession s;
    ASSERT_TRUE(startShell(s, {"-Dprompt=[$p]$_$t$g"}));
    ASSERT_TRUE(s.waitForText("[" + dosPath(s.dir()) + "]"));
    const int r = rowOf(s, "[" + dosPath(s.dir()) + "]");
    // The break from $_ puts the time on the row below the path, so the pattern has to match that
    // whole row.
    EXPECT_TRUE(std::regex_match(s.screen().line(r + 1), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]>")))
        << s.describe();
    ASSERT_TRUE(s.send("abc"));
    ASSERT_TRUE(s.waitForText(">abc"));
    EXPECT_EQ(s.screen().cursorRow(), r + 1);
    // The time and ">" take nine cells and "abc" three more.
    EXPECT_EQ(s.screen().cursorCol(), 12);
  }
  {
    // A colour escape counts for nothing; PROMPT gives way to the property.
    Options opt;
    opt.env = {"PROMPT=env$g"};
    PtySession s;
    ASSERT_TRUE(startShell(s, {"-Dprompt=$E[32mgreen$G$E[0m"}, opt));
    ASSERT_TRUE(s.waitForText("green>"));
    const int r = rowOf(s, "green>");
    // The colour reaches the terminal, yet the cursor stands at column 6, the width of "green>"
    // alone.
    EXPECT_EQ(s.screen().attr(r, 0), "32");
    EXPECT_EQ(s.screen().cursorCol(), 6);
    PtySession e;
    // The same environment without the property: here PROMPT decides.
    ASSERT_TRUE(startShell(e, {}, opt));
    EXPECT_TRUE(e.waitForText("env>"));
  }
}

TEST(ConsolePty, EditWidthAndTheLineBreakForALongPrompt) {
  // The room is the width less the prompt, and it has to exceed the minimum: 40 - 35 = 5 is too
  // little and 40 - 20 = 20 is enough. With a minimum of 60, 80 - 20 = 60 only equals it, so the
  // line still breaks.
  const struct { std::vector<std::string> args; bool ownLine; } table[] = {
      {{"-Dprompt=" + std::string(69, 'p')}, false},              // room 11
      {{"-Dprompt=" + std::string(70, 'p')}, true},               // room 10: too small
      {{"-Dprompt=" + std::string(35, 'p'), "-Dwidth=40"}, true},
      {{"-Dprompt=" + std::string(20, 'p'), "-Dwidth=40"}, false},
      {{"-Dprompt=" + std::string(20, 'p'), "-Dmineditwidth=60"}, true},
  };
  for (const auto &row : table) {
    PtySession s;
    ASSERT_TRUE(startShell(s, row.args));
    ASSERT_TRUE(s.send("xyz"));
    ASSERT_TRUE(s.waitForText("xyz"));
    const int r = rowOf(s, "xyz");
    // If the prompt was followed by a line break, the typed text has its row to itself; otherwise
    // the prompt stands in front of it.
    const bool ownLine = s.screen().line(r) == "xyz";
    EXPECT_EQ(ownLine, row.ownLine) << row.args.back() << "\n" << s.describe();
  }
}

TEST(ConsolePty, TypingPastTheWindowEdgeAndSplitDoubleByteCharacters) {
  // Prompt "> " and width 30: the window is 27 cells.
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=> ", "-Dwidth=30"}));
  std::string typed = "ab";
  for (int i = 0; i < 20; ++i) typed += "\x93\xfa";
  ASSERT_TRUE(s.send(typed + "c"));
  // 43 cells typed: the window starts at cell 17, the right half of a pair.
  std::string tail = "> ^";
  for (int i = 0; i < 12; ++i) tail += "\x93\xfa";
  tail += "c";
  // The mark shows as soon as the window scrolls: wait for the whole line.
  ASSERT_TRUE(s.waitUntil([&] { return rowOf(s, tail) >= 0 && s.screen().line(rowOf(s, tail)) == tail; },
                          "the ^ mark and the end of the line"));
  const int r = rowOf(s, tail);
  ASSERT_TRUE(s.send(key::Home));
  std::string head = "> ab";
  // "ab" and twelve pairs fill 26 cells. The thirteenth pair would need two more but only one is
  // left, so the $ mark takes it.
  for (int i = 0; i < 12; ++i) head += "\x93\xfa";
  head += "$";
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().line(r) == head; }, "the $ mark")) << visible(head);
  EXPECT_EQ(s.screen().cursorCol(), 2);
}

TEST(ConsolePty, KeysAsATerminalSendsThem) {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "}));
  // Home, Right x6, Delete: "print abc def" -> "print bc def"; Ctrl-Left,
  // "X": before "def"; End, Backspace; Ctrl-Right does nothing at the end.
  ASSERT_TRUE(s.send(std::string("print abc def") + key::Home));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(s.send(key::Right));
  // Ends as "print bc Xde": Backspace removes the f, and what follows only moves the cursor or
  // does nothing. The closing sequence stands for no known key and has to be swallowed whole, or
  // its characters would turn up in the line.
  ASSERT_TRUE(s.send(std::string(key::Delete) + key::End + key::CtrlLeft + "X" + key::End +
                     key::Backspace + key::CtrlRight + key::CtrlLeft + key::CtrlLeft + key::Left +
                     key::Insert + key::PageUp + key::F5 + "\x1b[99~"));
  ASSERT_TRUE(s.waitForText("$ print bc Xde"));
  ASSERT_TRUE(run(s, ""));
  const std::vector<std::string> lines = s.screen().lines();
  // Whole rows are compared, so the prompt row that contains the same text does not count as
  // output.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "bc Xde"), lines.end()) << s.describe();
  // Up brings the line back, Down goes back to the empty line being typed.
  ASSERT_TRUE(s.send(key::Up));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().line(s.screen().cursorRow()) == "$ print bc Xde"; }, "recall"));
  ASSERT_TRUE(s.send(key::Down));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().line(s.screen().cursorRow()) == "$"; }, "scratch"));
}

TEST(ConsolePty, CtrlCGivesAnEmptyLine) {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "}));
  ASSERT_TRUE(s.send("print never"));
  ASSERT_TRUE(s.waitForText("$ print never"));
  ASSERT_TRUE(s.send(key::ctrl('c')));
  ASSERT_TRUE(s.waitUntil([&] {
    // Column 2 is just after "$ ", so the new line is empty as well as one row further down.
    return s.screen().cursorRow() == rowOf(s, "$ print never") + 1 && s.screen().cursorCol() == 2;
  }, "a new prompt below"));
  ASSERT_TRUE(s.waitForRawMode());
  // A command that runs normally shows that the shell is still usable, and its output comes after
  // any the dropped line could have printed.
  ASSERT_TRUE(run(s, "print ok"));
  EXPECT_GE(rowOf(s, "ok"), 0);
  EXPECT_EQ(rowOf(s, "never"), rowOf(s, "$ print never"));   // the text stays, it did not run
}

TEST(ConsolePty, BackgroundCommandsThatEndAtThePromptAreReaped) {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "}));
  // Each command creates its file as its last act, so the files tell when the children have done
  // their work.
  for (const char *name : {"a", "b", "c"}) ASSERT_TRUE(run(s, std::string("start sh -c \"sleep 0.1; : >") + name + "\""));
  // Neither condition shows on the terminal: look every 20 ms, for ten seconds at most.
  const auto eventually = [](const auto &done) {
    for (int i = 0; i < 500 && !done(); ++i) ::usleep(20000);
    return done();
  };
  // This has to come before the zombie count: while the children still sleep there are no zombies,
  // and the count would be zero without any reaping.
  ASSERT_TRUE(eventually([&] {
    for (const char *name : {"/a", "/b", "/c"})
      if (access((s.dir() + name).c_str(), F_OK) != 0) return false;
    return true;
  })) << "the background commands did not run";
  // Nothing more is typed: the shell collects them while it waits for a key.
  EXPECT_TRUE(eventually([&] { return zombieChildren(s.pid()) == 0; })) << zombieChildren(s.pid()) << " zombies";
}

TEST(ConsolePty, CtrlDAndCtrlZEndTheShell) {
  // Each key gets a fresh shell, since either one ends it.
  for (const char c : {'d', 'z'}) {
    PtySession s;
    ASSERT_TRUE(startShell(s, {}));
    ASSERT_TRUE(s.send(key::ctrl(c)));
    ASSERT_TRUE(s.waitExit());
    EXPECT_TRUE(s.screen().contains("Good bye!")) << s.describe();
    EXPECT_EQ(s.exitCode(), 0);
    EXPECT_TRUE(s.terminalRestored());
  }
}

TEST(ConsolePty, HistorySubstitution) {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=$$ ", "-Dhistory"}));
  ASSERT_TRUE(run(s, "print one"));
  ASSERT_TRUE(run(s, "!!"));
  ASSERT_TRUE(run(s, "!zz"));
  EXPECT_TRUE(s.screen().contains("!zz: event not found.")) << s.describe();
  int ones = 0;
  // Rows equal to "one" are output only, as a typed line also carries the prompt. One comes from
  // the command and one from "!!"; the failed "!zz" runs nothing.
  for (const std::string &l : s.screen().lines()) ones += l == "one";
  EXPECT_EQ(ones, 2) << s.describe();
}

TEST(ConsolePty, HistoryFileRoundTrip) {
  PtySession first;
  ASSERT_TRUE(startShell(first, {"-Dprompt=$$ ", "-Dsavehist=hist", "-Dhistfilesize=2"}));
  // Nothing to load yet: the first start, not an error.
  EXPECT_FALSE(first.screen().contains("No such file")) << first.describe();
  ASSERT_TRUE(run(first, "print a"));
  ASSERT_TRUE(run(first, "print b"));
  ASSERT_TRUE(run(first, "print c"));
  ASSERT_TRUE(first.send(key::ctrl('d')));
  ASSERT_TRUE(first.waitExit());
  // Three commands were run, but histfilesize=2 keeps the two newest, oldest first.
  EXPECT_EQ(slurp(first.dir() + "/hist"), "print b\nprint c\n");

  Options opt;
  // The history file's name is relative, so the second shell has to start in the first one's
  // directory to find it.
  opt.cwd = first.dir();
  PtySession again;
  ASSERT_TRUE(startShell(again, {"-Dprompt=$$ ", "-Dsavehist=hist"}, opt));
  // The first Up gives "print c", the newest loaded line, and the second "print b".
  ASSERT_TRUE(again.send(std::string(key::Up) + key::Up));
  ASSERT_TRUE(again.waitForText("$ print b"));
  ASSERT_TRUE(run(again, ""));
  ASSERT_TRUE(again.send(key::ctrl('z')));
  ASSERT_TRUE(again.waitExit());
  // The recalled line is saved again as a new entry at the end, and with no histfilesize given
  // here the loaded lines stay too.
  EXPECT_EQ(slurp(first.dir() + "/hist"), "print b\nprint c\nprint b\n");
}

TEST(ConsolePty, SignalsRestoreTheTerminalAndSaveTheHistory) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    PtySession s;
    ASSERT_TRUE(startShell(s, {"-Dprompt=$$ ", "-Dsavehist=hist"}));
    ASSERT_TRUE(run(s, "print kept"));
    // Left without Enter: the saved file must hold the command that ran and nothing of this text.
    ASSERT_TRUE(s.send("half typed"));
    ASSERT_TRUE(s.waitForText("half typed"));
    // SIGTERM is sent to the shell directly, while hangup() closes the terminal under it, which is
    // why the two branches below accept different endings.
    if (sig == SIGTERM) ASSERT_TRUE(s.signal(SIGTERM));
    else s.hangup();
    ASSERT_TRUE(s.waitExit());
    if (sig == SIGTERM) {
      EXPECT_EQ(s.exitSignal(), SIGTERM);
      EXPECT_TRUE(s.terminalRestored());
    } else {
      // A closed terminal wakes the reader before the signal is sent: the
      // shell ends by the signal or by the end of its input, either way saving.
      EXPECT_TRUE(s.exitSignal() == SIGHUP || s.exitCode() == 0) << s.exitCode();
    }
    EXPECT_EQ(slurp(s.dir() + "/hist"), "print kept\n") << sig;
  }
}

TEST(ConsolePty, RedrawIsIncremental) {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "}));
  const std::string longLine(60, 'w');
  ASSERT_TRUE(s.send(longLine));
  ASSERT_TRUE(s.waitForText(longLine));
  // Output still arriving from the earlier keys would be counted against the next one, so the mark
  // is taken only after things are quiet.
  s.settle();
  size_t mark = s.output().size();
  ASSERT_TRUE(s.send("x"));
  ASSERT_TRUE(s.waitForText(longLine + "x"));
  s.settle();
  // At the end of the line one more character may cost three bytes at most; a redraw of the line
  // would cost over sixty.
  EXPECT_LE(s.output().size() - mark, 3u) << visible(s.output().substr(mark));
  // A character inserted in the middle redraws from there to the end only.
  ASSERT_TRUE(s.send(key::Home));
  s.settle();
  mark = s.output().size();
  ASSERT_TRUE(s.send("y"));
  ASSERT_TRUE(s.waitForText("y" + longLine.substr(0, 10)));
  s.settle();
  // The line now has 62 characters: y, sixty w and x. The limit leaves room to write them all, go
  // back as many cells, and spend four bytes more.
  EXPECT_LE(s.output().size() - mark, 2u * 62u + 4u) << visible(s.output().substr(mark));
}

}  // namespace

namespace {

TEST(ConsolePty, BlockPromptWhileAnIfIsOpen) {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "}));
  // The third argument is the prompt to wait for. It stays "then>" after each line until endif
  // closes the block and the normal prompt returns.
  ASSERT_TRUE(run(s, "if 1 == 1 then", "then>"));
  EXPECT_EQ(s.screen().line(s.screen().cursorRow()), "then>");
  ASSERT_TRUE(run(s, "print inside", "then>"));
  ASSERT_TRUE(run(s, "endif"));
  EXPECT_EQ(s.screen().line(s.screen().cursorRow()), "$");
  EXPECT_TRUE(s.screen().contains("inside"));
}

TEST(ConsolePty, CommandsRunWithTheTerminalAsItWas) {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "}));
  // stty reports the terminal as a child process finds it, so the editor's raw mode has to be
  // undone before the command starts.
  ASSERT_TRUE(run(s, "stty -a"));
  const std::string text = s.screen().text();
  // stty writes a minus before a setting that is off, so the leading blank makes this match only
  // when icanon is on.
  EXPECT_NE(text.find(" icanon"), std::string::npos) << s.describe();
  EXPECT_EQ(text.find("-icanon"), std::string::npos) << s.describe();
  EXPECT_EQ(text.find("-isig"), std::string::npos) << s.describe();
  EXPECT_EQ(text.find("-icrnl"), std::string::npos) << s.describe();
}

TEST(ConsolePty, ASignalDuringACommandEndsTheShellWhenItIsDone) {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=$$ ", "-Dsavehist=hist"}));
  const size_t mark = s.output().size();
  ASSERT_TRUE(s.send(std::string("sleep 0.3 ; print done") + key::Enter));
  // The line break after Enter shows that the line was taken, so the signal arrives while the
  // command runs and not during editing.
  ASSERT_TRUE(s.waitForOutput("\n", mark));
  ASSERT_TRUE(s.signal(SIGTERM));
  ASSERT_TRUE(s.waitExit());
  // The signal is held until the command is done, but the shell still ends by it and not with a
  // normal exit code, so a parent process can see the cause.
  EXPECT_EQ(s.exitSignal(), SIGTERM);
  EXPECT_TRUE(s.screen().contains("done")) << "the command ran to its end";
  EXPECT_TRUE(s.terminalRestored());
  EXPECT_EQ(slurp(s.dir() + "/hist"), "sleep 0.3 ; print done\n");
}

}  // namespace

namespace {

TEST(ConsolePty, ClearScreenRedrawsPromptAndLineAtTheTop) {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "}));
  ASSERT_TRUE(run(s, "print first"));
  // Left puts the cursor on the f, so the redraw has a position inside the line to restore, not
  // just its end.
  ASSERT_TRUE(s.send("abc def" + std::string(key::Left) + key::ctrl('l')));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().line(0) == "$ abc def"; }, "the line at the top"));
  EXPECT_FALSE(s.screen().contains("first"));
  EXPECT_EQ(s.screen().cursorRow(), 0);
  // "$ abc def" is nine cells wide, and one step left of its end is column 8.
  EXPECT_EQ(s.screen().cursorCol(), 8);
}

}  // namespace
