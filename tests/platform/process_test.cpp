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

// Both ways of starting a child (waited for at once, or beside the shell)
// give it the same handles, every signal at its default action and none
// blocked, and report a program that cannot run.
TEST(StartProcess, BothWaysSetTheChildUpAlike) {
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "beside" : "waited for");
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
    setup.beside = beside;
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
}

TEST(StartProcess, AProgramThatCannotRun) {
  char name[] = "missing";
  char *argv[] = {name, nullptr};
  char *envp[] = {nullptr};
  host::ChildSetup setup;
  errno = 0;
  EXPECT_EQ(host::startProcess("/nonexistent/missing", argv, envp, setup), -1);
  EXPECT_EQ(errno, ENOENT);
  // Beside the shell the child says so itself, on its standard error.
  int err[2];
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const int saved = ::dup(2);
  ASSERT_GE(saved, 0);
  ::dup2(err[1], 2);
  ::close(err[1]);
  setup.beside = true;
  const int pid = host::startProcess("/nonexistent/missing", argv, envp, setup);
  ::dup2(saved, 2);
  ::close(saved);
  ASSERT_GT(pid, 0);
  const int status = waitFor(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  EXPECT_EQ(readAll(err[0]), "Bad command or file name.\n");
  ::close(err[0]);
}

}  // namespace
