// ls (and list): directory listings in columns, one per line or in a long
// format, sorted by name, time or size. On a terminal: columns, colours, and
// names with their control characters shown as "?"; into a file or pipe one
// bare name per line, as scripts expect.
#include "commands/lsf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "commands/commands.h"
#include "foundation/encoding.h"
#include "fs/wildcard.h"
#include "io/screen.h"
#include "platform/host.h"
#include "shell/dosshell.h"
#include "shell/shell.h"

namespace {

// Output is gathered into pieces of about this size before it is written.
constexpr int chunk = 1 << 16;

void flushIfFull(ZuString &buf, Writer &out) {
  if (buf.length() >= chunk) {
    out << buf;
    buf.chop(0);
  }
}

bool endsWithIgnoringCase(const char *name, int len, const char *ext, int n) {
  if (n > len) return false;
  const char *p = name + len - n;
  for (int i = 0; i < n; ++i) {
    char a = p[i], b = ext[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

const ZuFileStat &entryAt(const ZuVector &v, int i) { return *static_cast<const ZuFileStat *>(v.const_at(i)); }

// PATHEXT is looked up by the caller, once a listing.
bool isExecutableName(const ZuString &name, const char *pathext) {
  const char *s = name.chars();
  const int len = name.length();
  if (pathext) {
    for (const char *p = pathext; *p;) {
      const char *end = std::strchr(p, ';');
      const int n = end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p));
      if (n == 0) break;
      if (endsWithIgnoringCase(s, len, p, n)) return true;
      if (!end) break;
      p = end + 1;
    }
  } else {
    for (const char *ext : {".EXE", ".COM", ".BAT"})
      if (endsWithIgnoringCase(s, len, ext, 4)) return true;
  }
  // The text after the last "/", "\\" or "." when that is a dot, by characters.
  const char *ext = nullptr;
  for (const char *p = s; *p;) {
    if (*p == '.') ext = p + 1;
    else if (*p == '/' || *p == '\\') ext = nullptr;
    p += ZuEncoding::charLen(p);
  }
  return ext && DosShell::executableSuffix.get(ext) != nullptr;
}

bool isExecutableEntry(const ZuFileStat &e, const char *pathext) {
  return (!e.isDir() && e.ownerExecutable()) || isExecutableName(e.nameString(), pathext);
}

// The executable test is the costly part of an entry's looks, so each
// listing makes it once per entry.
std::vector<unsigned char> executables(const ZuVector &entries) {
  std::vector<unsigned char> exec(static_cast<std::size_t>(entries.size()));
  const char *pathext = getEnv("PATHEXT");   // looked up once, not once per entry
  for (int i = 0; i < entries.size(); ++i) exec[i] = isExecutableEntry(entryAt(entries, i), pathext);
  return exec;
}

const char *markOf(const ZuFileStat &e, bool exec) {
  if (e.isDir()) return "/";
  return exec ? "*" : "";
}

// On a terminal a name never reaches it raw: a control character or a byte
// that is no character becomes "?", so that no name can move the cursor,
// clear the screen or retitle the window.
void appendShown(ZuString &buf, const ZuString &name, bool tty) {
  const char *s = name.chars();
  const int n = name.length();
  if (!tty) {
    buf += name;
    return;
  }
  int plain = 0;
  while (plain < n && static_cast<unsigned char>(s[plain]) >= 0x20 && static_cast<unsigned char>(s[plain]) < 0x7F)
    ++plain;
  if (plain == n) {
    buf += name;
    return;
  }
  buf.append(s, plain);
  for (int i = plain; i < n;) {
    const int len = ZuEncoding::charLen(s + i, n - i);
    // A lone byte 0x80-0x9F (a Shift-JIS lead byte with no partner) is a C1
    // control to an 8-bit terminal: 0x9B starts a sequence.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (ZuEncoding::width(s + i, len) < 0 || (len == 1 && c >= 0x80 && c <= 0x9F)) buf += '?';
    else buf.append(s + i, len);
    i += len;
  }
}

// The digits of n at the end of buf; their number.
int decimal(unsigned long long n, char (&buf)[24]) {
  int i = sizeof buf;
  do {
    buf[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  return static_cast<int>(sizeof buf) - i;
}

void appendPadded(ZuString &s, int value, int digits) {
  char buf[12];
  int i = sizeof buf;
  unsigned v = value < 0 ? 0 : static_cast<unsigned>(value);
  do {
    buf[--i] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0 && i > 0);
  for (int n = static_cast<int>(sizeof buf) - i; n < digits; ++n) s += '0';
  s.append(buf + i, static_cast<int>(sizeof buf) - i);
}

void longLine(const ZuFileStat &e, bool exec, bool tty, int sizeWidth, ZuString &buf) {
  buf += e.isLink() ? 'l' : e.isDir() ? 'd' : '-';
  buf += 'r';
  buf += e.isReadOnly() ? '-' : 'w';
  buf += e.isDir() || exec ? 'x' : '-';
  buf += ' ';
  char digits[24];
  const int n = decimal(e.size(), digits);
  for (int pad = n; pad < sizeWidth; ++pad) buf += ' ';
  buf.append(digits + sizeof digits - n, n);
  buf += ' ';
  const ZuTimeStamp &t = e.stamp();
  appendPadded(buf, t.year, 4);
  buf += '-';
  appendPadded(buf, t.month, 2);
  buf += '-';
  appendPadded(buf, t.day, 2);
  buf += ' ';
  appendPadded(buf, t.hour, 2);
  buf += ':';
  appendPadded(buf, t.minute, 2);
  buf += ' ';
  if (tty) buf += colorOf(e, exec);
  appendShown(buf, e.nameString(), tty);
  if (tty) buf += lsEndColor();
  if (e.isLink()) {
    buf << " -> ";
    appendShown(buf, e.linkTarget(), tty);
  } else {
    buf += markOf(e, exec);
  }
  buf += '\n';
}

void printLong(const ZuVector &entries, Writer &out, bool tty) {
  ZuString buf;
  if (tty) buf += lsEndColor();
  const std::vector<unsigned char> exec = executables(entries);
  // Sizes of 100 MB and more widen the field, so that the dates stay in line.
  std::uint64_t largest = 0;
  for (int i = 0; i < entries.size(); ++i) largest = std::max(largest, entryAt(entries, i).size());
  char digits[24];
  const int sizeWidth = std::max(8, decimal(largest, digits));
  for (int i = 0; i < entries.size(); ++i) {
    longLine(entryAt(entries, i), exec[i], tty, sizeWidth, buf);
    flushIfFull(buf, out);
  }
  out << buf;
}

// Columns each as wide as its widest cell, one blank between them, as many
// as fit in the screen width less one (the last column is never written,
// so that no terminal wraps early).
void printColumns(const ZuVector &entries, Writer &out, bool tty) {
  const int n = entries.size();
  if (n == 0) return;
  const std::vector<unsigned char> exec = executables(entries);
  std::vector<int> cell(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const ZuFileStat &e = entryAt(entries, i);
    cell[i] = displayWidth(e.name()) + (*markOf(e, exec[i]) ? 1 : 0);
  }
  const int room = screenWidth() - 1;
  int rows = n;
  std::vector<int> widths, tried;
  for (int want = std::min(n, std::max(1, (room + 1) / 2)); want > 1; --want) {
    const int r = (n + want - 1) / want;
    if (r == rows) continue;   // the same layout as a wider try
    const int cols = (n + r - 1) / r;
    tried.assign(static_cast<std::size_t>(cols), 0);
    int total = cols - 1;
    for (int c = 0; c < cols && total <= room; ++c) {
      for (int i = c * r; i < n && i < (c + 1) * r; ++i) tried[c] = std::max(tried[c], cell[i]);
      total += tried[c];
    }
    if (total <= room) {
      rows = r;
      widths.swap(tried);
      break;
    }
  }
  if (rows == n) widths.assign(1, 0);
  ZuString buf;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0, i = r; i < n; ++c, i += rows) {
      const ZuFileStat &e = entryAt(entries, i);
      if (tty) buf += colorOf(e, exec[i]);
      appendShown(buf, e.nameString(), tty);
      if (tty) buf += lsEndColor();
      buf += markOf(e, exec[i]);
      if (i + rows < n)
        for (int used = cell[i]; used <= widths[c]; ++used) buf += ' ';
    }
    buf += '\n';
    flushIfFull(buf, out);
  }
  out << buf;
}

// "D:" is the drive's current directory, "D:\\" and "x/" end in a separator.
bool endsInSeparator(const ZuString &dir) {
  const char last = dir.lastchar();
  return last == ':' || last == '\\' || last == '/';
}

// Lists one directory ("" for the current one); its subdirectories are
// appended to pending when listing recursively.
void listDirectory(const ZuString &dir, const LsFlags &flags, ZuFileComparer &comparer,
                   ZuVector &pending, Writer &out) {
  ZuString pattern;
  if (dir.empty()) pattern = "*";
  else if (endsInSeparator(dir)) pattern << dir << '*';
  else pattern << dir << "\\*";
  // Names alone into a file or pipe need no stat of each entry.
  const bool namesOnly = comparer.sortType() == BY_NAME && !out.isatty() &&
                         (flags.onePerLine || (!flags.longFormat && !flags.columns));
  ZuVector entries;
  for (ZuDir d(pattern, 0x37 | (namesOnly ? host::FIND_NAMES_ONLY : 0)); d.more(); ++d) {
    const char *name = d.name();
    // A link is listed but never entered, so that a link back up cannot
    // make the walk endless.
    if (flags.recursive && d.isDir() && name[0] != '.' && !d.isLink()) {
      ZuString *sub = new ZuString;
      if (!dir.empty()) *sub << dir << (endsInSeparator(dir) ? "" : "/");
      *sub << d.nameString();
      pending.append(sub);
    }
    if (name[0] != '.' || flags.all) entries.append(d.stat());
  }
  sortListing(entries, comparer);
  printEntries(entries, flags, out);
}

// An operand with the folder abbreviations of cd ("~", "~name", "...")
// expanded; other operands are left as typed.
ZuString operandPath(const ZuString &word) {
  const char *w = word.chars();
  if (w[0] != '~' && std::strncmp(w, "...", 3) != 0) return word;
  ZuString path;
  ZuDir::filter(w, path);
  return path;
}

bool isDriveOnly(const ZuString &w) {
  const char c = w.at(0);
  return w.length() == 2 && w.at(1) == ':' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

}  // namespace

int ZuFileComparer::operator()(const ZuObject *a, const ZuObject *b) {
  if (!b) return -1;
  if (!a) return 1;
  const ZuFileStat &x = *static_cast<const ZuFileStat *>(a);
  const ZuFileStat &y = *static_cast<const ZuFileStat *>(b);
  int r;
  if (type == BY_TIME) {
    r = x.stamp().compare(y.stamp());
  } else if (type == BY_SIZE) {
    r = y.size() > x.size() ? 1 : y.size() < x.size() ? -1 : 0;
  } else {
    r = std::strcmp(x.name(), y.name());
  }
  return reverse ? -r : r;
}

void filesize2str(unsigned long long n, ZuString &s) {
  char buf[24];
  const int len = decimal(n, buf);
  s.append(buf + sizeof buf - len, len);
}

bool isExecutable(const ZuString &name) { return isExecutableName(name, getEnv("PATHEXT")); }

bool isExecutableEntry(const ZuFileStat &e) { return isExecutableEntry(e, getEnv("PATHEXT")); }

int displayWidth(const char *name) {
  const char *p = name;
  while (*p && static_cast<unsigned char>(*p) < 0x80) ++p;
  if (!*p) return static_cast<int>(p - name);
  // A control character or stray byte shows as one "?".
  return static_cast<int>(p - name) + ZuEncoding::textWidth(p, static_cast<int>(std::strlen(p)), 1);
}

int nameColumnWidth(const ZuVector &entries) {
  const std::vector<unsigned char> exec = executables(entries);
  int w = 1;
  for (int i = 0; i < entries.size(); ++i) {
    const ZuFileStat &e = entryAt(entries, i);
    w = std::max(w, displayWidth(e.name()) + (*markOf(e, exec[i]) ? 1 : 0));
  }
  return w;
}

void printEntries(const ZuVector &entries, const LsFlags &flags, Writer &out) {
  const bool tty = out.isatty();
  if (flags.onePerLine || (!tty && !flags.longFormat && !flags.columns)) {
    ZuString buf;
    for (int i = 0; i < entries.size(); ++i) {
      appendShown(buf, entryAt(entries, i).nameString(), tty);
      buf += '\n';
      flushIfFull(buf, out);
    }
    out << buf;
  } else if (flags.longFormat) {
    printLong(entries, out, tty);
  } else {
    printColumns(entries, out, tty);
  }
}

int cmd_ls(TovdosShell &shell, const ZuString &args) {
  Writer &out = *shell.out();
  Writer &err = *shell.err();
  loadLsColors(err);
  // Ctrl-C stops the listing between directories, never inside one.
  const host::InterruptHold hold;

  LsFlags flags;
  ZuFileComparer comparer;
  ZuVector words, files, dirs;
  bool operands = false, failed = false;
  args.splitTo(words);
  for (int i = 0; i < words.size() && !failed; ++i) {
    ZuString &word = *words.str(i);
    word.dequote();
    if (word.at(0) == '-') {
      for (const char *p = word.chars() + 1; *p && !failed; ++p) {
        switch (*p) {
          case 'l': flags.longFormat = true; break;
          case 'a': flags.all = true; break;
          case '1': flags.onePerLine = true, flags.columns = false; break;
          case 'C': flags.columns = true, flags.onePerLine = false; break;
          case 'R': flags.recursive = true; break;
          case 'r': comparer.set_reverse(1); break;
          case 't': comparer.set_type(BY_TIME); break;
          case 'S': comparer.set_type(BY_SIZE); break;
          default:
            err << *p << ": not such option.\n";
            failed = true;
        }
      }
      continue;
    }
    operands = true;
    if (isDriveOnly(word)) {
      // The drive's current directory, as "cd D:" would make it.
      if (ZuFileStat *e = ZuFileStat::stat(word)) {
        delete e;
        dirs.append(new ZuString(word));
        continue;
      }
      err << word << ": not found.\n";
      failed = true;
      break;
    }
    const ZuString path = operandPath(word);
    ZuVector matches;
    fnexplode(path.chars(), matches);
    if (matches.size() == 0) {
      ZuFileStat *e = ZuFileStat::stat(path);
      if (!e) {
        err << word << ": not found.\n";
        failed = true;
        break;
      }
      matches.append(e);
    }
    // Popped twice, to keep the order without shifting the whole vector.
    ZuVector reversed;
    while (matches.size() > 0) reversed.append(matches.pop());
    while (reversed.size() > 0) {
      ZuFileStat *e = static_cast<ZuFileStat *>(reversed.pop());
      // Like a file, -l shows a link operand itself; a trailing separator
      // asks for what it points to.
      const bool linkItself = flags.longFormat && e->isLink() && !endsInSeparator(path);
      if (e->isDir() && !linkItself) {
        dirs.append(new ZuString(e->nameString()));
        delete e;
      } else {
        files.append(e);
      }
    }
  }

  if (!failed) {
    if (!operands) {
      listDirectory(ZuString(), flags, comparer, dirs, out);
    } else {
      files.sort(comparer);
      printEntries(files, flags, out);
    }
    // The listing above (files, or the current directory) and the first heading.
    if ((files.size() > 0 || !operands) && dirs.size() > 0) out << "\n";
    const bool tty = out.isatty();
    // Between directories, as before each command: Ctrl-C stops the walk
    // (the shell says "^C" when it takes it), SIGTERM or a closed output
    // ends the program.
    for (int i = 0; i < dirs.size() && !host::checkSignals(); ++i) {
      // Every directory that -R enters gets its heading.
      if (dirs.size() > 1 || files.size() > 0 || flags.recursive) {
        ZuString heading;
        appendShown(heading, *dirs.str(i), tty);
        out << heading << ":\n";
      }
      listDirectory(*dirs.str(i), flags, comparer, dirs, out);
      if (i + 1 < dirs.size()) out << "\n";
    }
  }
  if (failed) shell.fail();
  return 0;
}
