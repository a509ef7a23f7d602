// Signals from outside while the shell runs a loop of built-ins with no
// terminal, or in a terminal that goes away: the shell ends promptly and
// saves its history; Ctrl-C still ends a script after an ls; background
// commands of a script are reaped while it runs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/editor/pty/pty_shell.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
  std::string dir;
  Scratch() {
    char tmpl[] = "/tmp/tovdos-signals-XXXXXX";
    dir = ::mkdtemp(tmpl) ? tmpl : "";
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string operator/(const std::string &name) const { return dir + "/" + name; }
  void write(const std::string &name, const std::string &text) const {
    std::ofstream(*this / name, std::ios::binary) << text;
  }
  std::string read(const std::string &name) const {
    std::ifstream in(*this / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// tovdos with args in s.dir, standard input from the file `in` (or
// /dev/null), output into files, in a process group of its own.
pid_t startTovdos(const Scratch &s, const std::vector<std::string> &args, const std::string &in = "") {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  const int fin = ::open(in.empty() ? "/dev/null" : (s / in).c_str(), O_RDONLY);
  const int fout = ::open((s / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int ferr = ::open((s / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fin < 0 || fout < 0 || ferr < 0 || ::dup2(fin, 0) < 0 || ::dup2(fout, 1) < 0 || ::dup2(ferr, 2) < 0 ||
      ::chdir(s.dir.c_str()) != 0)
    ::_exit(126);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
  std::vector<std::string> words{"tovdos"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string home = "HOME=" + s.dir, tmp = "TMP=" + s.dir;
  char path[] = "PATH=/usr/bin:/bin", lang[] = "LANG=C";
  char *envp[] = {path, home.data(), tmp.data(), lang, nullptr};
  ::execve(ptyh::tovdos().c_str(), argv.data(), envp);
  ::_exit(127);
}

// Waits up to limitMs for pid; its wait status, or -1 after killing it.
int waitFor(pid_t pid, int limitMs = 5000) {
  int ws = 0;
  for (int waited = 0; waited < limitMs; waited += 10) {
    if (::waitpid(pid, &ws, WNOHANG) == pid) return ws;
    ::poll(nullptr, 0, 10);
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, &ws, 0);
  return -1;
}

// Waits up to limitMs for cond.
bool eventually(const std::function<bool()> &cond, int limitMs = 5000) {
  for (int waited = 0; waited < limitMs; waited += 10) {
    if (cond()) return true;
    ::poll(nullptr, 0, 10);
  }
  return cond();
}

}  // namespace

// SIGTERM or SIGHUP while the interactive shell, reading from a file, runs a
// loop of built-ins: it ends at the loop's next command, with its history.
TEST(SignalFaults, EndingSignalsStopARunawayLoopWithoutATerminal) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    Scratch s;
    s.write("loop.cmd", ":a\ngoto a\n");
    s.write("in.txt", "print started\nsource loop.cmd\n");
    const pid_t pid = startTovdos(s, {"-Dsavehist=hist.txt"}, "in.txt");
    ASSERT_TRUE(eventually([&] { return s.read("stdout.txt").find("started\n") != std::string::npos; }));
    // Inside the loop: it has run for a tenth of a second of CPU time.
    const long from = ptyh::cpuTicks(pid);
    ASSERT_TRUE(eventually([&] { return ptyh::cpuTicks(pid) >= from + ::sysconf(_SC_CLK_TCK) / 10; }, 10000));
    ::kill(pid, sig);
    const int ws = waitFor(pid);
    ASSERT_NE(ws, -1) << "the shell did not end on signal " << sig;
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig) << ws;
    EXPECT_EQ(s.read("hist.txt"), "print started\nsource loop.cmd\n") << sig;
  }
}

// The terminal closes under a runaway loop: SIGHUP ends the shell, which
// puts the history where it belongs.
TEST(SignalFaults, AClosedTerminalEndsARunawayLoop) {
  ptyh::PtySession p;
  ASSERT_TRUE(ptyh::startShell(p, {"-Dsavehist=hist.txt", "-Dprompt=$$$S"}));
  std::ofstream(p.dir() + "/loop.cmd") << ":a\ngoto a\n";
  const size_t mark = p.output().size();
  ASSERT_TRUE(p.send(std::string("source loop.cmd") + ptyh::key::Enter));
  ASSERT_TRUE(p.waitForOutput("\n", mark));
  const long from = ptyh::cpuTicks(p.pid());
  ASSERT_TRUE(p.waitUntil([&] { return ptyh::cpuTicks(p.pid()) >= from + ::sysconf(_SC_CLK_TCK) / 10; },
                          "the loop running"));
  p.hangup();
  ASSERT_TRUE(p.waitExit(5000)) << "the shell went on after its terminal closed";
  std::ifstream in(p.dir() + "/hist.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "source loop.cmd\n");
}

// Ctrl-C (SIGINT) ends a -f script as it does before any ls, also after one.
TEST(SignalFaults, InterruptEndsAScriptAfterAnLs) {
  Scratch s;
  s.write("s.cmd", "ls -R\nls -l\nprint looping\n:a\ngoto a\n");
  const pid_t pid = startTovdos(s, {"-f", "s.cmd"});
  ASSERT_TRUE(eventually([&] { return s.read("stdout.txt").find("looping\n") != std::string::npos; }));
  ::kill(pid, SIGINT);
  const int ws = waitFor(pid);
  ASSERT_NE(ws, -1) << "the script went on after SIGINT";
  EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGINT) << ws;
}

// A background command of a script is reaped when it ends, while the
// script goes on with built-ins.
TEST(SignalFaults, BackgroundCommandsOfAScriptAreReapedAsTheyEnd) {
  Scratch s;
  s.write("s.cmd", "start true\nstart true\nprint looping\n:a\ngoto a\n");
  const pid_t pid = startTovdos(s, {"-f", "s.cmd"});
  ASSERT_TRUE(eventually([&] { return s.read("stdout.txt").find("looping\n") != std::string::npos; }));
  EXPECT_TRUE(eventually([&] { return ptyh::zombieChildren(pid) == 0; })) << ptyh::zombieChildren(pid);
  ::kill(pid, SIGTERM);
  EXPECT_NE(waitFor(pid), -1);
}

// tovdos -f script | head: the end of the reader ends the script.
TEST(SignalFaults, AClosedStandardOutputEndsAScript) {
  Scratch s;
  s.write("s.cmd", ":a\nprint line\ngoto a\n");
  const std::string line = "'" + ptyh::tovdos() + "' -f s.cmd | head -n 3 > out.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    if (::chdir(s.dir.c_str()) != 0) ::_exit(126);
    ::signal(SIGPIPE, SIG_IGN);   // as a parent might leave it: the shell must not rely on it
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ASSERT_NE(waitFor(pid), -1) << "the script went on writing into a closed pipe";
  EXPECT_EQ(s.read("out.txt"), "line\nline\nline\n");
}
