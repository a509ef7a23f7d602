// Files named by DOS paths, temporary files and saved descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host.h"

namespace host {

namespace {

// Temporary files made and not removed yet, by host path, so that a signal
// that ends the shell can remove them: fixed slots that a handler can walk
// without allocating. A slot's name is written before it is marked used.
constexpr int maxTemporaries = 64;
char temporaryNames[maxTemporaries][PATH_MAX];
volatile sig_atomic_t temporaryUsed[maxTemporaries];
// The descriptor that made each one: it is written through that, never
// opened again by a name that someone may have pointed elsewhere meanwhile.
int temporaryFds[maxTemporaries];

void rememberTemporary(const std::string &path, int fd) {
  static bool guarded = false;
  if (!guarded) {
    guarded = true;
    // Signals at their default action would end the shell with the files left.
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::signal(sig, endWithTemporaries);
    }
  }
  if (path.size() < PATH_MAX) {
    for (int i = 0; i < maxTemporaries; ++i) {
      if (temporaryUsed[i]) continue;
      std::memcpy(temporaryNames[i], path.c_str(), path.size() + 1);
      temporaryFds[i] = fd;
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
  }
}

}  // namespace

int temporaryForWriting(const std::string &hostpath) {
  for (int i = 0; i < maxTemporaries; ++i) {
    // Handed over, not copied: a descriptor limit of ten still leaves room.
    if (!temporaryUsed[i] || hostpath != temporaryNames[i] || temporaryFds[i] < 0) continue;
    const int fd = temporaryFds[i];
    temporaryFds[i] = -1;
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  return -1;
}

namespace {

}  // namespace

void removeTemporaries() {
  for (int i = 0; i < maxTemporaries; ++i) {
    if (!temporaryUsed[i]) continue;
    ::unlink(temporaryNames[i]);
    temporaryUsed[i] = 0;
  }
}

[[noreturn]] void endWithTemporaries(int sig) {
  removeTemporaries();
  ::signal(sig, SIG_DFL);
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
  if (mode[0] == 'w') {
    const int fd = temporaryForWriting(path);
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
