/*
 * Turns a wildcard pattern into file entries and looks a name up along PATH, both through ZuDir
 * searches. The pattern's part up to its last separator goes back in front of each bare name
 * found, and the caller's vector takes over the entries appended.
 */
#include "fs/wildcard.h"

#include "fs/zudir.h"

int fnexplode_(const char *pattern, ZuVector &out) {
  if (!pattern) return 0;
  bool wild = false;
  int sep = -1;
  int n = 0;
  for (; pattern[n]; ++n) {
    const char c = pattern[n];
    // A Shift-JIS second byte can equal a backslash, so the scan steps over whole characters.
    if (const int len = ZuEncoding::charLen(pattern + n); len > 1) {
      n += len - 1;
      continue;
    }
    if (c == '*' || c == '?') wild = true;
    else if (c == '/' || c == '\\' || c == ':') sep = n;
  }
  if (!wild) return 0;
  if (sep == n - 1) {
    // "*/" lists what "*" lists, without the separator.
    const ZuString shorter(pattern, n - 1);
    return fnexplode_(shorter.chars(), out);
  }
  const ZuString prefix(pattern, sep + 1);
  const bool dotted = pattern[sep + 1] == '.';
  for (ZuDir d(pattern, 0x37); *d; ++d) {
    const char *name = d.name();
    // Dot names need a pattern whose last component starts with a dot; "." is dropped even then.
    if (name[0] == '.' && (!dotted || name[1] == '\0')) continue;
    ZuString full(prefix);
    full += d.nameString();
    auto *f = new ZuFileStat(full, d.attr(), d.size(), d.stamp());
    f->setHostFlags(d.isLink(), d.ownerExecutable());
    if (d.isLink()) f->setLink(d.linkTarget(), d.isDangling());
    if (out.append(f) != 0) {
      delete f;
      return -1;
    }
  }
  return 0;
}

int fnexplode(const char *pattern, ZuVector &out) {
  const int r = fnexplode_(pattern, out);
  out.sort();
  out.uniq();
  return r;
}

int which(const char *name, ZuString &path) {
  if (!name) return -1;
  ZuString list(".");
  if (const char *p = getEnv("PATH")) {
    list += ';';
    list += p;
  }
  ZuString elem, rest;
  while (!list.empty()) {
    list.splitTo(elem, rest, ";");
    list = rest;
    elem.dequote();   // a quoted element ("C:\Program Files") names the directory inside
    // An empty element would give "\name", a lookup in the root directory.
    if (elem.empty()) continue;
    ZuString candidate(elem);
    candidate += '\\';
    candidate += name;
    if (ZuDir::access(candidate.chars()) == 0) {
      path = candidate;
      return 0;
    }
  }
  return -1;
}
