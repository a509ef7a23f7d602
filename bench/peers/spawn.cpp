#include "spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <termios.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char **environ;

namespace peers {

namespace {

double nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double cpuMs(const rusage &ru) {
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

std::vector<char *> pointers(const std::vector<std::string> &words) {
  std::vector<char *> v;
  for (const std::string &w : words) v.push_back(const_cast<char *>(w.c_str()));
  v.push_back(nullptr);
  return v;
}

// In the child only: put a file on a descriptor, or die with status 126.
void openOn(const std::string &path, int flags, int fd) {
  const int f = ::open(path.c_str(), flags, 0644);
  if (f < 0 || ::dup2(f, fd) < 0) ::_exit(126);
  if (f != fd) ::close(f);
}

// In the child only: the limits every measured program runs under.
void limitChild(int timeoutSec) {
  // A runaway program must neither hang the bench nor eat the machine.
  rlimit as{4UL << 30, 4UL << 30};
  ::setrlimit(RLIMIT_AS, &as);
  ::signal(SIGALRM, SIG_DFL);
  ::alarm(static_cast<unsigned>(timeoutSec));  // survives exec
}

// In the child only: run on that one processor (-1: leave it as it is).
void pinChild(int cpu) {
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(126);
}

// Exit status, signal and start failures of a finished child.
void settle(Sample &s, int status, const Command &c) {
  if (WIFEXITED(status)) {
    s.status = WEXITSTATUS(status);
    if (s.status == 127) s.failure = "could not start " + c.argv[0];
    if (s.status == 126) s.failure = "could not set up files for " + c.argv[0];
  } else if (WIFSIGNALED(status)) {
    s.status = 128 + WTERMSIG(status);
    if (WTERMSIG(status) == SIGALRM) s.timedOut = true;
  }
}

pid_t waitChild(pid_t pid, int &status, rusage &ru) {
  pid_t r;
  while ((r = ::wait4(pid, &status, 0, &ru)) < 0 && errno == EINTR) {
  }
  return r;
}

// Everything that can be read from fd until its end.
void drain(int fd, std::string &into) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) into.append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
}

}  // namespace

Sample run(const Command &c, int timeoutSec) {
  Sample s;
  // Everything the child needs is built before fork, so the child only makes
  // system calls.
  std::vector<char *> argv = pointers(c.argv);
  std::vector<char *> envp = pointers(c.env);

  int fds[2] = {-1, -1};
  if (c.pipeOut && ::pipe2(fds, O_CLOEXEC) != 0) {
    s.failure = std::string("pipe: ") + std::strerror(errno);
    return s;
  }
  std::string piped;

  const double start = nowMs();
  const pid_t pid = ::fork();
  if (pid < 0) {
    s.failure = std::string("fork: ") + std::strerror(errno);
    if (c.pipeOut) {
      ::close(fds[0]);
      ::close(fds[1]);
    }
    return s;
  }
  if (pid == 0) {
    if (!c.cwd.empty() && ::chdir(c.cwd.c_str()) != 0) ::_exit(126);
    openOn(c.in, O_RDONLY, 0);
    if (c.pipeOut) {
      if (::dup2(fds[1], 1) < 0) ::_exit(126);
    } else {
      openOn(c.out.empty() ? "/dev/null" : c.out, O_WRONLY | O_CREAT | O_TRUNC, 1);
    }
    openOn(c.err.empty() ? "/dev/null" : c.err, O_WRONLY | O_CREAT | O_TRUNC, 2);
    limitChild(timeoutSec);
    pinChild(c.cpu);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (c.pipeOut) {
    ::close(fds[1]);
    drain(fds[0], piped);  // ends when the child (killed or not) closes its end
    ::close(fds[0]);
  }
  int status = 0;
  rusage ru{};
  if (waitChild(pid, status, ru) < 0) {
    s.failure = std::string("wait4: ") + std::strerror(errno);
    return s;
  }
  s.ms = nowMs() - start;
  s.maxrssKb = ru.ru_maxrss;
  s.cpuMs = cpuMs(ru);
  settle(s, status, c);
  if (c.pipeOut && !c.out.empty()) writeFile(c.out, piped);
  return s;
}

namespace {

// The driver's side of a session in a pseudo-terminal.
class PtyDriver {
 public:
  explicit PtyDriver(int master) : fd_(master) {}

  // Reads what the child wrote until test() holds; false at the end of the
  // output or the deadline.
  bool until(const std::function<bool()> &test, double deadline) {
    while (!test()) {
      const double left = deadline - nowMs();
      if (left <= 0 || eof_) return false;
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left) + 1);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      char buf[65536];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN)) eof_ = true;  // EIO: it exited
    }
    return true;
  }

  // The terminal is in the editor's raw mode: the editor reads keys now.
  bool raw() const {
    termios t{};
    return ::tcgetattr(fd_, &t) == 0 && !(t.c_lflag & (ICANON | ECHO));
  }

  bool send(const std::string &keys) const {
    return ::write(fd_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  std::string out;

 private:
  int fd_;
  bool eof_ = false;
};

}  // namespace

Sample runPty(const Command &c, const PtyScript &script, int timeoutSec) {
  Sample s;
  std::vector<char *> argv = pointers(c.argv);
  std::vector<char *> envp = pointers(c.env);
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    s.failure = std::string("forkpty: ") + std::strerror(errno);
    return s;
  }
  if (pid == 0) {
    if (!c.cwd.empty() && ::chdir(c.cwd.c_str()) != 0) ::_exit(126);
    if (!c.err.empty()) openOn(c.err, O_WRONLY | O_CREAT | O_TRUNC, 2);
    limitChild(timeoutSec);
    pinChild(c.cpu);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  PtyDriver pty(master);
  const double deadline = nowMs() + timeoutSec * 1000.0;
  std::string why;
  size_t mark = 0;
  auto has = [&pty, &mark](const std::string &text) {
    return [&pty, &mark, text] { return pty.out.find(text, mark) != std::string::npos; };
  };
  if (!pty.until(has(script.ready), deadline) || !pty.until([&pty] { return pty.raw(); }, deadline))
    why = "no prompt in the terminal";
  if (why.empty()) {
    mark = pty.out.size();
    if (!pty.send(script.typed) || !pty.until(has(script.typed), deadline))
      why = "the typed text was not echoed";
  }
  if (why.empty()) {
    // The echo may come before the editor has finished with the keys; a
    // quiet moment lets it settle, so the timing starts at the key alone.
    pty.until([] { return false; }, nowMs() + 20);
    mark = pty.out.size();
    const double start = nowMs();
    bool ok = pty.send(script.key);
    ok = ok && pty.until([&] { return script.done(pty.out.substr(mark)); }, deadline);
    s.ms = nowMs() - start;
    if (!ok) why = "no listing within " + std::to_string(timeoutSec) + " s";
  }
  // A session that ended on its own before the kill says how.
  int status = 0;
  rusage ru{};
  const bool ended = ::wait4(pid, &status, WNOHANG, &ru) == pid;
  if (!ended) {
    ::kill(pid, SIGKILL);
    waitChild(pid, status, ru);
  }
  ::close(master);
  s.maxrssKb = ru.ru_maxrss;
  if (ended) settle(s, status, c);
  if (s.failure.empty() && ended && !why.empty())
    s.failure = why + " (it ended with status " + std::to_string(s.status) + ")";
  if (s.failure.empty() && !why.empty()) {
    std::string tail = pty.out.substr(pty.out.size() > 40 ? pty.out.size() - 40 : 0);
    for (char &ch : tail)
      if (static_cast<unsigned char>(ch) < 0x20) ch = '.';
    s.failure = why + " (last output \"" + tail + "\")";
  }
  if (!c.out.empty()) writeFile(c.out, pty.out.substr(mark));
  return s;
}

std::vector<int> allowedCpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) cpus.push_back(i);
  return cpus;
}

std::string findProgram(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string full = dir.empty() ? std::string(".") : dir;
    full += '/';
    full += name;
    struct stat st;
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(full.c_str(), X_OK) == 0)
      return full;
  }
  return "";
}

std::vector<std::string> cleanEnv(const std::string &home) {
  static const char *const dropped[] = {"HOME=", "ENV=", "BASH_ENV=", "HISTFILE=", "LC_ALL=",
                                        "LS_COLORS=", "PATHEXT=", "CDPATH=", "TOVDOS_DRIVES="};
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    bool keep = true;
    for (const char *d : dropped)
      if (std::strncmp(*e, d, std::strlen(d)) == 0) keep = false;
    if (keep) env.push_back(*e);
  }
  env.push_back("HOME=" + home);
  env.push_back("LC_ALL=C");
  return env;
}

std::string readFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool writeFile(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f);
}

}  // namespace peers
