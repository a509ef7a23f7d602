// The output of a back-quoted command, taken through a pipe by a copier
// thread that stops at the limit: a command that writes for ever (`yes`)
// ends by SIGPIPE instead of filling the disk. A thread, not a process: it
// costs no copy of the shell, and children never inherit its end of the pipe.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/zustring.h"
#include "platform/host.h"
#include "platform/sigcatch.h"

namespace host {

struct Copier {
  pthread_t thread{};
  int in = -1;     // the read end of the command's pipe
  int done = -1;   // its end says "the command has ended"
  int tell = -1;   // the shell's end of `done`, closed when the command has ended
  int file = -1;
  std::string lentBy;   // the temporary whose own descriptor `file` is, given back at the end
  long limit = 0;
  int result = 0;  // 0, 1 (the limit reached) or 2 + errno
};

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

// Reads `in` until its end, or until `done` says the command has ended
// (then only what is already there), and writes to `file` what the folding
// keeps (a run of blanks as its first blank). Closing `in` at the limit is
// what stops a command that writes on.
void *copy(void *arg) {
  Copier &c = *static_cast<Copier *>(arg);
  char buf[8192], kept[8192];
  long folded = 0;
  bool previousBlank = true;   // leading blanks count for nothing
  bool draining = false;
  int result = 0;
  while (result == 0) {
    if (!draining) {
      pollfd fds[2] = {{c.in, POLLIN, 0}, {c.done, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        result = 2 + errno;
        break;
      }
      if (!(fds[0].revents & (POLLIN | POLLHUP)) && fds[1].revents) {
        // The command ended; a program it left running may hold the pipe.
        draining = true;
        ::fcntl(c.in, F_SETFL, ::fcntl(c.in, F_GETFL) | O_NONBLOCK);
        continue;
      }
    }
    const ssize_t n = ::read(c.in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n < 0) {
      result = 2 + errno;
      break;
    }
    if (n == 0) break;
    size_t k = 0;
    for (ssize_t i = 0; i < n && result == 0; ++i) {
      const unsigned char ch = static_cast<unsigned char>(buf[i]);
      const bool isBlank = isWhite(ch);
      if (isBlank && previousBlank) continue;
      kept[k++] = static_cast<char>(ch);
      previousBlank = isBlank;
      if (++folded >= c.limit) result = 1;
    }
    if (!writeAll(c.file, kept, k)) result = 2 + errno;
  }
  ::close(c.in);
  c.in = -1;
  c.result = result;
  return nullptr;
}

void closeAll(std::initializer_list<int> fds) {
  for (const int fd : fds)
    if (fd >= 0) ::close(fd);
}

}  // namespace

int captureStart(const char *dospath, long limit, Capture &c) {
  c = Capture{};
  std::string path;
  if (toHost(dospath, path) != 0) return -1;
  // Lent rather than copied: the shell may be short of descriptors, and the
  // file is read back through that one.
  int file = temporaryForWriting(path, true);
  const bool lent = file >= 0;
  if (file == -1) return -1;   // never by a temporary's name
  if (file < 0) file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return -1;
  int data[2] = {-1, -1}, done[2] = {-1, -1};
  if (::pipe2(data, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) {
    const int e = errno;
    closeAll({file, data[0], data[1], done[0], done[1]});
    errno = e;
    return -1;
  }
  Copier *copier = new Copier;
  copier->in = data[0];
  copier->done = done[0];
  copier->file = file;
  if (lent) copier->lentBy = path;
  copier->limit = limit;
  // Signals are the shell's business: the thread takes none of them (a
  // file size limit is then a failed write, EFBIG, as it is for the shell).
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const int e = pthread_create(&copier->thread, nullptr, copy, copier);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (e != 0) {
    closeAll({file, data[0], data[1], done[0], done[1]});
    delete copier;
    errno = e;
    return -1;
  }
  // The shell writing into the pipe after the copier stopped must see an
  // error, not die (children get the default action back).
  setSignal(SIGPIPE, SIG_IGN);
  copier->tell = done[1];
  c.copier = copier;
  c.output = data[1];
  return 0;
}

int captureEnd(Capture &c) {
  Copier *copier = c.copier;
  if (!copier) return -1;
  ::close(c.output);
  ::close(copier->tell);
  pthread_join(copier->thread, nullptr);
  ::close(copier->done);
  const int closed = copier->lentBy.empty() ? ::close(copier->file) : temporaryReturned(copier->lentBy, copier->file);
  int code = copier->result;
  if (code == 0 && closed != 0) code = 2 + errno;
  delete copier;
  c = Capture{};
  if (code >= 2) {
    errno = code - 2;
    return -1;
  }
  return code;
}

}  // namespace host
