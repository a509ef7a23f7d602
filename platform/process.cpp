// Processes: the command processor (/bin/sh -c), the spawn call, popen, the
// environment children get and the reaping of children.
//
// Every child starts with every signal at its default action, the terminal in
// its normal mode and the child environment (PATH in host form). Children that
// nobody waits for ("start" lines, spawnvp in no-wait mode) are remembered and
// reaped by reapChildren, which the process calls run first.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "foundation/zuhash.h"
#include "foundation/zustring.h"
#include "platform/cmdline.h"
#include "platform/host.h"
#include "platform/jobtable.h"
#include "platform/pathsearch.h"
#include "platform/sigcatch.h"

extern char **environ;

namespace host {

int exitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  if (WIFSTOPPED(status)) return 128 + WSTOPSIG(status);   // a job Ctrl-Z stopped
  return -1;
}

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

// Waits for the stages of one line: their wait statuses, -1 for one that
// could not be waited for. The terminal's Ctrl-C reaches the programs and
// the shell alike. It stops the shell's script only when it ended a program:
// a program that took it as a key of its own (an editor, an interpreter's
// prompt) keeps it.
std::vector<int> waitStatuses(const std::vector<pid_t> &pids) {
  std::vector<int> statuses;
  const bool before = interruptPending();
  bool inJob = false, ended = false;
  // A child outside every job (a pipe of a built-in) shares the shell's
  // group: Ctrl-Z must not leave it stopped with the shell waiting for it.
  const int flags = jobControlOn() ? WUNTRACED : 0;
  for (const pid_t pid : pids) {
    int status = 0;
    if (jobWait(pid, status)) {
      inJob = true;
      statuses.push_back(status);
      continue;
    }
    for (;;) {
      const pid_t r = ::waitpid(pid, &status, flags);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        status = -1;
        break;
      }
      if (!WIFSTOPPED(status)) break;
      ::kill(pid, SIGCONT);
    }
    if (status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ended = true;
    statuses.push_back(status);
  }
  if (!inJob && !before && !ended) takeInterrupt();
  return statuses;
}

int waitStatus(pid_t pid) { return waitStatuses({pid}).front(); }

int waitChild(pid_t pid) {
  const int status = waitStatus(pid);
  return status < 0 ? -1 : exitStatus(status);
}

// Strings as the null-ended vector of pointers that execve takes; keeps
// `store` alive.
std::vector<char *> pointers(std::vector<std::string> &store) {
  std::vector<char *> ptrs;
  ptrs.reserve(store.size() + 1);
  for (auto &s : store) ptrs.push_back(s.data());
  ptrs.push_back(nullptr);
  return ptrs;
}

// An environment for children, kept with what it was made from: the shell's
// environment (and working directory) then. Comparing them costs less than
// making it again, which a script that starts a program per line would do
// on every line.
struct MadeEnvironment {
  std::vector<std::string> from;   // environ, then the working directory if asked
  std::vector<std::string> made;
  std::vector<char *> envp;
};

char *const *environmentFor(MadeEnvironment &m, std::vector<std::string> (*make)(), bool followsDirectory) {
  std::string cwd;
  if (followsDirectory) {
    char buf[4096];
    cwd = ::getcwd(buf, sizeof buf) ? buf : "";
  }
  size_t n = 0;
  bool same = true;
  for (char **e = environ; same && e && *e; ++e, ++n) same = n < m.from.size() && m.from[n] == *e;
  same = same && n + followsDirectory == m.from.size() && (!followsDirectory || m.from.back() == cwd);
  if (same && !m.envp.empty()) return m.envp.data();
  m.from.clear();
  for (char **e = environ; e && *e; ++e) m.from.emplace_back(*e);
  if (followsDirectory) m.from.push_back(cwd);
  m.made = make();
  m.envp = pointers(m.made);
  return m.envp.data();
}

// A line that sh would run as programs (one, or a pipeline of them), run
// without sh; a stage that is a built-in of sh runs as `shell -c STAGE`
// (shell named name). false when it is no such line or nothing could be
// started: sh then runs it and says why. Else `result` is the last stage's
// exit status, or -1 with errno when a later stage could not be started
// (those running are ended) or a stage could not be waited for.
bool runDirect(const std::string &line, const std::string &shell, const std::string &name, int &result) {
  std::vector<DirectStage> stages;
  if (!directPipeline(line, stages)) return false;
  for (DirectStage &stage : stages) {
    if (!stage.program.empty()) continue;
    std::string text;
    for (const std::string &word : stage.words) text += (text.empty() ? "" : " ") + word;
    stage.words = {name, "-c", text};
    stage.program = shell;
  }
  char *const *envp = shEnvp();
  std::vector<pid_t> pids;
  int readEnd = -1;
  int failure = 0;
  for (size_t i = 0; i < stages.size(); ++i) {
    const bool last = i + 1 == stages.size();
    int fds[2] = {-1, -1};
    if (!last && ::pipe2(fds, O_CLOEXEC) < 0) {
      failure = errno;
      break;
    }
    ChildSetup setup;
    setup.in = readEnd;
    setup.out = fds[1];
    for (const std::string &word : stages[i].words) documentsNamed(word, setup);
    std::vector<char *> argv = pointers(stages[i].words);
    const pid_t pid = startProcess(stages[i].program.c_str(), argv.data(), envp, setup);
    failure = errno;
    if (readEnd >= 0) ::close(readEnd);
    if (fds[1] >= 0) ::close(fds[1]);
    readEnd = fds[0];
    if (pid < 0) break;
    pids.push_back(pid);
  }
  if (readEnd >= 0) ::close(readEnd);
  if (pids.empty()) return false;
  const bool whole = pids.size() == stages.size();
  // Without their partner the stages running could wait for ever.
  if (!whole)
    for (const pid_t pid : pids) ::kill(pid, SIGTERM);
  const std::vector<int> statuses = waitStatuses(pids);
  if (!whole) {
    errno = failure;
    result = -1;
    return true;
  }
  for (const int status : statuses) {
    const std::string said = status < 0 ? std::string() : shSignalMessage(status);
    if (!said.empty() && ::write(2, said.data(), said.size()) < 0) {}
  }
  result = statuses.back() < 0 ? -1 : exitStatus(statuses.back());
  errno = result < 0 ? ECHILD : 0;
  return true;
}

void beforeFork() {
  settleOutput();
  terminalRestore();
  reapChildren();
}

// Starts argv[0] (a host path) with the child environment. stdinNull gives it
// /dev/null as standard input and a process group of its own (background).
// The pid, or -1 with errno when it could not be started.
pid_t startChild(const std::string &program, std::vector<std::string> &args, bool stdinNull) {
  char *const *envp = childEnvp();
  std::vector<char *> argv = pointers(args);
  ChildSetup setup;
  if (stdinNull) {
    setup.nullIn = true;
    setup.group = 0;
  }
  for (const std::string &arg : args) documentsNamed(arg, setup);
  return startProcess(program.c_str(), argv.data(), envp, setup);
}

// A program word that names a path (a separator or a drive), not a name to
// search along PATH.
bool namesPath(const std::string &word) {
  return word.find_first_of("\\/") != std::string::npos ||
         (word.size() >= 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0])));
}

// The host program for a spawn: a word that names a path through the host
// path, else searched along the child's PATH. Empty when not found. Without
// `check` a program is not looked at before its start: one that cannot run
// fails to start, and the caller forgets it.
std::string findProgram(const std::string &word, bool check) {
  if (word.empty()) return {};
  std::string program;
  if (namesPath(word)) {
    if (toHost(word.c_str(), program) < 0) return {};
    return !check || executableFile(program) ? program : std::string();
  }
  return findAlongPath(word, check, program) ? program : std::string();
}

// A file without "#!" runs as sh runs it: /bin/sh PROGRAM ARG...
std::vector<char *> shellArguments(const char *program, char *const argv[]) {
  std::vector<char *> v{const_cast<char *>("/bin/sh"), const_cast<char *>(program)};
  for (int i = 1; argv[0] && argv[i]; ++i) v.push_back(argv[i]);
  v.push_back(nullptr);
  return v;
}

}  // namespace

// In the child between vfork and exec: only system calls. It leaves why its
// exec failed in failed and ends without a word; the shell says it.
[[noreturn]] void execChild(const char *program, char *const argv[], char *const shArgv[], char *const envp[],
                            const ChildSetup &setup, volatile int &failed) {
  defaultSignalsInChild();
  if (setup.session) ::setsid();
  else if (setup.group >= 0) ::setpgid(0, setup.group);
  if (setup.nullAll || setup.nullIn) {
    const int null = ::open("/dev/null", setup.nullAll ? O_RDWR : O_RDONLY);
    for (int fd = 0; null >= 0 && fd <= (setup.nullAll ? 2 : 0); ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
  }
  // A descriptor already on its handle only loses close-on-exec.
  if (setup.in >= 0) setup.in == 0 ? ::fcntl(0, F_SETFD, 0) : ::dup2(setup.in, 0);
  if (setup.out >= 0) setup.out == 1 ? ::fcntl(1, F_SETFD, 0) : ::dup2(setup.out, 1);
  for (int h = 3; h < 10; ++h)
    if (setup.handles[h] >= 0) ::dup2(setup.handles[h], h);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(program, argv, envp);
  if (errno == ENOEXEC) ::execve(shArgv[0], shArgv, envp);
  failed = errno ? errno : ENOEXEC;
  ::_exit(127);
}

int startProcess(const char *program, char *const argv[], char *const envp[], const ChildSetup &given) {
  ChildSetup setup = given;
  jobPrepare(setup);
  std::vector<char *> shArgv = shellArguments(program, argv);
  beforeFork();
  learnInheritedSignals();
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &before);   // no handler runs in the child
  // vfork, as dash starts a program: the child borrows the shell's memory
  // until its exec, so nothing is copied, and a failed exec is known here.
  volatile int failed = 0;
  const pid_t pid = ::vfork();
  if (pid == 0) execChild(program, argv, shArgv.data(), envp, setup, failed);
  int e = errno;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (pid > 0 && failed != 0) {
    e = failed;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    errno = e;
    return -1;
  }
  if (pid > 0) jobStarted(pid);
  errno = e;
  return pid;
}

bool commandProcessor(std::string &path, std::string &name) {
  const ZuString *chosen = properties.getString("comspec");
  if (!chosen || chosen->empty() || *chosen == "(set)") {
    path = "/bin/sh";
    name = "sh";
    return true;
  }
  path = findProgram(chosen->chars(), true);
  if (path.empty()) return false;
  const size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return true;
}

int system(const CommandText &line) {
  const char *const base = line.chars();
  const char *p = base;
  while (isWhite(*p)) ++p;
  bool start = false;
  // "start" is a word typed on the line, never one a value holds.
  if (strncasecmp(p, "start", 5) == 0 && (p[5] == 0 || isWhite(p[5])) && !line.dataAt(static_cast<int>(p - base)) &&
      line.runEnd(static_cast<int>(p - base)) >= static_cast<int>(p - base) + 5) {
    start = true;
    p += 5;
    while (isWhite(*p)) ++p;
    if (!*p) {
      errno = 0;
      return 0;
    }
  }
  const JobScope job(p, start);
  std::string hostLine;
  shellLine(line.slice(static_cast<int>(p - base)), hostLine);
  std::string program, name;
  if (!commandProcessor(program, name)) {
    errno = ENOENT;
    return -1;
  }
  // Only what sh itself would do is done without it.
  if (!start && (name == "sh" || name == "dash")) {
    int direct = 0;
    if (runDirect(hostLine, program, name, direct)) return direct;
  }
  std::vector<std::string> args = {name, "-c", hostLine};
  const pid_t pid = startChild(program, args, start);
  if (pid < 0) return -1;
  if (start) {
    if (!jobOwns(pid)) background().push_back(pid);
    errno = 0;
    return 0;
  }
  const int r = waitChild(pid);
  errno = 0;
  return r;
}

std::FILE *popen(const CommandText &line, const char *mode) {
  const bool writing = mode && mode[0] == 'w';
  if (!mode || (mode[0] != 'w' && mode[0] != 'r')) {
    errno = EINVAL;
    return nullptr;
  }
  // The shell writing into a program that has ended must see an error, not
  // die: where the closed-output handler is not in place, SIGPIPE is ignored.
  struct sigaction pipeAction {};
  if (writing && ::sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && pipeAction.sa_handler == SIG_DFL)
    setSignal(SIGPIPE, SIG_IGN);
  std::string hostLine, program, name;
  shellLine(line, hostLine);
  if (!commandProcessor(program, name)) {
    errno = ENOENT;
    return nullptr;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) < 0) return nullptr;
  const int mine = writing ? fds[1] : fds[0];
  const int theirs = writing ? fds[0] : fds[1];
  char *const *envp = childEnvp();
  char dashC[] = "-c";
  char *argv[] = {name.data(), dashC, hostLine.data(), nullptr};
  ChildSetup setup;
  (writing ? setup.in : setup.out) = theirs;
  documentsNamed(hostLine, setup);
  const pid_t pid = startProcess(program.c_str(), argv, envp, setup);
  if (pid < 0) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    errno = e;
    return nullptr;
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

int spawnvp(int mode, const char *program, const char *const *words) {
  if (!program || !words || !words[0]) {
    errno = EINVAL;
    return -1;
  }
  std::vector<CommandText> texts;
  for (const char *const *w = words; *w; ++w) texts.emplace_back(*w);
  return spawnvp(mode, texts);
}

// No-wait children are reaped by reapChildren; callers do not wait for them.
int spawnvp(int mode, const std::vector<CommandText> &words) {
  if (words.empty()) {
    errno = EINVAL;
    return -1;
  }
  const std::string name = unquote(words[0].chars());
  const std::string found = findProgram(name, false);
  std::vector<std::string> args;
  for (size_t i = 0; i < words.size(); ++i) args.push_back(runtimeWord(words[i], i == 0));
  pid_t pid = found.empty() ? -1 : startChild(found, args, false);
  if (pid < 0 && !found.empty() && !namesPath(name)) {
    // A program remembered from an earlier search and gone since.
    forgetProgram(name);
    const std::string again = findProgram(name, true);
    if (!again.empty() && again != found) pid = startChild(again, args, false);
  }
  if (pid < 0) {
    if (found.empty()) errno = ENOENT;
    return -1;
  }
  if (mode == 1) {
    if (!jobOwns(pid)) background().push_back(pid);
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

void forgetChild(int pid) { background().push_back(pid); }

void reapChildren() {
  jobsUpdate();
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

char *const *childEnvp() {
  static MadeEnvironment made;
  return environmentFor(made, childEnvironment, false);
}

char *const *shEnvp() {
  static MadeEnvironment made;
  return environmentFor(made, shEnvironment, true);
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
