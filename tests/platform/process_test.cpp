#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/sigcatch.h"

namespace {

std::string readAll(int fd) {
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

int waitFor(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A child gets the handles it is given, every signal at its default action
// (also one the shell ignores) and none blocked.
TEST(StartProcess, SetsTheChildUp) {
  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::write(in[1], "hi\n", 3), 3);
  ::close(in[1]);
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  host::setSignal(SIGTERM, SIG_IGN);   // as the shell sets it, through the one place that knows
  host::ChildSetup setup;
  setup.in = in[0];
  setup.out = out[1];
  char sh[] = "sh", c[] = "-c";
  // The signals of the C library's own (32 and up) are its business.
  char script[] =
      "read x; echo \"$x\"; for f in SigIgn SigBlk; do"
      " echo $f $((0x$(sed -n \"s/^$f:\t//p\" /proc/self/status) & 0x7fffffff)); done";
  char *argv[] = {sh, c, script, nullptr};
  char *envp[] = {nullptr};
  const int pid = host::startProcess("/bin/sh", argv, envp, setup);
  host::setSignalAction(SIGTERM, before);
  ASSERT_GT(pid, 0);
  ::close(in[0]);
  ::close(out[1]);
  const std::string said = readAll(out[0]);
  ::close(out[0]);
  const int status = waitFor(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(said, "hi\nSigIgn 0\nSigBlk 0\n");
}

// A program that cannot run is a failure to start, with why, and nothing
// is left to wait for.
TEST(StartProcess, AProgramThatCannotRun) {
  char name[] = "missing";
  char *argv[] = {name, nullptr};
  char *envp[] = {nullptr};
  host::ChildSetup setup;
  struct Row {
    const char *program;
    int error;
  } rows[] = {{"/nonexistent/missing", ENOENT}, {"/", EACCES}};
  for (const Row &r : rows) {
    errno = 0;
    EXPECT_EQ(host::startProcess(r.program, argv, envp, setup), -1) << r.program;
    EXPECT_EQ(errno, r.error) << r.program;
  }
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
