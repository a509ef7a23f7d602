// The directory search: one readdir stream per open search and one stat per
// entry that matches, so that large directories list in linear time.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/host.h"

namespace host {

struct FindHandle {
  DIR *dir = nullptr;     // null once the entries are used up (or for one name)
  std::string pattern;    // last component of the search pattern
  unsigned mask = 0;
};

namespace {

bool hasWildcards(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

int foldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

bool sameChar(const char *a, int na, const char *b, int nb) {
  if (na != nb) return false;
  if (na == 1) return foldAscii(*a) == foldAscii(*b);
  return std::memcmp(a, b, na) == 0;
}

// Glob match by characters; a '*' retries from the last star only, so the
// work stays proportional to the product of the lengths at worst.
bool globMatch(const char *pat, const char *name, bool utf8) {
  const char *starPat = nullptr, *starName = nullptr;
  while (*name) {
    const int np = charBytes(pat, utf8), nn = charBytes(name, utf8);
    if (np == 1 && *pat == '*') {
      starPat = ++pat;
      starName = name;
    } else if (np > 0 && ((np == 1 && *pat == '?') || sameChar(pat, np, name, nn))) {
      pat += np;
      name += nn;
    } else if (starPat) {
      pat = starPat;
      starName += charBytes(starName, utf8);
      name = starName;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  return *pat == '\0';
}

// A trailing ".*" also matches a name without any extension, so "*.*"
// matches every name and "readme.*" matches "readme".
bool nameMatches(const std::string &pattern, const char *name) {
  // "*" and "*.*" (a listing) match every name: no need to walk it.
  if (pattern == "*" || pattern == "*.*") return true;
  const bool utf8 = textIsUtf8(pattern.c_str()) && textIsUtf8(name);
  if (globMatch(pattern.c_str(), name, utf8)) return true;
  const std::size_t n = pattern.size();
  return n >= 2 && pattern.compare(n - 2, 2, ".*") == 0 &&
         globMatch(pattern.substr(0, n - 2).c_str(), name, utf8);
}

void stampWords(std::time_t t, FindRecord &rec) {
  std::tm tm{};
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900, month = tm.tm_mon + 1, day = tm.tm_mday;
  int hour = tm.tm_hour, minute = tm.tm_min, second = tm.tm_sec;
  if (year < 1980) {
    year = 1980; month = 1; day = 1; hour = 0; minute = 0; second = 0;
  } else if (year > 2107) {
    year = 2107; month = 12; day = 31; hour = 23; minute = 59; second = 58;
  }
  rec.fdate = static_cast<unsigned short>(day | month << 5 | (year - 1980) << 9);
  rec.ftime = static_cast<unsigned short>(second / 2 | minute << 5 | hour << 11);
}

// Fills rec for the entry `name` of directory dirfd (or a whole path with
// AT_FDCWD). False when it has vanished or its attributes are not in mask.
bool describe(int dirfd, const char *name, unsigned char type, const char *shownName,
              unsigned mask, FindRecord &rec) {
  struct ::stat st;
  bool link = type == DT_LNK;
  bool found = ::fstatat(dirfd, name, &st, 0) == 0;
  if (!found || type == DT_UNKNOWN) {
    struct ::stat lst;
    if (::fstatat(dirfd, name, &lst, AT_SYMLINK_NOFOLLOW) == 0) {
      link = S_ISLNK(lst.st_mode);
      if (!found) st = lst;  // a dangling link: reported as itself
      found = true;
    }
  }
  if (!found) return false;

  const bool isReg = S_ISREG(st.st_mode), isDir = S_ISDIR(st.st_mode);
  unsigned attr = 0;
  if (isDir) attr |= ATTR_DIRECTORY;
  if (isReg) attr |= ATTR_ARCHIVE;
  if (!isReg && !isDir) attr |= ATTR_SYSTEM;
  if ((st.st_mode & S_IWUSR) == 0) attr |= ATTR_READONLY;
  if (shownName[0] == '.' && std::strcmp(shownName, ".") != 0 && std::strcmp(shownName, "..") != 0)
    attr |= ATTR_HIDDEN;
  if ((attr & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY)) & ~mask) return false;

  rec.name = shownName;
  rec.attr = attr;
  rec.size = isReg ? static_cast<std::uint64_t>(st.st_size) : 0;
  rec.isLink = link;
  rec.ownerExecutable = isReg && (st.st_mode & S_IXUSR) != 0;
  stampWords(st.st_mtime, rec);
  return true;
}

void closeDir(FindHandle *h) {
  if (h->dir) ::closedir(h->dir);
  h->dir = nullptr;
}

}  // namespace

int findNext(FindHandle *handle, FindRecord &rec) {
  if (handle == nullptr || handle->dir == nullptr) return ENOENT;
  while (const dirent *e = ::readdir(handle->dir)) {
    if (!nameMatches(handle->pattern, e->d_name)) continue;
    FindRecord found;
    if (!describe(::dirfd(handle->dir), e->d_name, e->d_type, e->d_name, handle->mask, found))
      continue;
    rec = std::move(found);
    return 0;
  }
  closeDir(handle);
  return ENOENT;
}

int findFirst(const char *pattern, unsigned attrMask, FindHandle *&handle, FindRecord &rec) {
  handle = nullptr;
  if (pattern == nullptr || *pattern == '\0') return ENOENT;
  std::string dir, last;
  splitPath(pattern, dir, last);
  if (!hasWildcards(last)) {
    // One name: that entry alone, as written (opening it must find it too).
    std::string hostPath;
    if (toHost(pattern, hostPath) != 0) return ENOENT;
    const std::string shown = last.empty() ? "." : last;
    if (!describe(AT_FDCWD, hostPath.c_str(), DT_UNKNOWN, shown.c_str(), attrMask, rec))
      return ENOENT;
    handle = new FindHandle{nullptr, last, attrMask};
    return 0;
  }

  std::string hostDir;
  if (toHost(dir.empty() ? "." : dir.c_str(), hostDir) != 0) return ENOENT;
  DIR *d = ::opendir(hostDir.c_str());
  if (d == nullptr) return ENOENT;
  auto *h = new FindHandle{d, last, attrMask};
  const int r = findNext(h, rec);
  if (r != 0) {
    findClose(h);
    return r;
  }
  handle = h;
  return 0;
}

void findClose(FindHandle *handle) {
  if (handle == nullptr) return;
  closeDir(handle);
  delete handle;
}

}  // namespace host
