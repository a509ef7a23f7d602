#include "spawn.h"

#include <fcntl.h>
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

}  // namespace

Sample run(const Command &c, int timeoutSec) {
  Sample s;
  // Everything the child needs is built before fork, so the child only makes
  // system calls.
  std::vector<char *> argv = pointers(c.argv);
  std::vector<char *> envp = pointers(c.env);

  const double start = nowMs();
  const pid_t pid = ::fork();
  if (pid < 0) {
    s.failure = std::string("fork: ") + std::strerror(errno);
    return s;
  }
  if (pid == 0) {
    if (!c.cwd.empty() && ::chdir(c.cwd.c_str()) != 0) ::_exit(126);
    openOn(c.in, O_RDONLY, 0);
    openOn(c.out.empty() ? "/dev/null" : c.out, O_WRONLY | O_CREAT | O_TRUNC, 1);
    openOn(c.err.empty() ? "/dev/null" : c.err, O_WRONLY | O_CREAT | O_TRUNC, 2);
    // A runaway program must neither hang the bench nor eat the machine.
    rlimit as{4UL << 30, 4UL << 30};
    ::setrlimit(RLIMIT_AS, &as);
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(static_cast<unsigned>(timeoutSec));  // survives exec
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  rusage ru{};
  while (::wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) {
      s.failure = std::string("wait4: ") + std::strerror(errno);
      return s;
    }
  }
  s.ms = nowMs() - start;
  s.maxrssKb = ru.ru_maxrss;
  if (WIFEXITED(status)) {
    s.status = WEXITSTATUS(status);
    if (s.status == 127) s.failure = "could not start " + c.argv[0];
    if (s.status == 126) s.failure = "could not set up files for " + c.argv[0];
  } else if (WIFSIGNALED(status)) {
    s.status = 128 + WTERMSIG(status);
    if (WTERMSIG(status) == SIGALRM) s.timedOut = true;
  }
  return s;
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
