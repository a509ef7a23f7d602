/*
 * Connects the shell's path rules and directory searches to the host layer. A search pattern first
 * passes through filter, which expands its beginning and lets f2b settle the separators. A ZuDir
 * then holds one search at a time: findfirst opens it and loads the first entry, ++ loads the
 * next, and findResult stays 0 while an entry is current. ZuFileStat objects hold their own data
 * and outlive the search.
 */
#include "fs/zudir.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/host.h"

ZuHash ZuDir::specialFolder(256);

// ---- time stamps -------------------------------------------------------------

ZuTimeStamp::ZuTimeStamp(unsigned short fdate, unsigned short ftime)
    : second((ftime & 0x1F) * 2),
      minute((ftime >> 5) & 0x3F),
      hour(ftime >> 11),
      day(fdate & 0x1F),
      month((fdate >> 5) & 0x0F),
      year((fdate >> 9) + 1980) {}

// If localtime cannot convert t, the stamp stays all zero.
ZuTimeStamp ZuTimeStamp::fromTime(long long t) {
  ZuTimeStamp s;
  const std::time_t tt = static_cast<std::time_t>(t);
  const std::tm *tm = std::localtime(&tt);
  if (!tm) return s;
  s.second = tm->tm_sec;
  s.minute = tm->tm_min;
  s.hour = tm->tm_hour;
  s.day = tm->tm_mday;
  s.month = tm->tm_mon + 1;
  s.year = tm->tm_year + 1900;
  return s;
}

// The operands are reversed, so an ascending sort puts the newest first: 2023 against 2024 gives
// 1.
int ZuTimeStamp::compare(const ZuTimeStamp &o) const {
  if (year != o.year) return o.year - year;
  if (month != o.month) return o.month - month;
  if (day != o.day) return o.day - day;
  if (hour != o.hour) return o.hour - hour;
  if (minute != o.minute) return o.minute - minute;
  return o.second - second;
}

// ---- file status -------------------------------------------------------------

int ZuFileStat::compare(const ZuSortable &other) const {
  // An object that is neither a file status nor a string compares as an empty name.
  const char *o = "";
  if (const auto *f = dynamic_cast<const ZuFileStat *>(&other)) o = f->name();
  else if (const auto *s = dynamic_cast<const ZuString *>(&other)) o = s->chars();
  const int c = name_.icompare(o);
  // Names that differ only in case are different files on the host: order
  // them by bytes so that only true duplicates compare equal.
  return c != 0 ? c : std::strcmp(name_.chars(), o);
}

ZuFileStat *ZuFileStat::stat(const ZuString &path) {
  ZuString query(path);
  const char last = path.lastchar();
  // Only the query gets the dot: "src\" is looked up as "src\." while the result keeps the name
  // "src\".
  if (last == ':' || last == '\\' || last == '/') query += '.';
  host::FileStatus st;
  std::string target;
  std::time_t linkTime = 0;
  const bool link = host::linkStatus(query.chars(), target, linkTime) == 0;
  const ZuString held(target.data(), static_cast<int>(target.size()));
  if (host::stat(query.chars(), st) != 0) {
    if (!link) return nullptr;
    // A link to nothing is listed as itself.
    auto *f = new ZuFileStat(path, 0x04, 0, ZuTimeStamp::fromTime(linkTime));
    f->setHostFlags(true, false);
    f->setLink(held, true);
    return f;
  }
  unsigned attr = 0;
  if (st.isDir) attr |= 0x10;
  if (!st.ownerWritable) attr |= 0x01;
  // A directory's size is 0, as in a listing of its parent.
  auto *f = new ZuFileStat(path, attr, st.isDir ? 0 : st.size, ZuTimeStamp::fromTime(st.mtime));
  // Directories never carry the executable flag, whatever their mode says.
  f->setHostFlags(link, st.ownerExecutable && !st.isDir);
  if (link) f->setLink(held, false);
  return f;
}

// ---- the search --------------------------------------------------------------

ZuDir::ZuDir(const char *pattern, unsigned attr) { findfirst(pattern, attr); }
ZuDir::ZuDir(const ZuString &pattern, unsigned attr) { findfirst(pattern.chars(), attr); }
ZuDir::~ZuDir() { findclose(); }

int ZuDir::findfirst(const ZuString &pattern, unsigned attr) { return findfirst(pattern.chars(), attr); }

int ZuDir::findfirst(const char *pattern, unsigned attr) {
  findclose();   // a second findfirst on the same object must not leak the first handle
  ZuString path;
  filter(pattern ? pattern : "", path);
  hdir = nullptr;
  host::FindRecord rec;
  findResult = host::findFirst(path.chars(), attr, hdir, rec);
  if (findResult == 0) {
    copyRecord(rec);
    handleOpen = 1;
  } else {
    hdir = nullptr;
  }
  return findResult;
}

// Does not store its result: only operator++ updates findResult, which operator* tests. On a
// nonzero result the fields still hold the previous entry.
int ZuDir::findnext() {
  // Without an open handle, a failed findfirst repeats its error; a search closed after a success
  // reports ENOENT, so a loop ends.
  if (!handleOpen) return findResult != 0 ? findResult : ENOENT;
  host::FindRecord rec;
  const int r = host::findNext(hdir, rec);
  if (r == 0) copyRecord(rec);
  return r;
}

// May be called repeatedly, since handleOpen guards the host call; the destructor relies on this
// after an explicit close.
void ZuDir::findclose() {
  if (handleOpen) host::findClose(hdir);
  handleOpen = 0;
  hdir = nullptr;
}

ZuDir &ZuDir::operator++() {
  findResult = findnext();
  return *this;
}

void ZuDir::copyRecord(const host::FindRecord &rec) {
  name_.assign(rec.name.data(), static_cast<int>(rec.name.size()));
  attributes = rec.attr;
  size_ = rec.size;
  // The words are packed bit fields: fdate 0x5821 gives 44 + 1980 = 2024, month 1, day 1. Seconds
  // are stored halved, so they are even.
  stamp_ = ZuTimeStamp(rec.fdate, rec.ftime);
  link_ = rec.isLink;
  exec_ = rec.ownerExecutable;
  dangling_ = rec.dangling;
  // The second test clears a target left over from an earlier link; otherwise plain entries skip
  // the assignment.
  if (link_ || !target_.empty()) target_.assign(rec.linkTarget.data(), static_cast<int>(rec.linkTarget.size()));
}

// Resetting out first leaves it unsettled on failure, so unchanged() then answers false.
int ZuDir::stamp(const char *pattern, ZuDirStamp &out) {
  out = ZuDirStamp();
  filter(pattern ? pattern : "", out.pattern);
  host::DirStamp st;
  if (host::dirStamp(out.pattern.chars(), st) != 0) return -1;
  out.device = st.device;
  out.inode = st.inode;
  out.modified = st.modified;
  out.changed = st.changed;
  out.settled = st.settled;
  return 0;
}

// Uses the pattern as already expanded, so a later change of HOME or specialFolder does not
// redirect it. Device and inode reveal a different directory under the same path.
bool ZuDir::unchanged(const ZuDirStamp &s) {
  host::DirStamp now;
  if (!s.settled || host::dirStamp(s.pattern.chars(), now) != 0) return false;
  return now.device == s.device && now.inode == s.inode && now.modified == s.modified &&
         now.changed == s.changed;
}

ZuFileStat *ZuDir::stat() const {
  auto *f = new ZuFileStat(name_, attributes, size_, stamp_);
  f->setHostFlags(link_, exec_);
  if (link_) f->setLink(target_, dangling_);
  return f;
}

// ---- path rules --------------------------------------------------------------

static bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Expansion applies only at the very start of path, and the result is added to whatever out holds.
int ZuDir::filter(const char *path, ZuString &out) {
  if (!path) path = "";
  ZuString work;
  const char *p = path;
  if (p[0] == '~' && isNameChar(p[1])) {
    int n = 1;
    while (isNameChar(p[n])) ++n;
    ZuString name(p + 1, n - 1);
    name.downcase();   // folder names are kept in lower case
    // An unknown name consumes nothing, so "~name" stays in the path literally.
    if (const ZuObject *v = specialFolder.get(name)) {
      if (const auto *s = dynamic_cast<const ZuString *>(v)) {
        work += *s;
        p += n;
      }
    }
  } else if (p[0] == '~') {
    const char *home = getEnv("HOME");
    if (!home) home = getEnv("USERPROFILE");
    if (home) {
      work += home;
      ++p;
    }
  } else if (p[0] == '.' && p[1] == '.' && p[2] == '.') {
    // The first two dots give "..", and each further dot adds one level: "....\x" becomes
    // "..\..\..\x".
    work += "..";
    p += 2;
    while (*p == '.') {
      work += "\\..";
      ++p;
    }
  }
  // Joining before f2b matters: a folder "C:\" followed by "\x" would otherwise keep a double
  // separator.
  work += p;
  f2b(work.chars(), out);
  return 0;
}

// The text is collected in buf and appended at the end, so s may point into out itself.
void ZuDir::f2b(const char *s, ZuString &out) {
  if (!s) return;
  ZuString buf;
  bool prevSep = false;
  for (; *s; ++s) {
    if (const int n = ZuEncoding::charLen(s); n > 1) {
      buf.append(s, n);
      s += n - 1;
      prevSep = false;
    } else if (*s == '/' || *s == '\\') {
      if (!prevSep) buf += '\\';
      prevSep = true;
    } else {
      buf += *s;
      prevSep = false;
    }
  }
  out += buf;
}

int ZuDir::chdir(const char *path) {
  ZuString p;
  filter(path, p);
  const char d = p.at(0);
  // The drive changes before the directory, and nothing here switches it back if host::chdir
  // fails.
  if (p.length() >= 2 && p.at(1) == ':' && ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')))
    host::chdrive(d);
  const char last = p.lastchar();
  if (last == '\\' || last == '/') p += '.';
  if (p.iendsWith(".lnk")) {
    char target[260];
    // A nonzero result leaves p as it is, so the directory change is tried on the ".lnk" path
    // itself.
    if (read_shortcut(p.chars(), target, sizeof target) == 0) p = target;
  }
  return host::chdir(p.chars()) == 0 ? 0 : -1;
}

int ZuDir::getcwd(ZuString &dir) {
  std::string d;
  if (host::getcwd(d) != 0) {
    dir.erase();
    return 0;
  }
  dir.assign(d.data(), static_cast<int>(d.size()));
  return 0;
}

void ZuDir::chdrive(int letter) { host::chdrive(letter); }

int ZuDir::getcwdrive() { return host::getdrive(); }

// Runs a real search, so a wildcard pattern succeeds when at least one entry matches. The mask
// 0x37 has each attribute bit that ZuDir tests except 0x08, the label.
int ZuDir::access(const char *path) {
  const ZuDir d(path, 0x37);
  return d.findResult == 0 ? 0 : 1;
}

// Returns one shared static string, so a caller that needs the name longer must copy it. It is
// empty when the host supplies none.
const ZuString &ZuDir::tempfn() {
  static ZuString name;
  name.erase();
  std::string made;
  if (host::tmpnam(made) != 0) return name;
  name.append(made.data(), static_cast<int>(made.size()));
  return name;
}

void ZuDir::set_default_special_folder() {}

// Reports failure for every path and empties target when it has room, so chdir keeps the path it
// was given.
int ZuDir::read_shortcut(const char *, char *target, int size) {
  if (target && size > 0) target[0] = '\0';
  return -1;
}
