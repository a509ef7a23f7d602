// The directory search: the matching names are read at the start, then one
// stat per entry, so that large directories list in linear time. A large
// directory is stat'ed by a few threads at once: the stat calls are nearly all
// the cost of listing it. A directory's stamp tells whether it changed.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/host.h"

namespace host {

namespace {

// A matching name: where it starts in the handle's names, its kind as the
// directory gives it, and once described whether it is still there and its
// attributes are in the mask (its record is then in the handle's records).
struct Entry {
  std::size_t nameAt;
  unsigned char type;
  bool described;
  bool ok;
};

}  // namespace

struct FindHandle {
  FindHandle(DIR *d, const std::string &p, unsigned m) : dir(d), pattern(p), mask(m) {}
  DIR *dir = nullptr;     // null once the entries are used up (or for one name)
  std::string pattern;    // last component of the search pattern
  unsigned mask = 0;
  // The matching names, read at the start, one after another with their
  // terminators; small entries keep a large directory's search compact.
  std::string names;
  std::vector<Entry> entries;
  std::vector<FindRecord> records;   // one per entry when described at once
  std::size_t next = 0;

  const char *nameOf(const Entry &e) const { return names.c_str() + e.nameAt; }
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
bool globMatch(const char *pat, const char *name) {
  const char *starPat = nullptr, *starName = nullptr;
  while (*name) {
    const int np = charBytes(pat), nn = charBytes(name);
    if (np == 1 && *pat == '*') {
      starPat = ++pat;
      starName = name;
    } else if (np > 0 && ((np == 1 && *pat == '?') || sameChar(pat, np, name, nn))) {
      pat += np;
      name += nn;
    } else if (starPat) {
      pat = starPat;
      starName += charBytes(starName);
      name = starName;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  return *pat == '\0';
}

// The last component of a search pattern, made ready for many names. A
// trailing ".*" also matches a name without any extension, so "*.*" matches
// every name and "readme.*" matches "readme".
class NamePattern {
 public:
  explicit NamePattern(const std::string &pattern) : full(pattern) {
    const std::size_t n = full.size();
    all = full == "*" || full == "*.*";
    hasBare = n >= 2 && full.compare(n - 2, 2, ".*") == 0;
    if (hasBare) bare = full.substr(0, n - 2);
    // The ASCII text before the first wildcard, which every match starts with.
    while (head < n && static_cast<unsigned char>(full[head]) < 0x80 && full[head] != '*' &&
           full[head] != '?')
      ++head;
    if (hasBare) head = std::min(head, n - 2);
    headOnly = !hasBare && head + 1 == n && full[head] == '*';
  }

  bool matches(const char *name) const {
    if (all) return true;
    // Most names of a large directory fail on their first bytes.
    for (std::size_t i = 0; i < head; ++i)
      if (foldAscii(static_cast<unsigned char>(name[i])) != foldAscii(static_cast<unsigned char>(full[i])))
        return false;
    if (headOnly) return true;
    return globMatch(full.c_str(), name) || (hasBare && globMatch(bare.c_str(), name));
  }

 private:
  std::string full, bare;   // bare: without the trailing ".*"
  bool all = false, hasBare = false;
  std::size_t head = 0;     // bytes of ASCII text before the first wildcard
  bool headOnly = false;    // the pattern is that text and "*"
};

void stampWords(std::time_t t, FindRecord &rec) {
  // Files of one directory mostly share their minute; the offset from UTC
  // only changes at a whole minute, so the conversion of one minute serves all.
  thread_local std::time_t cachedMinute = -1;
  thread_local std::tm cached{};
  const std::time_t whole = t >= 0 ? t / 60 : -1;
  if (whole < 0 || whole != cachedMinute) {
    localtime_r(&t, &cached);
    cachedMinute = whole;
  }
  std::tm tm = cached;
  tm.tm_sec = t >= 0 ? static_cast<int>(t % 60) : tm.tm_sec;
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
  rec.dangling = link && S_ISLNK(st.st_mode);
  rec.linkTarget.clear();
  if (link) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(dirfd, name, buf, sizeof buf);
    if (n > 0) rec.linkTarget.assign(buf, static_cast<std::size_t>(n));
  }
  rec.ownerExecutable = isReg && (st.st_mode & S_IXUSR) != 0;
  stampWords(st.st_mtime, rec);
  return true;
}

// The record that the directory entry alone gives; false when its kind is
// not known without a stat, or its attributes are not in the mask.
bool nameOnly(const char *name, unsigned char type, unsigned mask, FindRecord &rec) {
  if (type == DT_UNKNOWN) return false;
  unsigned attr = 0;
  if (type == DT_DIR) attr = ATTR_DIRECTORY;
  else if (type == DT_REG) attr = ATTR_ARCHIVE;
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) attr |= ATTR_HIDDEN;
  rec = FindRecord();
  if ((attr & (ATTR_HIDDEN | ATTR_DIRECTORY)) & ~mask) return true;   // skipped: ok stays false
  rec.name = name;
  rec.attr = attr;
  rec.isLink = type == DT_LNK;
  return true;
}

void closeDir(FindHandle *h) {
  if (h->dir) ::closedir(h->dir);
  h->dir = nullptr;
}

// ---- describing a large directory at once ----------------------------------------

constexpr std::size_t describeAheadFrom = 2048;   // entries; below this one at a time
constexpr int maxWorkers = 4;

struct Slice {
  const FindHandle *h;
  std::size_t first, last;
  FindRecord *records;
  Entry *entries;
};

void *describeSlice(void *arg) {
  const Slice &s = *static_cast<Slice *>(arg);
  const int dirfd = ::dirfd(s.h->dir);
  for (std::size_t i = s.first; i != s.last; ++i) {
    Entry &e = s.entries[i];
    const char *name = s.h->nameOf(e);
    e.ok = describe(dirfd, name, e.type, name, s.h->mask, s.records[i]);
    e.described = true;
  }
  return nullptr;
}

// Describes the entries with up to maxWorkers threads. The workers block
// every signal, so that signals still reach the shell's own thread; a worker
// that cannot be started leaves its slice to this thread.
void describeAll(FindHandle *h) {
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  const int workers = static_cast<int>(std::clamp<long>(cpus, 1, maxWorkers));
  const std::size_t count = h->entries.size();
  h->records.resize(count);
  std::vector<Slice> slices(workers);
  const std::size_t per = (count + workers - 1) / workers;
  for (int i = 0; i < workers; ++i) {
    const std::size_t from = std::min(count, i * per);
    const std::size_t to = std::min(count, from + per);
    slices[i] = {h, from, to, h->records.data(), h->entries.data()};
  }
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::vector<pthread_t> threads(workers);
  std::vector<bool> started(workers, false);
  for (int i = 1; i < workers; ++i)
    started[i] = pthread_create(&threads[i], nullptr, describeSlice, &slices[i]) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  describeSlice(&slices[0]);
  for (int i = 1; i < workers; ++i) {
    if (started[i]) pthread_join(threads[i], nullptr);
    else describeSlice(&slices[i]);
  }
}

// Reads the matching names; a large directory is described at once, a small
// one entry by entry as the caller asks (a search left early stats no more).
// With the names alone, each is described as it is asked for, from the
// directory entry.
void readNames(FindHandle *h) {
  const NamePattern pattern(h->pattern);
  while (const dirent *e = ::readdir(h->dir)) {
    if (!pattern.matches(e->d_name)) continue;
    h->entries.push_back(Entry{h->names.size(), e->d_type, false, false});
    h->names.append(e->d_name, std::strlen(e->d_name) + 1);
  }
  if (!(h->mask & FIND_NAMES_ONLY) && h->entries.size() >= describeAheadFrom) describeAll(h);
}

}  // namespace

int findNext(FindHandle *handle, FindRecord &rec) {
  if (handle == nullptr) return ENOENT;
  while (handle->next < handle->entries.size()) {
    const std::size_t i = handle->next++;
    Entry &e = handle->entries[i];
    if (e.described) {
      if (!e.ok) continue;
      rec = std::move(handle->records[i]);
      return 0;
    }
    if (!handle->dir) continue;
    const char *name = handle->nameOf(e);
    if ((handle->mask & FIND_NAMES_ONLY) && e.type != DT_LNK &&
        nameOnly(name, e.type, handle->mask, rec)) {
      if (rec.name.empty()) continue;
      return 0;
    }
    if (describe(::dirfd(handle->dir), name, e.type, name, handle->mask, rec)) return 0;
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
    handle = new FindHandle(nullptr, last, attrMask);
    return 0;
  }

  std::string hostDir;
  if (toHost(dir.empty() ? "." : dir.c_str(), hostDir) != 0) return ENOENT;
  DIR *d = ::opendir(hostDir.c_str());
  if (d == nullptr) return ENOENT;
  auto *h = new FindHandle(d, last, attrMask);
  readNames(h);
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

int dirStamp(const char *pattern, DirStamp &stamp) {
  stamp = DirStamp();
  if (pattern == nullptr || *pattern == '\0') return -1;
  std::string dir, last, hostDir;
  splitPath(pattern, dir, last);
  if (toHost(dir.empty() ? "." : dir.c_str(), hostDir) != 0) return -1;
  struct ::stat st;
  if (::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  auto ns = [](const timespec &t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.modified = ns(st.st_mtim);
  stamp.changed = ns(st.st_ctim);
  // A file system that keeps parts of a second takes its times from the
  // kernel's clock, which moves at least every few milliseconds; one that
  // keeps whole seconds may keep only even ones (FAT).
  const bool fine = st.st_mtim.tv_nsec != 0 || st.st_ctim.tv_nsec != 0;
  const std::int64_t margin = fine ? 100000000 : std::int64_t{2} * 1000000000;
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t settledBefore = ns(now) - margin;
  stamp.settled = stamp.modified < settledBefore && stamp.changed < settledBefore;
  return 0;
}

}  // namespace host
