// Processes: the command processor (/bin/sh -c), the spawn call, popen, the
// environment children get and the reaping of children.
//
// Every child starts with every signal at its default action, the terminal in
// its normal mode and the child environment (PATH in host form). Children that
// nobody waits for ("start" lines, spawnvp in no-wait mode) are remembered and
// reaped by reapChildren, which the process calls run first.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "foundation/zustring.h"
#include "platform/cmdline.h"
#include "platform/host.h"

extern char **environ;

namespace host {

bool findHostProgram(const char *name, std::string &found);

namespace {


// Children started and not waited for; reaped by reapChildren.
std::vector<pid_t> &background() {
  static std::vector<pid_t> pids;
  return pids;
}

// popen streams and their children.
struct PipeChild {
  std::FILE *fp;
  pid_t pid;
};
std::vector<PipeChild> &pipeChildren() {
  static std::vector<PipeChild> children;
  return children;
}

int exitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The terminal's Ctrl-C reaches the program and the shell alike. It stops
// the shell's script only when it ended the program: a program that took it
// as a key of its own (an editor, an interpreter's prompt) keeps it.
int waitChild(pid_t pid) {
  const bool before = interruptPending();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (!before && !(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)) takeInterrupt();
  return exitStatus(status);
}

// Called in the child between fork and exec.
void childSignals() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The environment as a vector of pointers for execve; keeps `store` alive.
std::vector<char *> envPointers(std::vector<std::string> &store) {
  std::vector<char *> ptrs;
  ptrs.reserve(store.size() + 1);
  for (auto &s : store) ptrs.push_back(s.data());
  ptrs.push_back(nullptr);
  return ptrs;
}

std::string childPath() {
  const char *path = std::getenv("PATH");
  return path ? hostPathList(path) : std::string();
}

bool executableFile(const std::string &path) {
  struct ::stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void beforeFork() {
  std::fflush(stdout);
  std::fflush(stderr);
  terminalRestore();
  reapChildren();
}

// Starts argv[0] (a host path) with the child environment. stdinNull gives it
// /dev/null as standard input and a process group of its own (background).
// The pid, or -1 with errno when it could not be started (exec failures are
// reported back through a close-on-exec pipe).
pid_t startChild(const std::string &program, std::vector<std::string> &args, bool stdinNull) {
  std::vector<std::string> env = childEnvironment();
  std::vector<char *> envp = envPointers(env);
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // For a script without "#!": run it with sh, as execvp does.
  std::string shell = "/bin/sh";
  std::vector<char *> shArgv;
  shArgv.push_back(shell.data());
  std::string prog = program;
  shArgv.push_back(prog.data());
  for (size_t i = 1; i + 1 < argv.size(); ++i) shArgv.push_back(argv[i]);
  shArgv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) < 0) return -1;
  beforeFork();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    errno = e;
    return -1;
  }
  if (pid == 0) {
    ::close(report[0]);
    childSignals();
    if (stdinNull) {
      ::setpgid(0, 0);
      const int fd = ::open("/dev/null", O_RDONLY);
      if (fd >= 0 && fd != 0) {
        ::dup2(fd, 0);
        ::close(fd);
      }
    }
    ::execve(prog.c_str(), argv.data(), envp.data());
    if (errno == ENOEXEC) ::execve(shell.c_str(), shArgv.data(), envp.data());
    const int e = errno;
    if (::write(report[1], &e, sizeof e) < 0) {}
    ::_exit(127);
  }
  ::close(report[1]);
  int e = 0;
  ssize_t n;
  while ((n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {}
  ::close(report[0]);
  if (n == sizeof e) {
    waitChild(pid);
    errno = e;
    return -1;
  }
  return pid;
}

// The host program for a spawn: a word with a separator through the host
// path, else searched along the child's PATH. Empty when not found.
std::string findProgram(const std::string &word) {
  if (word.empty()) return {};
  const bool hasSeparator = word.find_first_of("\\/") != std::string::npos ||
                            (word.size() >= 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0])));
  if (hasSeparator) {
    std::string path;
    if (toHost(word.c_str(), path) < 0) return {};
    return executableFile(path) ? path : std::string();
  }
  std::string found;
  return findHostProgram(word.c_str(), found) ? found : std::string();
}

}  // namespace

// Searches a plain program name along the child's PATH (also used by the desktop).
bool findHostProgram(const char *name, std::string &found) {
  const std::string path = childPath();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      std::string candidate = path.substr(start, end - start);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (executableFile(candidate)) {
        found = candidate;
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}


int system(const char *line) {
  const char *p = line ? line : "";
  while (isWhite(*p)) ++p;
  bool start = false;
  if (strncasecmp(p, "start", 5) == 0 && (p[5] == 0 || isWhite(p[5]))) {
    start = true;
    p += 5;
    while (isWhite(*p)) ++p;
    if (!*p) {
      errno = 0;
      return 0;
    }
  }
  std::string hostLine;
  shellLine(p, hostLine);
  std::vector<std::string> args = {"sh", "-c", hostLine};
  const pid_t pid = startChild("/bin/sh", args, start);
  if (pid < 0) return -1;
  if (start) {
    background().push_back(pid);
    errno = 0;
    return 0;
  }
  const int r = waitChild(pid);
  errno = 0;
  return r;
}

std::FILE *popen(const char *line, const char *mode) {
  const bool writing = mode && mode[0] == 'w';
  if (!mode || (mode[0] != 'w' && mode[0] != 'r')) {
    errno = EINVAL;
    return nullptr;
  }
  // The shell writing into a program that has ended must see an error, not
  // die: where the closed-output handler is not in place, SIGPIPE is ignored.
  struct sigaction pipeAction {};
  if (writing && ::sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && pipeAction.sa_handler == SIG_DFL)
    ::signal(SIGPIPE, SIG_IGN);
  std::string hostLine;
  shellLine(line ? line : "", hostLine);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) < 0) return nullptr;
  const int mine = writing ? fds[1] : fds[0];
  const int theirs = writing ? fds[0] : fds[1];
  std::vector<std::string> env = childEnvironment();
  std::vector<char *> envp = envPointers(env);
  char sh[] = "sh", dashC[] = "-c";
  char *argv[] = {sh, dashC, hostLine.data(), nullptr};
  beforeFork();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    errno = e;
    return nullptr;
  }
  if (pid == 0) {
    childSignals();
    ::dup2(theirs, writing ? 0 : 1);
    ::execve("/bin/sh", argv, envp.data());
    ::_exit(127);
  }
  ::close(theirs);
  std::FILE *fp = ::fdopen(mine, writing ? "w" : "r");
  if (!fp) {
    const int e = errno;
    ::close(mine);
    waitChild(pid);
    errno = e;
    return nullptr;
  }
  pipeChildren().push_back({fp, pid});
  return fp;
}

int pclose(std::FILE *fp) {
  auto &children = pipeChildren();
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (it->fp != fp) continue;
    const pid_t pid = it->pid;
    children.erase(it);
    std::fclose(fp);
    return waitChild(pid);
  }
  errno = EINVAL;
  return -1;
}

// No-wait children are reaped by reapChildren; callers do not wait for them.
int spawnvp(int mode, const char *program, const char *const *words) {
  if (!program || !words || !words[0]) {
    errno = EINVAL;
    return -1;
  }
  const std::string found = findProgram(unquote(program));
  if (found.empty()) {
    errno = ENOENT;
    return -1;
  }
  std::vector<std::string> args;
  for (const char *const *w = words; *w; ++w) args.push_back(runtimeWord(*w, w == words));
  const pid_t pid = startChild(found, args, false);
  if (pid < 0) return -1;
  if (mode == 1) {
    background().push_back(pid);
    return pid;
  }
  return waitChild(pid);
}

int finishChild(int pid, bool end) {
  auto &pids = background();
  for (size_t i = 0; i < pids.size(); ++i) {
    if (pids[i] != pid) continue;
    pids[i] = pids.back();
    pids.pop_back();
    if (end) ::kill(pid, SIGTERM);
    return waitChild(pid);
  }
  return -1;
}

void reapChildren() {
  const int e = errno;
  auto &pids = background();
  for (size_t i = 0; i < pids.size();) {
    int status;
    const pid_t r = ::waitpid(pids[i], &status, WNOHANG);
    if (r == pids[i] || (r < 0 && errno == ECHILD)) {
      pids[i] = pids.back();
      pids.pop_back();
    } else {
      ++i;
    }
  }
  errno = e;
}

std::vector<std::string> childEnvironment() {
  std::vector<std::string> env;
  for (char **e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "PATH=", 5) == 0) {
      env.push_back("PATH=" + hostPathList(*e + 5));
      continue;
    }
    env.push_back(*e);
    for (const char *name : hostPathVariables) {
      const std::size_t n = std::strlen(name);
      const char *value = *e + n + 1;
      if (std::strncmp(*e, name, n) != 0 || (*e)[n] != '=' || !std::isalpha(static_cast<unsigned char>(value[0])) ||
          value[1] != ':')
        continue;
      std::string hostValue;
      if (toHost(value, hostValue) == 0) env.back() = std::string(name) + "=" + hostValue;
    }
  }
  return env;
}

}  // namespace host
