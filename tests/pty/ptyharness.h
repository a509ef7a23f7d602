// Runs a program (usually the built tovdos) in a pseudo-terminal, types at it
// and reads the screen back. Every wait has a time limit and reports a failure
// with the screen and the last output bytes, so a test fails rather than hangs:
//
//   ptyh::PtySession s;
//   ASSERT_TRUE(s.start({ptyh::tovdos()}));
//   ASSERT_TRUE(s.waitForText(">"));
//   ASSERT_TRUE(s.waitForRawMode());
//   const size_t mark = s.output().size();
//   ASSERT_TRUE(s.send("a"));
//   ASSERT_TRUE(s.waitForOutput("a", mark));
//   ASSERT_TRUE(s.send(ptyh::key::Enter));
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty/ptyscreen.h"

namespace ptyh {

// Keys as an xterm sends them.
namespace key {
inline constexpr const char *Enter = "\r", *Tab = "\t", *Esc = "\x1b", *Backspace = "\x7f";
inline constexpr const char *Up = "\x1b[A", *Down = "\x1b[B", *Right = "\x1b[C", *Left = "\x1b[D";
inline constexpr const char *Home = "\x1b[H", *End = "\x1b[F", *Insert = "\x1b[2~", *Delete = "\x1b[3~";
inline constexpr const char *PageUp = "\x1b[5~", *PageDown = "\x1b[6~", *ShiftTab = "\x1b[Z";
inline constexpr const char *CtrlLeft = "\x1b[1;5D", *CtrlRight = "\x1b[1;5C";
inline constexpr const char *F1 = "\x1bOP", *F2 = "\x1bOQ", *F3 = "\x1bOR", *F4 = "\x1bOS";
inline constexpr const char *F5 = "\x1b[15~", *F6 = "\x1b[17~", *F7 = "\x1b[18~", *F8 = "\x1b[19~";
inline constexpr const char *F9 = "\x1b[20~", *F10 = "\x1b[21~", *F11 = "\x1b[23~", *F12 = "\x1b[24~";
inline std::string ctrl(char c) { return std::string(1, static_cast<char>(c & 0x1f)); }
inline std::string alt(std::string_view k) { return "\x1b" + std::string(k); }
}  // namespace key

// The path of the built shell.
std::string tovdos();

// Children of pid that have ended and were not waited for (from /proc); -1
// when /proc cannot be read.
int zombieChildren(pid_t pid);
// Children of pid that are still running and whose command line (its words
// joined by blanks) holds command; "" counts every running child.
int runningChildren(pid_t pid, const std::string &command = "");
// Field n of /proc/PID/stat (1 the pid, 2 the name, 3 the state ...), or "".
std::string statField(pid_t pid, int n);
// The CPU time pid has used, in clock ticks; -1 when it cannot be read.
long cpuTicks(pid_t pid);

inline constexpr int kTimeoutMs = 10000;

struct Options {
  int rows = 24, cols = 80;
  // Working directory; empty: a fresh directory of the session's own, removed
  // with it (see PtySession::dir()).
  std::string cwd;
  // Over the base environment (PATH=/usr/bin:/bin, HOME=the working
  // directory, TMP and TMPDIR=a private temp dir, TERM=xterm, LANG=C, TZ=UTC):
  // "NAME=VALUE" sets, "-NAME" removes. A locale naming UTF-8 (LC_ALL, else
  // LC_CTYPE, else LANG) makes the screen a UTF-8 one.
  std::vector<std::string> env;
};

class PtySession {
 public:
  PtySession();
  ~PtySession();                        // kills a child still running, removes its directory
  PtySession(const PtySession &) = delete;
  PtySession &operator=(const PtySession &) = delete;

  testing::AssertionResult start(const std::vector<std::string> &argv, const Options &opt = {});

  // Writes the bytes to the terminal, reading output meanwhile.
  testing::AssertionResult send(std::string_view bytes, int timeoutMs = kTimeoutMs);

  // Read output until the screen shows `text` (within one line).
  testing::AssertionResult waitForText(std::string_view text, int timeoutMs = kTimeoutMs);
  // Read output until the raw output from offset `from` on contains `text`.
  testing::AssertionResult waitForOutput(std::string_view text, size_t from = 0,
                                         int timeoutMs = kTimeoutMs);
  // Read output until `done()` holds; `what` names the condition in the message.
  testing::AssertionResult waitUntil(const std::function<bool()> &done, std::string_view what,
                                     int timeoutMs = kTimeoutMs);
  // Read output until the terminal is in raw mode (no ICANON, no ECHO). Keys
  // sent before the editor has switched would be echoed and line-buffered by
  // the terminal itself, so wait for this (after the prompt) before typing.
  testing::AssertionResult waitForRawMode(int timeoutMs = kTimeoutMs);
  // Read until nothing more arrives for `quietMs` (after a wait above, to be
  // sure that a redraw is complete before counting its bytes).
  void settle(int quietMs = 100);

  const std::string &output() const { return log_; }   // every byte read so far
  const Screen &screen() const { return screen_; }
  std::string describe() const;                         // screen and output tail
  pid_t pid() const { return pid_; }
  const std::string &dir() const { return work_; }      // the working directory
  const std::string &tmpDir() const { return tmp_; }    // its TMP

  testing::AssertionResult signal(int sig);
  // A new window size (TIOCSWINSZ on the terminal: the program gets
  // SIGWINCH); the screen takes it as an xterm does.
  testing::AssertionResult resize(int rows, int cols);
  // Closes the terminal (as a closed window does): the child gets SIGHUP and
  // its reads fail. Terminal modes cannot be read afterwards.
  void hangup();

  // Waits for the child to end, reading its output to the end.
  testing::AssertionResult waitExit(int timeoutMs = kTimeoutMs);
  bool exited() const { return exited_; }
  int exitCode() const;                 // -1 when a signal ended it
  int exitSignal() const;               // 0 unless a signal ended it

  // Terminal modes: now (also after the child has exited) and at the start.
  testing::AssertionResult termios(struct termios &t) const;
  const struct termios &initialTermios() const { return initial_; }
  // ECHO, ICANON, ISIG, IEXTEN, ICRNL, OPOST and ONLCR as they were at the start.
  testing::AssertionResult terminalRestored() const;

 private:
  bool pump(int timeoutMs);             // read what comes within the time; false at EOF/timeout
  void reap(bool block);

  int master_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false, eof_ = false;
  int wstatus_ = 0;
  std::string log_;
  Screen screen_;
  struct termios initial_ {};
  std::string root_, work_, tmp_;       // root_ is set when the session made the directory
};

}  // namespace ptyh
