// Job control at a terminal: Ctrl-Z stops the foreground job, jobs lists
// it, fg and bg continue it, a background job is reported when it ends.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/editor/pty/pty_shell.h"

namespace {

using namespace ptyh;

// The terminal's foreground process group as the kernel reports it for pid
// (the tpgid field of /proc/PID/stat), or -1.
pid_t foregroundGroup(pid_t pid) {
  const std::string tpgid = statField(pid, 8);
  return tpgid.empty() ? -1 : static_cast<pid_t>(std::stol(tpgid));
}

// Waits for a condition that no output announces: it is asked again every
// few milliseconds while the output is read, until the usual time limit.
testing::AssertionResult waitFor(PtySession &s, const std::function<bool()> &done, const std::string &what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return testing::AssertionFailure() << "timed out waiting for " << what << "\n" << s.describe();
    if (s.exited()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    else if (s.waitUntil(done, what, 10)) break;
  }
  return testing::AssertionSuccess();
}

// Whether a process has gone (a zombie counts as gone).
bool gone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

testing::AssertionResult start(PtySession &s, std::vector<std::string> args = {}) {
  args.insert(args.begin(), "-Dprompt=$$ ");
  return startShell(s, args);
}

// Whether a process named `name` of the terminal's foreground group waits
// (state S): a program that sh started is past its fork and exec, where a
// stop would leave sh unable to report it.
bool programWaits(const PtySession &s, const std::string &name) {
  const pid_t group = foregroundGroup(s.pid());
  if (group <= 0 || group == s.pid()) return false;
  for (const auto &e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state, ppid, pgrp;
    fields >> state >> ppid >> pgrp;
    if (stat.substr(open + 1, close - open - 1) == name && state == "S" && pgrp == std::to_string(group))
      return true;
  }
  return false;
}

// Types a line and waits until its programs wait in the foreground.
testing::AssertionResult launch(PtySession &s, const std::string &line,
                                std::initializer_list<const char *> programs) {
  if (auto r = s.send(line + key::Enter); !r) return r;
  for (const char *p : programs)
    if (auto r = waitFor(s, [&] { return programWaits(s, p); }, std::string(p) + " in the foreground"); !r)
      return r;
  return testing::AssertionSuccess();
}

// Sends keys, then waits for text and the prompt after it.
testing::AssertionResult keysThen(PtySession &s, const std::string &keys, const std::string &text) {
  const size_t mark = s.output().size();
  if (auto r = s.send(keys); !r) return r;
  if (auto r = s.waitForOutput(text, mark); !r) return r;
  if (auto r = s.waitForOutput("$ ", s.output().find(text, mark)); !r) return r;
  return s.waitForRawMode();
}

// Runs a line at the prompt: whether its output holds text.
testing::AssertionResult runShows(PtySession &s, const std::string &line, const std::string &text) {
  const size_t mark = s.output().size();
  if (auto r = run(s, line); !r) return r;
  if (s.output().find(text, mark) != std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << line << " did not show " << text << "\n" << s.describe();
}

// Starts a line, then stops it with Ctrl-Z: the stop notice and the prompt.
testing::AssertionResult launchAndStop(PtySession &s, const std::string &line,
                                       std::initializer_list<const char *> programs, const std::string &notice) {
  if (auto r = launch(s, line, programs); !r) return r;
  return keysThen(s, key::ctrl('z'), notice);
}

// Enters empty lines until a job's notice has come.
testing::AssertionResult noticeComes(PtySession &s, const std::string &notice, const std::string &what) {
  return waitFor(s, [&] { return run(s, "") && s.output().find(notice) != std::string::npos; }, what);
}

bool absentSince(const PtySession &s, const std::string &text, size_t mark) {
  return s.output().find(text, mark) == std::string::npos;
}

// A program that reads the terminal: stopped, listed, brought back in the
// terminal's normal mode with its input reaching it; fg has its status.
TEST(JobsPty, StopListAndResumeAProgramThatReadsTheTerminal) {
  PtySession s;
  ASSERT_TRUE(start(s));
  ASSERT_TRUE(launchAndStop(s, "cat", {"cat"}, "[1]+ Stopped  cat"));
  EXPECT_TRUE(runShows(s, "print status %errorlevel%", "status 148"));
  EXPECT_TRUE(runShows(s, "jobs", "[1]+ Stopped  cat"));
  EXPECT_TRUE(runShows(s, "jobs -l", " Stopped  cat"));
  EXPECT_TRUE(runShows(s, "fg 2", "fg: 2: no such job."));
  size_t mark = s.output().size();
  ASSERT_TRUE(launch(s, "fg && print fg-ok", {"cat"}));
  struct termios t {};
  ASSERT_TRUE(s.termios(t));
  EXPECT_TRUE((t.c_lflag & ICANON) && (t.c_lflag & ECHO));
  ASSERT_TRUE(s.send(std::string("hello") + key::Enter));
  ASSERT_TRUE(s.waitForOutput("hello\r\nhello\r\n", mark));
  ASSERT_TRUE(keysThen(s, key::ctrl('d'), "fg-ok"));
  mark = s.output().size();
  ASSERT_TRUE(run(s, "jobs"));
  ASSERT_TRUE(run(s, "print listed"));
  EXPECT_TRUE(absentSince(s, "cat", mark));
}

// A pipeline is one job: both stages stop and go on together, and Ctrl-C
// then ends it; started without sh, through sh (the comment) and through
// the own runner alike.
TEST(JobsPty, APipelineStopsAndResumesAsOneJob) {
  struct Row {
    const char *runner, *line;
  } rows[] = {{"", "sleep 30 | cat"}, {"", "sleep 30 | cat #"}, {"option standalone 1", "sleep 30 | cat"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(*r.runner ? r.runner : r.line);
    PtySession s;
    ASSERT_TRUE(start(s));
    if (*r.runner) {
      ASSERT_TRUE(run(s, r.runner));
    }
    ASSERT_TRUE(launchAndStop(s, r.line, {"sleep", "cat"}, std::string("[1]+ Stopped  ") + r.line));
    ASSERT_TRUE(launch(s, "fg", {"sleep", "cat"}));
    ASSERT_TRUE(keysThen(s, key::ctrl('c'), "\n"));
    const size_t mark = s.output().size();
    ASSERT_TRUE(run(s, "jobs"));
    ASSERT_TRUE(run(s, "print after"));
    EXPECT_TRUE(absentSince(s, "sleep", mark));
  }
}

// bg lets a stopped job run on: it ends, and that is told before a later
// prompt (stopped, it would never end).
TEST(JobsPty, BgLetsAStoppedJobRunAndItsEndIsTold) {
  PtySession s;
  ASSERT_TRUE(start(s));
  ASSERT_TRUE(launchAndStop(s, "sleep 2", {"sleep"}, "[1]+ Stopped  sleep 2"));
  EXPECT_TRUE(runShows(s, "bg", "[1]+ sleep 2 &"));
  EXPECT_TRUE(runShows(s, "jobs", "[1]+ Running  sleep 2"));
  ASSERT_TRUE(noticeComes(s, "[1]+ Done  sleep 2", "the Done notice"));
}

// "LINE &" is a job: "[N] PID" at once, "[N]+ Done  LINE" before a later
// prompt, never inside the line being edited. Ctrl-C reaches only the
// foreground job: the background one runs on.
TEST(JobsPty, BackgroundJobIsToldWhenDoneAndCtrlCSparesIt) {
  PtySession s;
  ASSERT_TRUE(start(s));
  size_t mark = s.output().size();
  EXPECT_TRUE(runShows(s, "sleep 30 &", "[1] "));
  const pid_t sleeper = std::atoi(s.output().c_str() + s.output().find("[1] ", mark) + 4);
  ASSERT_GT(sleeper, 0);
  ASSERT_TRUE(launch(s, "sleep 20", {"sleep"}));
  ASSERT_TRUE(keysThen(s, key::ctrl('c'), "\n"));
  EXPECT_TRUE(runShows(s, "jobs", "[1]+ Running  sleep 30"));
  EXPECT_TRUE(runShows(s, "print %errorlevel%", "130"));
  mark = s.output().size();
  ASSERT_TRUE(runShows(s, "sleep 0.2 &", "[2] "));
  const pid_t brief = std::atoi(s.output().c_str() + s.output().find("[2] ", mark) + 4);
  ASSERT_GT(brief, 0);
  ASSERT_TRUE(s.send("print typed"));
  // The job has ended while the line is edited; then a quiet spell in which
  // a notice would have come.
  ASSERT_TRUE(waitFor(s, [&] { return gone(brief); }, "the short job's end"));
  s.settle(400);
  EXPECT_EQ(s.output().find("Done"), std::string::npos) << "a notice in the edited line";
  ASSERT_TRUE(keysThen(s, key::Enter, "typed"));
  ASSERT_TRUE(noticeComes(s, "[2]+ Done  sleep 0.2", "the Done notice"));
  // The terminal hangs up: the running background job gets SIGHUP too.
  EXPECT_FALSE(gone(sleeper));
  s.hangup();
  ASSERT_TRUE(s.waitExit());
  EXPECT_TRUE(waitFor(s, [&] { return gone(sleeper); }, "the background job ended by SIGHUP"));
}

// With a stopped job the first exit, Ctrl-D or bye (Ctrl-Z at the prompt)
// warns and the second in a row ends the shell; the stopped job gets
// SIGHUP (and SIGCONT) and is gone.
TEST(JobsPty, ExitWithStoppedJobsWarnsOnce) {
  PtySession s;
  ASSERT_TRUE(start(s));
  ASSERT_TRUE(launchAndStop(s, "sleep 30", {"sleep"}, "Stopped"));
  const size_t mark = s.output().size();
  ASSERT_TRUE(runShows(s, "jobs -l", "[1]+ "));
  const pid_t job = std::atoi(s.output().c_str() + s.output().find("[1]+ ", mark) + 5);
  ASSERT_TRUE(keysThen(s, std::string("exit") + key::Enter, "There are stopped jobs."));
  ASSERT_TRUE(run(s, "print not yet"));
  ASSERT_TRUE(keysThen(s, key::ctrl('d'), "There are stopped jobs."));
  ASSERT_TRUE(s.send(key::ctrl('z')));   // bye, the second in a row
  ASSERT_TRUE(s.waitExit());
  ASSERT_GT(job, 0);
  EXPECT_TRUE(waitFor(s, [&] { return gone(job); }, "the stopped job ended by SIGHUP"));
}

// kill %N signals the job (and continues a stopped one, so that it acts on
// it); a kill line without a job is the program's.
TEST(JobsPty, KillSignalsAJob) {
  PtySession s;
  ASSERT_TRUE(start(s));
  ASSERT_TRUE(launchAndStop(s, "sleep 30", {"sleep"}, "Stopped"));
  EXPECT_TRUE(runShows(s, "kill %9", "kill: %9: no such job."));
  EXPECT_TRUE(runShows(s, "kill -l 9", "KILL"));
  ASSERT_TRUE(run(s, "kill -HUP %1"));
  ASSERT_TRUE(noticeComes(s, "[1]+ Exit 129  sleep 30", "the job ended by SIGHUP"));
}

// A job that changed the terminal's modes and was stopped: the shell edits
// and runs the next program in the modes it had; fg gives the job its own.
TEST(JobsPty, TerminalModesAreSaneAfterAStoppedJobChangedThem) {
  PtySession s;
  ASSERT_TRUE(start(s));
  ASSERT_TRUE(launch(s, "sh -c 'stty -echo -icanon; sleep 30'", {"sleep"}));
  ASSERT_TRUE(waitFor(s, [&] { struct termios t {}; return s.termios(t) && !(t.c_lflag & ECHO); },
                      "the job's own modes"));
  ASSERT_TRUE(keysThen(s, key::ctrl('z'), "Stopped"));
  EXPECT_TRUE(runShows(s, "print still edits", "still edits"));
  EXPECT_TRUE(runShows(s, "stty -a", " icanon"));
  ASSERT_TRUE(launch(s, "fg", {"sleep"}));
  struct termios t {};
  ASSERT_TRUE(s.termios(t));
  EXPECT_FALSE(t.c_lflag & ECHO) << "the job's modes come back with it";
  ASSERT_TRUE(keysThen(s, key::ctrl('c'), "\n"));
  ASSERT_TRUE(s.termios(t));
  EXPECT_TRUE(runShows(s, "stty -a", " echo "));
}

}  // namespace
