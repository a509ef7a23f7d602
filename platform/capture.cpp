// The output of a back-quoted command, taken through a pipe by a copier
// process that stops at the limit: a command that writes for ever (`yes`)
// ends by SIGPIPE instead of filling the disk.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/zustring.h"
#include "platform/host.h"

namespace host {

namespace {

bool writeAll(int fd, const char *p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The copier: reads `in` until its end, or until `done` says the command has
// ended (then only what is already there), and writes to `file` what the
// folding keeps (a run of blanks as its first blank). Reports 0, 1 (the
// limit reached) or 2 + errno back on `talk`, whose end says "done".
[[noreturn]] void copy(int in, int talk, int file, long limit) {
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);   // a file size limit is an error to report
  // Ctrl-C stops the command; the copier ends with its output.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  char buf[8192], kept[8192];
  long folded = 0;
  bool previousBlank = true;   // leading blanks count for nothing
  bool draining = false;
  int result = 0;
  while (result == 0) {
    if (!draining) {
      pollfd fds[2] = {{in, POLLIN, 0}, {talk, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        result = 2 + errno;
        break;
      }
      if (!(fds[0].revents & (POLLIN | POLLHUP)) && fds[1].revents) {
        // The command ended; a program it left running may hold the pipe.
        draining = true;
        ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
        continue;
      }
    }
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n < 0) {
      result = 2 + errno;
      break;
    }
    if (n == 0) break;
    size_t k = 0;
    for (ssize_t i = 0; i < n && result == 0; ++i) {
      const unsigned char c = static_cast<unsigned char>(buf[i]);
      const bool isBlank = isWhite(c);
      if (isBlank && previousBlank) continue;
      kept[k++] = static_cast<char>(c);
      previousBlank = isBlank;
      if (++folded >= limit) result = 1;
    }
    if (!writeAll(file, kept, k)) result = 2 + errno;
  }
  const char code = static_cast<char>(result > 255 ? 255 : result);
  writeAll(talk, &code, 1);
  ::_exit(0);
}

}  // namespace

int captureStart(const char *dospath, long limit, Capture &c) {
  c = Capture{};
  std::string path;
  if (toHost(dospath, path) != 0) return -1;
  // Few descriptors: a pipe for the output, a socket pair to say "done" one
  // way and the result the other; the copier opens the file itself.
  int data[2] = {-1, -1}, talk[2] = {-1, -1};
  if (::pipe2(data, O_CLOEXEC) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, talk) != 0) {
    const int e = errno;
    for (int fd : {data[0], data[1], talk[0], talk[1]})
      if (fd >= 0) ::close(fd);
    errno = e;
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(data[1]);
    ::close(talk[0]);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) {
      const char code = static_cast<char>(2 + errno);
      writeAll(talk[1], &code, 1);
      ::_exit(0);
    }
    copy(data[0], talk[1], file, limit);
  }
  const int e = errno;
  ::close(data[0]);
  ::close(talk[1]);
  if (pid < 0) {
    ::close(data[1]);
    ::close(talk[0]);
    errno = e;
    return -1;
  }
  // The shell writing into the pipe after the copier stopped must see an
  // error, not die (children get the default action back).
  ::signal(SIGPIPE, SIG_IGN);
  c.pid = pid;
  c.output = data[1];
  c.talk = talk[0];
  return 0;
}

int captureEnd(Capture &c) {
  if (c.pid < 0) return -1;
  ::close(c.output);
  ::shutdown(c.talk, SHUT_WR);   // the command has ended
  char code = 2 + EIO;
  ssize_t n;
  while ((n = ::read(c.talk, &code, 1)) < 0 && errno == EINTR) {
  }
  ::close(c.talk);
  while (::waitpid(c.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  c = Capture{};
  if (n != 1) code = 2 + EIO;
  if (code >= 2) {
    errno = code - 2;
    return -1;
  }
  return code;
}

}  // namespace host
