// Drives and DOS paths over one POSIX tree.
//
// Each drive keeps its current directory as the components below its root,
// resolved by name: ".." never climbs above a drive's root, as on the shell's
// own system, and a drive's directories keep the names they were reached by.
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"

namespace host {

namespace {

struct Drive {
  bool mapped = false;
  std::string root;  // host directory; no trailing '/' except for "/" itself
  std::string rel;   // current directory below root: "" or "a/b"
};

Drive drives[26];
int current = -1;  // index into drives; -1 until the table is read

std::string join(const std::string &root, const std::string &rel) {
  if (rel.empty()) return root;
  return root == "/" ? "/" + rel : root + "/" + rel;
}

bool isSep(const char *s, int n) { return n == 1 && (*s == '\\' || *s == '/'); }

// Applies the components of p (a DOS path without drive prefix) to parts.
void applyComponents(const char *p, std::vector<std::string> &parts) {
  std::string comp;
  auto flush = [&] {
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    comp.clear();
  };
  while (*p) {
    const int n = charBytes(p);
    if (isSep(p, n)) flush();
    else comp.append(p, n);
    p += n;
  }
  flush();
}

void splitRel(const std::string &rel, std::vector<std::string> &parts) {
  std::size_t start = 0;
  while (start < rel.size()) {
    std::size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    parts.push_back(rel.substr(start, end - start));
    start = end + 1;
  }
}

std::string joinParts(const std::vector<std::string> &parts, char sep) {
  std::string out;
  for (const std::string &part : parts) {
    if (!out.empty()) out += sep;
    out += part;
  }
  return out;
}

// Host directory spelled without ".", ".." and repeated slashes.
std::string normalizeHost(const std::string &path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string comp = path.substr(start, end - start);
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    start = end + 1;
  }
  return "/" + joinParts(parts, '/');
}

// Whether root is path or one of its ancestors.
bool rootHolds(const std::string &root, const std::string &path) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

std::string hostCwd() {
  std::vector<char> buf(PATH_MAX);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

void addDrive(int index, const std::string &dir) {
  char *real = ::realpath(dir.c_str(), nullptr);
  drives[index].mapped = true;
  drives[index].root = real ? std::string(real) : normalizeHost(dir);
  drives[index].rel.clear();
  std::free(real);
}

void loadDrives() {
  for (Drive &d : drives) d = Drive();
  current = -1;

  const char *table = std::getenv("TOVDOS_DRIVES");
  std::string list = table ? table : "";
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const unsigned char letter = item[0];
    if (item.size() < 3 || !std::isalpha(letter) || item[1] != '=' || item[2] != '/') {
      std::fprintf(stderr, "TOVDOS_DRIVES: \"%s\" is not LETTER=/DIRECTORY; ignored.\n",
                   item.c_str());
      continue;
    }
    addDrive(std::toupper(letter) - 'A', item.substr(2));
  }
  bool any = false;
  for (const Drive &d : drives) any = any || d.mapped;
  if (!any) addDrive('C' - 'A', "/");

  // The current drive is the one whose root holds the working directory most
  // closely; ties go to the lower letter.
  const std::string wd = hostCwd();
  std::size_t best = 0;
  for (int i = 0; i < 26; ++i) {
    const Drive &d = drives[i];
    if (!d.mapped || wd.empty() || !rootHolds(d.root, wd)) continue;
    if (current < 0 || d.root.size() > best) {
      current = i;
      best = d.root.size();
    }
  }
  if (current >= 0) {
    Drive &d = drives[current];
    d.rel = wd.size() > d.root.size() ? wd.substr(d.root == "/" ? 1 : d.root.size() + 1) : "";
    return;
  }
  // The working directory lies on no drive: start at the root of the first.
  for (int i = 0; i < 26 && current < 0; ++i)
    if (drives[i].mapped) current = i;
  if (::chdir(drives[current].root.c_str()) != 0) {
    // Left where it is; the next change of directory or drive moves it.
  }
}

void ensureDrives() {
  if (current < 0) loadDrives();
}

int driveIndex(int letter) {
  if (letter < 0 || letter > UCHAR_MAX || !std::isalpha(letter)) return -1;
  const int i = std::toupper(letter) - 'A';
  return (i >= 0 && i < 26 && drives[i].mapped) ? i : -1;
}

// Drive and directory components named by a DOS path.
int resolve(const char *p, int &drive, std::string &rel) {
  ensureDrives();
  if (p == nullptr || *p == '\0') {
    errno = ENOENT;
    return -1;
  }
  drive = current;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    drive = driveIndex(static_cast<unsigned char>(p[0]));
    if (drive < 0) {
      errno = ENOENT;
      return -1;
    }
    p += 2;
  }
  std::vector<std::string> parts;
  if (*p != '\\' && *p != '/') splitRel(drives[drive].rel, parts);
  applyComponents(p, parts);
  rel = joinParts(parts, '/');
  return 0;
}

std::string dosForm(int drive, const std::string &rel) {
  std::string out;
  out += static_cast<char>('A' + drive);
  out += ":\\";
  for (const char c : rel) out += c == '/' ? '\\' : c;
  return out;
}

}  // namespace

int charBytes(const char *s) {
  const int n = ZuEncoding::charLen(s);
  // A '/' can never belong to a host name, so it is no trail byte.
  return n == 2 && s[1] == '/' && !ZuEncoding::utf8() ? 1 : n;
}

void splitPath(const char *dospath, std::string &dir, std::string &last) {
  const char *p = dospath;
  std::size_t cut = 0;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') cut = 2;
  for (std::size_t i = cut; p[i] != '\0';) {
    const int n = charBytes(p + i);
    i += n;
    if (isSep(p + i - n, n)) cut = i;
  }
  dir.assign(p, cut);
  last.assign(p + cut);
}

namespace {

int mappedDrives() {
  int n = 0;
  for (const Drive &d : drives) n += d.mapped;
  return n;
}

// With several drives, "/usr/bin" would mean the root of whichever drive is
// current; an absolute host path is written with its drive letter instead.
std::string qualified(const std::string &hostpath, bool several) {
  if (!several || hostpath.empty() || hostpath[0] != '/') return hostpath;
  std::string dos;
  toDos(hostpath.c_str(), dos);
  return dos.size() > 1 && dos[1] == ':' ? dos : hostpath;
}

}  // namespace

void init() {
  initSignals();
  loadDrives();
  const bool several = mappedDrives() > 1;
  if (const char *path = std::getenv("PATH")) {
    std::string shellForm;
    const std::string text = path;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = text.find(':', start);
      shellForm += qualified(text.substr(start, end - start), several);
      if (end == std::string::npos) break;
      shellForm += ';';
      start = end + 1;
    }
    ::setenv("PATH", shellForm.c_str(), 1);
  }
  const char *temp = std::getenv("TEMP");
  const char *tmp = std::getenv("TMP");
  if ((temp == nullptr || *temp == '\0') && (tmp == nullptr || *tmp == '\0')) {
    const char *tmpdir = std::getenv("TMPDIR");
    ::setenv("TMP", tmpdir && *tmpdir ? tmpdir : "/tmp", 1);
  }
  for (const char *name : hostPathVariables) {
    if (const char *value = std::getenv(name))
      ::setenv(name, qualified(value, several).c_str(), 1);
  }
}

bool isNulDevice(const char *p) {
  return p != nullptr && (strcasecmp(p, "nul") == 0 || strcasecmp(p, "nul:") == 0);
}

int toHost(const char *dospath, std::string &hostpath) {
  if (dospath != nullptr && isNulDevice(dospath)) {
    hostpath = "/dev/null";
    return 0;
  }
  int drive;
  std::string rel;
  if (resolve(dospath, drive, rel) != 0) return -1;
  hostpath = join(drives[drive].root, rel);
  return 0;
}

void toDos(const char *hostpath, std::string &dospath) {
  ensureDrives();
  std::string path = hostpath ? hostpath : "";
  if (path.empty() || path[0] != '/') path = join(drives[current].root, drives[current].rel) + "/" + path;
  path = normalizeHost(path);

  int best = -1;
  for (int i = 0; i < 26; ++i) {
    const Drive &d = drives[i];
    if (!d.mapped || !rootHolds(d.root, path)) continue;
    if (best < 0 || d.root.size() > drives[best].root.size() ||
        (d.root.size() == drives[best].root.size() && i == current))
      best = i;
  }
  if (best < 0) {
    dospath.clear();
    for (const char c : path) dospath += c == '/' ? '\\' : c;
    return;
  }
  const std::string &root = drives[best].root;
  const std::string rel = path.size() > root.size() ? path.substr(root == "/" ? 1 : root.size() + 1) : "";
  dospath = dosForm(best, rel);
}

int chdir(const char *dospath) {
  if (dospath != nullptr && isNulDevice(dospath)) {
    errno = ENOTDIR;
    return -1;
  }
  int drive;
  std::string rel;
  if (resolve(dospath, drive, rel) != 0) return -1;
  if (::chdir(join(drives[drive].root, rel).c_str()) != 0) return -1;
  drives[drive].rel = rel;
  current = drive;
  return 0;
}

int getcwd(std::string &dosdir) {
  ensureDrives();
  dosdir = dosForm(current, drives[current].rel);
  return 0;
}

int chdrive(int letter) {
  ensureDrives();
  const int i = driveIndex(letter);
  if (i < 0) {
    errno = ENOENT;
    return -1;
  }
  Drive &d = drives[i];
  if (::chdir(join(d.root, d.rel).c_str()) != 0) {
    // Its directory has gone: fall back to the drive's root.
    if (d.rel.empty() || ::chdir(d.root.c_str()) != 0) return -1;
    d.rel.clear();
  }
  current = i;
  return 0;
}

int getdrive() {
  ensureDrives();
  return 'A' + current;
}

int fullpath(const char *dospath, std::string &dosfull) {
  int drive;
  std::string rel;
  if (resolve(dospath, drive, rel) != 0) return -1;
  dosfull = dosForm(drive, rel);
  return 0;
}

bool driveMapped(int letter) {
  ensureDrives();
  return driveIndex(letter) >= 0;
}

std::string driveRoot(int letter) {
  ensureDrives();
  const int i = driveIndex(letter);
  return i < 0 ? std::string() : drives[i].root;
}

std::string hostPathList(const char *list) {
  std::string out;
  const std::string text = list ? list : "";
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string element = text.substr(start, end - start);
    start = end + 1;
    std::string hostElement;
    if (!element.empty() && toHost(element.c_str(), hostElement) != 0) continue;
    if (!first) out += ':';
    out += hostElement;
    first = false;
  }
  return out;
}

}  // namespace host
