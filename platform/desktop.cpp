// The desktop: opening an object hands its host path and the setup string to
// $TOVDOS_OPEN, else to xdg-open. The opener runs detached (a child that
// forks it and ends at once, so no zombie is left), output discarded, and its
// failure is silent.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host.h"

namespace host {

bool findHostProgram(const char *name, std::string &found);   // process.cpp

namespace {

void launchDetached(const std::string &program, const std::vector<std::string> &args) {
  std::vector<std::string> env = childEnvironment();
  std::vector<char *> envp;
  for (auto &s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> store(args);
  std::vector<char *> argv;
  for (auto &s : store) argv.push_back(s.data());
  argv.push_back(nullptr);

  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) return;
  if (pid == 0) {
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (null > 2) ::close(null);
    }
    if (::fork() == 0) {
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::_exit(0);
  }
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace

void openObject(const char *setup, const char *dospath) {
  std::string path;
  if (!setup || !dospath || toHost(dospath, path) < 0) return;
  const char *opener = std::getenv("TOVDOS_OPEN");
  std::string program;
  if (opener && *opener) {
    program = opener;
    if (program.find('/') == std::string::npos && !findHostProgram(opener, program)) return;
    launchDetached(program, {opener, setup, path});
  } else if (findHostProgram("xdg-open", program)) {
    launchDetached(program, {"xdg-open", path});
  }
}

}  // namespace host
