// Files that several shells read and rewrite at once (the history file):
// opened without blocking on FIFOs or devices, rewritten under a lock.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/host.h"

namespace host {

bool makeHostDirectories(const std::string &path);   // startup.cpp

namespace {

// The file a chain of symbolic links ends at (the name itself when it is no
// link), so that a rewrite replaces the target and not the link.
std::string followLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0) break;
    std::string target(buf, static_cast<size_t>(n));
    if (target.empty() || target[0] != '/') {
      const size_t slash = path.rfind('/');
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = target;
  }
  return path;
}

bool writeAll(int fd, const char *p, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

}  // namespace

// The whole file from its start, whatever its position.
bool readAll(int fd, std::string &out) {
  out.clear();
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

namespace {

// An exclusive lock, waited for a bounded time: a shell that stopped while
// it held one must not keep the others from ending.
bool lockExclusive(int fd) {
  for (int waited = 0; waited < 10000; waited += 10) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::poll(nullptr, 0, 10);
  }
  errno = EWOULDBLOCK;
  return false;
}

// Opens the file without blocking (a FIFO would wait for a writer), then
// lets only a regular file through. 0, -1 with errno, or NOT_REGULAR.
int openNonBlocking(const std::string &path, int flags, int &fd) {
  struct ::stat sb{};
  fd = -1;
  if (::stat(path.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode)) return NOT_REGULAR;
  fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EISDIR ? NOT_REGULAR : -1;
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    const int r = S_ISREG(sb.st_mode) ? -1 : NOT_REGULAR;
    const int e = errno;
    ::close(fd);
    fd = -1;
    errno = e;
    return r;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

// The name of an earlier save that was killed half-way (NAME.new); other
// names beside it are not ours.
void removeStale(const std::string &tmp) { ::unlink(tmp.c_str()); }

// Where the file's kept part starts when only its newest `keep` lines stay
// after `tail` is added (0: all of it; keep <= 0 keeps everything), and
// where in tail (tailCut) the kept part of tail starts. Reads the file from
// the end, in pieces, only as far as the kept lines reach. False with errno.
bool findCut(int fd, off_t size, const std::string &tail, long keep, off_t &cut, size_t &tailCut) {
  cut = 0;
  tailCut = 0;
  if (keep <= 0) return true;
  // The newline before the newest `keep` lines, counted from the end.
  long wanted = keep + 1;
  for (size_t i = tail.size(); i > 0; --i) {
    if (tail[i - 1] == '\n' && --wanted == 0) {
      cut = size;
      tailCut = i;
      return true;
    }
  }
  char buf[65536];
  for (off_t end = size; end > 0;) {
    const off_t from = end > static_cast<off_t>(sizeof buf) ? end - static_cast<off_t>(sizeof buf) : 0;
    const ssize_t n = ::pread(fd, buf, static_cast<size_t>(end - from), from);
    if (n < 0 && errno == EINTR) continue;
    if (n != end - from) {
      if (n >= 0) errno = EIO;
      return false;
    }
    for (ssize_t i = n; i > 0; --i) {
      if (buf[i - 1] == '\n' && --wanted == 0) {
        cut = from + i;
        return true;
      }
    }
    end = from;
  }
  return true;
}

// Copies the file's bytes [from, to) to `out` at `at`, in pieces.
bool copyRange(int fd, off_t from, off_t to, int out, off_t at) {
  char buf[65536];
  while (from < to) {
    const size_t want = to - from > static_cast<off_t>(sizeof buf) ? sizeof buf : static_cast<size_t>(to - from);
    const ssize_t n = ::pread(fd, buf, want, from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    if (!writeAll(out, buf, static_cast<size_t>(n), at)) return false;
    from += n;
    at += n;
  }
  return true;
}

// The file's bytes from `cut` and then tail from tailCut, in a new file
// beside it renamed over it: a save that cannot complete leaves the old file
// whole. -1 with errno.
int replaceByRename(const std::string &path, int fd, const struct ::stat &old, off_t cut,
                    const std::string &tail, size_t tailCut) {
  const std::string tmp = path + ".new";
  removeStale(tmp);   // we hold the lock: nobody else is writing one
  const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return -1;
  const off_t kept = old.st_size - cut;
  bool ok = copyRange(fd, cut, old.st_size, out, 0) &&
            writeAll(out, tail.data() + tailCut, tail.size() - tailCut, kept);
  if (ok) {
    // The file keeps its mode (and its owner, where we may give it).
    ok = ::fchmod(out, old.st_mode & 07777) == 0;
    [[maybe_unused]] const int owner = ::fchown(out, old.st_uid, old.st_gid);
  }
  ok = ok && ::fsync(out) == 0;
  const int err = errno;
  ok = ::close(out) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = ok ? errno : err;
    ::unlink(tmp.c_str());
    errno = e;
    return -1;
  }
  return 0;
}

// Where a rewrite in place keeps its journal: the user's state directory,
// since the file's own cannot be written. The name holds the file's device
// and inode, so that the shell that next opens the file finds it. Empty
// without a state directory.
std::string journalName(const struct ::stat &sb) {
  std::string dir;
  if (const char *state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
    dir = state;
  else if (const char *home = std::getenv("HOME"); home && home[0] == '/')
    dir = std::string(home) + "/.local/state";
  else
    return {};
  return dir + "/tovdos/journal-" + std::to_string(sb.st_dev) + "-" + std::to_string(sb.st_ino);
}

// Writes the file's new content after the file's name and a NUL to
// NAME.part, and renames that to NAME once it is on disk: a journal under
// NAME is always complete.
bool writeJournal(const std::string &journal, const std::string &path, const std::string &content) {
  const std::string dir = journal.substr(0, journal.rfind('/'));
  const std::string part = journal + ".part";
  if (!makeHostDirectories(dir)) return false;
  const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return false;
  const std::string head = path + '\0';
  const off_t at = static_cast<off_t>(head.size());
  bool ok = writeAll(out, head.data(), head.size(), 0) && writeAll(out, content.data(), content.size(), at) &&
            ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  ok = ok && ::rename(part.c_str(), journal.c_str()) == 0;
  if (!ok) {
    const int e = errno;
    ::unlink(part.c_str());
    errno = e;
    return false;
  }
  if (const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    [[maybe_unused]] const int synced = ::fsync(d);
    ::close(d);
  }
  return true;
}

bool putWhole(int fd, const std::string &content, size_t from) {
  return writeAll(fd, content.data() + from, content.size() - from, 0) &&
         ::ftruncate(fd, static_cast<off_t>(content.size() - from)) == 0 && ::fsync(fd) == 0;
}

// With the lock held: a journal that a killed shell left for this file is
// copied into it, so that the file holds the whole new content; one for
// another file (its inode reused) is dropped, and so is an unfinished one.
// False with errno when the copy fails (the journal stays for the next).
bool replayJournal(int fd, const std::string &path, const struct ::stat &held) {
  const std::string journal = journalName(held);
  if (journal.empty()) return true;
  ::unlink((journal + ".part").c_str());   // nobody else writes ours: we hold the lock
  const int in = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return true;
  // Only our own journal, that nobody else could have written, is copied.
  struct ::stat sb{};
  if (::fstat(in, &sb) != 0 || sb.st_uid != ::geteuid() || (sb.st_mode & 022) != 0 || !S_ISREG(sb.st_mode)) {
    ::close(in);
    return true;
  }
  std::string content;
  const bool read = readAll(in, content);
  ::close(in);
  if (!read) return false;
  const size_t nul = content.find('\0');
  if (nul != std::string::npos && content.compare(0, nul, path) == 0 && !putWhole(fd, content, nul + 1))
    return false;
  ::unlink(journal.c_str());
  return true;
}

// The directory cannot be written but the file can: rewritten where it is,
// after the new content went to a journal, so that a shell killed half-way
// leaves what the next one completes. Without a journal (no state directory
// to write) it is rewritten directly. On a failure the old content is put
// back.
int rewriteInPlace(const std::string &path, int fd, const struct ::stat &held, off_t cut, const std::string &tail,
                   size_t tailCut) {
  const off_t size = held.st_size;
  std::string now;
  if (!readAll(fd, now)) return -1;
  const std::string journal = journalName(held);
  if (!journal.empty() && path.find('\0') == std::string::npos) {
    // The journal is written from what was read, not read from the file again.
    std::string fresh = now.substr(std::min(static_cast<size_t>(cut), now.size()));
    fresh.append(tail, tailCut);
    if (writeJournal(journal, path, fresh)) {
      if (putWhole(fd, fresh, 0)) {
        ::unlink(journal.c_str());
        return 0;
      }
      const int e = errno;
      if (putWhole(fd, now, 0)) ::unlink(journal.c_str());   // else the next shell completes it
      errno = e;
      return -1;
    }
  }
  const off_t kept = size - cut;
  const off_t total = kept + static_cast<off_t>(tail.size() - tailCut);
  if ((cut == 0 || copyRange(fd, cut, size, fd, 0)) &&
      writeAll(fd, tail.data() + tailCut, tail.size() - tailCut, kept) && ::ftruncate(fd, total) == 0 &&
      ::fsync(fd) == 0)
    return 0;
  const int e = errno;
  if (writeAll(fd, now.data(), now.size(), 0)) {
    [[maybe_unused]] const int back = ::ftruncate(fd, size);
  }
  errno = e;
  return -1;
}

// Locks the open file and checks that the name still holds it: another shell
// may have replaced the file while we waited. 0 when locked (its status in
// `held`); 1 when the name holds another file now, -1 on an error: in both
// cases `fd` is closed.
int lockNamed(int fd, const std::string &path, struct ::stat &held) {
  struct ::stat named;
  if (!lockExclusive(fd) || ::fstat(fd, &held) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  if (::stat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
    ::close(fd);
    return 1;
  }
  return 0;
}

}  // namespace

int openRegular(const char *dospath, std::FILE *&fp) {
  fp = nullptr;
  std::string path;
  if (toHost(dospath, path) != 0) return -1;
  int fd = -1;
  if (const int r = openNonBlocking(path, O_RDONLY, fd); r != 0) return r;
  fp = ::fdopen(fd, "rb");
  if (!fp) {
    ::close(fd);
    return -1;
  }
  return 0;
}

int finishShared(const char *dospath) {
  std::string name;
  if (toHost(dospath, name) != 0) return -1;
  const std::string path = followLinks(name);
  struct ::stat named;
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return 0;
  const std::string journal = journalName(named);
  if (journal.empty() || ::access(journal.c_str(), F_OK) != 0) return 0;   // the usual case
  int fd = -1;
  if (openNonBlocking(path, O_RDWR, fd) != 0) return 0;   // it cannot be completed by us
  struct ::stat held;
  int done = 0;
  if (!lockExclusive(fd) || ::fstat(fd, &held) != 0 || !replayJournal(fd, path, held)) done = -1;
  const int e = errno;
  ::close(fd);
  errno = e;
  return done;
}

int rewriteShared(const char *dospath, const std::function<void(std::string &)> &edit) {
  std::string name;
  if (toHost(dospath, name) != 0) return -1;
  const std::string path = followLinks(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = -1;
    if (const int r = openNonBlocking(path, O_RDWR | O_CREAT, fd); r != 0) return r;
    struct ::stat held;
    if (const int locked = lockNamed(fd, path, held); locked != 0) {
      if (locked > 0) continue;
      return -1;
    }
    std::string content;
    int done = readAll(fd, content) ? 0 : -1;
    if (done == 0) {
      edit(content);
      done = replaceByRename(path, fd, held, held.st_size, content, 0);
    }
    const int e = errno;
    ::close(fd);
    errno = e;
    return done;
  }
  errno = EAGAIN;
  return -1;
}

int appendShared(const char *dospath, const std::string &lines, long keep) {
  std::string name;
  if (toHost(dospath, name) != 0) return -1;
  const std::string path = followLinks(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = -1;
    int r = openNonBlocking(path, O_RDWR | O_CREAT, fd);
    bool writable = r == 0;
    if (r == -1 && (errno == EACCES || errno == EPERM || errno == EROFS))
      r = openNonBlocking(path, O_RDONLY, fd);   // it may still be replaced
    if (r != 0) return r;
    struct ::stat held;
    if (const int locked = lockNamed(fd, path, held); locked != 0) {
      if (locked > 0) continue;
      return -1;
    }
    if (writable && (!replayJournal(fd, path, held) || ::fstat(fd, &held) != 0)) {
      const int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    const off_t size = held.st_size;
    std::string tail;
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, size - 1) != 1) last = 0;
    if (last != '\n') tail += '\n';
    tail += lines;
    off_t cut = 0;
    size_t tailCut = 0;
    int done = 0;
    if (!findCut(fd, size, tail, keep, cut, tailCut)) {
      done = -1;
    } else if (cut > 0 || tail.size() > tailCut) {   // else the file stays as it is
      done = replaceByRename(path, fd, held, cut, tail, tailCut);
      if (done != 0 && (errno == EACCES || errno == EPERM) && writable)
        done = rewriteInPlace(path, fd, held, cut, tail, tailCut);
    }
    const int e = errno;
    ::close(fd);   // and the lock with it
    errno = e;
    return done;
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace host
