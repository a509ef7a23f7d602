// Files named by DOS paths, temporary files and saved descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/sigcatch.h"

namespace host {

namespace {

// Temporary files made and not removed yet, by host path, so that a signal
// that ends the shell can remove them: fixed slots that a handler can walk
// without allocating. A slot's name is written before it is marked used.
constexpr int maxTemporaries = 64;
char temporaryNames[maxTemporaries][PATH_MAX];
volatile sig_atomic_t temporaryUsed[maxTemporaries];
// The descriptor that made each one, kept while it lives: the file is
// written and read back through it, never opened again by a name that
// someone may have pointed elsewhere meanwhile. -1 once it had to be handed
// over to a writer (short of descriptors): then it cannot be read back.
int temporaryFds[maxTemporaries];
// A here-document handed to programs: a read-only descriptor of its own
// (above the low handles) and the handle a child gets it on, or -1.
int documentFds[maxTemporaries];
int documentHandles[maxTemporaries];

void rememberTemporary(const std::string &path, int fd) {
  static bool guarded = false;
  if (!guarded) {
    guarded = true;
    // Signals at their default action would end the shell with the files left.
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) setSignal(sig, endWithTemporaries);
    }
  }
  if (path.size() < PATH_MAX) {
    for (int i = 0; i < maxTemporaries; ++i) {
      if (temporaryUsed[i]) continue;
      std::memcpy(temporaryNames[i], path.c_str(), path.size() + 1);
      temporaryFds[i] = fd;
      documentFds[i] = -1;
      documentHandles[i] = -1;
      temporaryUsed[i] = 1;
      return;
    }
  }
  ::close(fd);
}

void forgetTemporary(const std::string &path) {
  for (int i = 0; i < maxTemporaries; ++i) {
    if (!temporaryUsed[i] || path != temporaryNames[i]) continue;
    temporaryUsed[i] = 0;
    if (temporaryFds[i] >= 0) ::close(temporaryFds[i]);
    if (documentFds[i] >= 0) ::close(documentFds[i]);
  }
}

int temporarySlot(const std::string &hostpath) {
  for (int i = 0; i < maxTemporaries; ++i)
    if (temporaryUsed[i] && hostpath == temporaryNames[i]) return i;
  return -1;
}

bool procFds() {
  static const bool there = ::access("/proc/self/fd", X_OK) == 0;
  return there;
}

// A descriptor of the file that fd is open on, read-only and at its start,
// close-on-exec, at least `lowest`; -1 when none is left. Through /proc it is
// an open of its own (its own position); without /proc a copy, rewound.
int reopenForReading(int fd, int lowest) {
  int r = -1;
  if (procFds()) {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    r = ::open(self, O_RDONLY | O_CLOEXEC);
  } else {
    r = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    if (r >= 0 && ::lseek(r, 0, SEEK_SET) != 0) {
      ::close(r);
      r = -1;
    }
  }
  if (r < 0 || r >= lowest) return r;
  const int moved = ::fcntl(r, F_DUPFD_CLOEXEC, lowest);
  ::close(r);
  return moved;
}

}  // namespace

int temporaryForWriting(const std::string &hostpath, bool lend) {
  const int i = temporarySlot(hostpath);
  if (i < 0) return -2;
  if (temporaryFds[i] < 0) return -1;
  const int fd = temporaryFds[i];
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return -1;
  // A writer that closes its own copy; a descriptor limit of ten may leave
  // none: then the original goes, and the file cannot be read back.
  const int copy = lend ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0) return copy;
  temporaryFds[i] = -1;
  return fd;
}

int temporaryReturned(const std::string &hostpath, int fd) {
  const int i = temporarySlot(hostpath);
  if (i < 0 || temporaryFds[i] >= 0) return ::close(fd);
  temporaryFds[i] = fd;
  return 0;
}

int temporaryForReading(const std::string &hostpath) {
  const int i = temporarySlot(hostpath);
  if (i < 0) return -2;
  if (temporaryFds[i] < 0) {
    errno = EMFILE;
    return -1;
  }
  return reopenForReading(temporaryFds[i], 3);
}

int documentHandle(const char *dospath, std::string &dosName) {
  std::string path;
  if (toHost(dospath, path) != 0) return -1;
  const int i = temporarySlot(path);
  if (i < 0 || temporaryFds[i] < 0) return -1;
  if (documentHandles[i] < 0) {
    // The highest handle that no other document holds: users' own
    // redirections mostly take the low ones.
    int handle = 9;
    for (; handle >= 3; --handle) {
      bool taken = false;
      for (int j = 0; j < maxTemporaries; ++j) taken = taken || (temporaryUsed[j] && documentHandles[j] == handle);
      if (!taken) break;
    }
    if (handle < 3) return -2;
    // Above every handle a child gets, so that putting one in place never
    // overwrites another before it is moved.
    const int fd = reopenForReading(temporaryFds[i], 10);
    if (fd < 0) return -1;
    documentFds[i] = fd;
    documentHandles[i] = handle;
  }
  const int handle = documentHandles[i];
  // A program given the document as a file opens its own handle; without
  // /proc there is no such name, and the file's own is all there is.
  if (procFds()) toDos(("/dev/fd/" + std::to_string(handle)).c_str(), dosName);
  else dosName = dospath;
  return handle;
}

void documentsNamed(const std::string &text, ChildSetup &setup) {
  for (int i = 0; i < maxTemporaries; ++i) {
    const int h = documentHandles[i];
    if (!temporaryUsed[i] || h < 0) continue;
    const std::string digit(1, static_cast<char>('0' + h));
    for (const std::string &form : {"<&" + digit, "/dev/fd/" + digit}) {
      for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 1)) {
        const char next = at + form.size() < text.size() ? text[at + form.size()] : ' ';
        if (next < '0' || next > '9') setup.handles[h] = documentFds[i];
      }
    }
  }
}

void removeTemporaries() {
  for (int i = 0; i < maxTemporaries; ++i) {
    if (!temporaryUsed[i]) continue;
    ::unlink(temporaryNames[i]);
    temporaryUsed[i] = 0;
  }
}

[[noreturn]] void endWithTemporaries(int sig) {
  removeTemporaries();
  setSignal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

std::FILE *fopen(const char *dospath, const char *mode) {
  std::string path;
  if (toHost(dospath, path) != 0) return nullptr;
  // One of tmpnam's goes through the descriptor that made it, never by its name.
  if (mode[0] == 'r' || mode[0] == 'w') {
    const int fd = mode[0] == 'r' ? temporaryForReading(path) : temporaryForWriting(path);
    if (fd == -1) return nullptr;
    if (fd >= 0) {
      std::FILE *fp = ::fdopen(fd, mode);
      if (!fp) ::close(fd);
      return fp;
    }
  }
  // The shell's own files (scripts, captures, redirections of built-ins)
  // never reach a child; a redirection for a child dup2s the descriptor.
  std::FILE *fp = std::fopen(path.c_str(), mode);
  if (fp) ::fcntl(::fileno(fp), F_SETFD, FD_CLOEXEC);
  return fp;
}

std::FILE *createPrivate(const char *dospath) {
  std::string path;
  if (toHost(dospath, path) != 0) return nullptr;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE *fp = ::fdopen(fd, "w");
  if (!fp) ::close(fd);
  return fp;
}

int access(const char *dospath, int mode) {
  std::string path;
  if (toHost(dospath, path) != 0) return -1;
  return ::access(path.c_str(), mode);
}

int remove(const char *dospath) {
  std::string path;
  if (toHost(dospath, path) != 0) return -1;
  forgetTemporary(path);
  return std::remove(path.c_str());
}

int rename(const char *from, const char *to) {
  std::string hostFrom, hostTo;
  if (toHost(from, hostFrom) != 0 || toHost(to, hostTo) != 0) return -1;
  return std::rename(hostFrom.c_str(), hostTo.c_str());
}

int stat(const char *dospath, FileStatus &st) {
  std::string path;
  if (toHost(dospath, path) != 0) return -1;
  struct ::stat sb;
  if (::stat(path.c_str(), &sb) != 0) return -1;
  st.isDir = S_ISDIR(sb.st_mode);
  st.ownerWritable = (sb.st_mode & S_IWUSR) != 0;
  st.ownerExecutable = S_ISREG(sb.st_mode) && (sb.st_mode & S_IXUSR) != 0;
  st.size = static_cast<std::uint64_t>(sb.st_size);
  st.mtime = sb.st_mtime;
  st.trusted = (sb.st_uid == ::geteuid() || sb.st_uid == 0) && (sb.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  return 0;
}

int linkStatus(const char *dospath, std::string &target, std::time_t &mtime) {
  std::string path;
  if (toHost(dospath, path) != 0) return -1;
  // A trailing separator asks for what the link leads to.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct ::stat sb;
  if (::lstat(path.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) return -1;
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  if (n < 0) return -1;
  target.assign(buf, static_cast<std::size_t>(n));
  mtime = sb.st_mtime;
  return 0;
}

int tmpnam(std::string &dospath) {
  const char *dir = std::getenv("TEMP");
  if (dir == nullptr || *dir == '\0') dir = std::getenv("TMP");
  if (dir == nullptr || *dir == '\0') dir = ".";
  std::string path;
  if (toHost(dir, path) != 0) return -1;
  static const char stem[] = "tovXXXXXX";
  if (path.back() != '/') path += '/';
  path += stem;
  // mkstemp creates the file with O_EXCL, so the name is ours alone.
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::fchmod(fd, 0600);
  rememberTemporary(path, fd);
  // The name of the file made, wherever TEMP points ("D:" is D's current directory).
  toDos(path.c_str(), dospath);
  return 0;
}

int dupSaved(int fd) {
  // Above the low numbers, so that a saved handle never sits where a
  // redirection is about to go; under a descriptor limit of 10 or less,
  // above the standard handles at least.
  const int saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  return saved >= 0 || errno != EINVAL ? saved : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

int umask(int mask) {
  if (mask >= 0) {
    ::umask(static_cast<mode_t>(mask & 0777));
    return mask & 0777;
  }
  const mode_t old = ::umask(022);
  ::umask(old);
  return static_cast<int>(old & 0777);
}

}  // namespace host
