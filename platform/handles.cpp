// Descriptors and the standard handles: the shell's C streams are flushed
// here, once, before a descriptor changes hands.
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host.h"

namespace host {

// Wraps descriptor calls so that buffered text still reaches the old target: moving or restoring a
// handle, or closing 0 to 2, first flushes every C output stream.
void settleOutput() { std::fflush(nullptr); }

int moveHandle(int fd, int handle) {
  settleOutput();
  return ::dup2(fd, handle);
}

void restoreHandle(int saved, int handle) {
  if (saved < 0) return;
  settleOutput();
  ::dup2(saved, handle);
  ::close(saved);
}

int closeHandle(int fd) {
  if (fd < 0) return 0;
  if (fd <= 2) settleOutput();
  return ::close(fd);
}

std::FILE *reopenSaved(int fd, const char *mode) {
  const int copy = dupSaved(fd);
  if (copy < 0) return nullptr;
  std::FILE *fp = ::fdopen(copy, mode);
  if (!fp) {
    // close may overwrite errno, and the caller is to see why fdopen failed.
    const int e = errno;
    ::close(copy);
    errno = e;
  }
  return fp;
}

int openPipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC); }

int handleOf(std::FILE *fp) { return fp ? ::fileno(fp) : -1; }

bool isTerminal(std::FILE *fp) { return fp && ::isatty(::fileno(fp)) == 1; }

std::size_t pendingOutput(std::FILE *fp) { return fp ? ::__fpending(fp) : 0; }

int flushOrDrop(std::FILE *fp) {
  // An earlier write may have failed and left nothing buffered; fflush then returns 0 and only the
  // error flag tells.
  if (std::fflush(fp) == 0 && !std::ferror(fp)) return 0;
  ::__fpurge(fp);
  // The flag outlasts the purge; left set, it would make the next call return -1 even after a good
  // flush.
  std::clearerr(fp);
  return -1;
}

}  // namespace host
