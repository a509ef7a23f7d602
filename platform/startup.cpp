// Start-up scripts opened once and judged on what was opened, the program's
// own directory, and directories made for the shell's state.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/host.h"

namespace host {

bool readAll(int fd, std::string &out);   // sharedfile.cpp

namespace {

bool usersOrRoots(const struct ::stat &st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

}  // namespace

int openStartup(const char *dospath, StartupFile &f) {
  f = StartupFile();
  if (toHost(dospath, f.hostPath) != 0) return STARTUP_MISSING;
  const char *path = f.hostPath.c_str();
  // The name itself first: a link is judged as a link, then what it leads to.
  struct ::stat link {};
  if (::lstat(path, &link) != 0) return STARTUP_MISSING;
  const bool isLink = S_ISLNK(link.st_mode);
  if (isLink && !usersOrRoots(link)) return STARTUP_REFUSED;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (isLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return errno == ELOOP ? STARTUP_REFUSED : STARTUP_MISSING;   // it became a link meanwhile
  struct ::stat st {}, again {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return STARTUP_MISSING;
  }
  // What is open is what runs: the user's or root's, and nobody else may change it.
  ok = ok && usersOrRoots(st) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  // A link swapped for another between the look at it and the open.
  if (ok && isLink)
    ok = ::lstat(path, &again) == 0 && again.st_ino == link.st_ino && again.st_dev == link.st_dev;
  if (!ok) {
    ::close(fd);
    return STARTUP_REFUSED;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  readAll(fd, f.content);   // read by position: fp still starts at the beginning
  if (!(f.fp = ::fdopen(fd, "r"))) {
    ::close(fd);
    return STARTUP_MISSING;
  }
  return 0;
}

int programDirectory(std::string &dosdir) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return -1;
  std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return -1;
  path.erase(slash == 0 ? 1 : slash);
  toDos(path.c_str(), dosdir);
  return 0;
}

// The host path and the directories above it that are missing, mode 0700.
bool makeHostDirectories(const std::string &path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    if (::mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

int makeDirectories(const char *dospath) {
  std::string path;
  if (toHost(dospath, path) != 0) return -1;
  return makeHostDirectories(path) ? 0 : -1;
}

}  // namespace host
