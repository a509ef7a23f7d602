// ls (and list): directory listings in columns, one per line or in a long
// format, sorted by name, time or size, coloured on a terminal.
#include "commands/lsf.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/commands.h"
#include "editor/dosshell.h"
#include "fs/wildcard.h"
#include "platform/host.h"
#include "shell/shell.h"

// Set by the interrupt handler while ls runs.
volatile std::sig_atomic_t ctrl_c = 0;

namespace {

struct ColorKey {
  const char *key;
  const char *standard;
  ZuString value;
};

// Reset from the defaults at the start of every run, then from LS_COLORS.
ColorKey colors[] = {
    {"fi", "\x1b[37;1m", {}}, {"di", "\x1b[32;1m", {}}, {"sy", "\x1b[31m", {}},
    {"hi", "\x1b[34m", {}},   {"ex", "\x1b[35;1m", {}}, {"ro", "\x1b[33;1m", {}},
    {"ec", "\x1b[0m", {}},
};
enum { FI, DI, SY, HI, EX, RO, EC };

const ZuString noColor;

// Output is gathered into pieces of about this size before it is written.
constexpr int chunk = 1 << 16;

void flushIfFull(ZuString &buf, Writer &out) {
  if (buf.length() >= chunk) {
    out << buf;
    buf.chop(0);
  }
}

void onInterrupt(int) {
  ctrl_c = 1;
  host::interruptHandler(onInterrupt);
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
  for (const char *p = s; *p; p += ZuEncoding::charLen(p)) {
    if (*p == '.') ext = p + 1;
    else if (*p == '/' || *p == '\\') ext = nullptr;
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

const ZuString &colorOf(const ZuFileStat &e, bool exec) {
  if (e.isDir()) return colors[DI].value;
  if (e.isHidden()) return colors[HI].value;
  if (e.isSystem()) return colors[SY].value;
  if (e.isReadOnly()) return colors[RO].value;
  if (exec) return colors[EX].value;
  return colors[FI].value;
}

int columnWidth(const ZuVector &entries, const std::vector<unsigned char> &exec) {
  int w = 1;
  for (int i = 0; i < entries.size(); ++i) {
    const ZuFileStat &e = entryAt(entries, i);
    const int n = displayWidth(e.name()) + (*markOf(e, exec[i]) ? 1 : 0);
    if (n > w) w = n;
  }
  return w;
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

void longLine(const ZuFileStat &e, bool exec, bool tty, ZuString &buf) {
  buf += e.isDir() ? 'd' : '-';
  buf += 'r';
  buf += e.isReadOnly() ? '-' : 'w';
  buf += e.isDir() || exec ? 'x' : '-';
  buf += ' ';
  char digits[24];
  const int n = decimal(e.size(), digits);
  for (int pad = n; pad < 8; ++pad) buf += ' ';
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
  buf += e.nameString();
  if (tty) buf += colors[EC].value;
  buf += markOf(e, exec);
  buf += '\n';
}

void printColumns(const ZuVector &entries, Writer &out, bool tty) {
  const int n = entries.size();
  if (n == 0) return;
  const std::vector<unsigned char> exec = executables(entries);
  const int w = columnWidth(entries, exec);
  const int cols = (listingWidth() - 1) / (w + 1);
  const int rows = cols < 1 ? n : (n + cols - 1) / cols;
  ZuString buf, line;
  for (int r = 0; r < rows; ++r) {
    line.chop(0);
    for (int i = r; i < n; i += rows) {
      const ZuFileStat &e = entryAt(entries, i);
      const char *mark = markOf(e, exec[i]);
      if (tty) line += colorOf(e, exec[i]);
      line += e.nameString();
      if (tty) line += colors[EC].value;
      line += mark;
      for (int used = displayWidth(e.name()) + (*mark ? 1 : 0); used <= w; ++used) line += ' ';
    }
    line.trim();
    buf << line << '\n';
    flushIfFull(buf, out);
  }
  out << buf;
}

// Lists one directory ("" for the current one); its subdirectories are
// appended to pending when listing recursively.
void listDirectory(const ZuString &dir, const LsFlags &flags, ZuFileComparer &comparer,
                   ZuVector &pending, Writer &out) {
  ZuString pattern;
  if (dir.empty()) pattern = "*";
  else pattern << dir << "\\*";
  ZuVector entries;
  for (ZuDir d(pattern, 0x37); d.more(); ++d) {
    const char *name = d.name();
    // A link is listed but never entered, so that a link back up cannot
    // make the walk endless.
    if (flags.recursive && d.isDir() && name[0] != '.' && !d.isLink()) {
      ZuString *sub = new ZuString;
      if (!dir.empty()) *sub << dir << '/';
      *sub << d.nameString();
      pending.append(sub);
    }
    if (name[0] != '.' || flags.all) entries.append(d.stat());
  }
  if (comparer.sortType() != BY_NAME) {
    // Equal times or sizes keep the order of their names.
    ZuFileComparer byName;
    entries.sort(byName);
  }
  entries.sort(comparer);
  printEntries(entries, flags, out);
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

const ZuString &lsColor(const char *key) {
  for (const ColorKey &c : colors)
    if (std::strcmp(c.key, key) == 0) return c.value;
  return noColor;
}

int loadLsColors(Writer &err) {
  for (ColorKey &c : colors) c.value = c.standard;
  const char *env = getEnv("LS_COLORS");
  if (!env) return 0;
  ZuString rest(env);
  rest.dequote();
  while (!rest.empty()) {
    ZuString item, after;
    rest.splitTo(item, after, ":");
    if (item.empty()) break;
    ZuString key, value;
    item.splitTo(key, value, "=");
    ColorKey *found = nullptr;
    if (key.length() == 2 && !value.empty()) {
      for (ColorKey &c : colors)
        if (key == c.key) found = &c;
    }
    if (!found) {
      err << "LS_COLORS: syntax error " << key << '=' << value << '\n';
      return 1;
    }
    found->value = "\x1b[";
    found->value << value << 'm';
    rest = after;
  }
  return 0;
}

bool isExecutable(const ZuString &name) { return isExecutableName(name, getEnv("PATHEXT")); }

bool isExecutableEntry(const ZuFileStat &e) { return isExecutableEntry(e, getEnv("PATHEXT")); }

const ZuString &colorOf(const ZuFileStat &e) { return colorOf(e, isExecutableEntry(e)); }

int displayWidth(const char *name) {
  const char *p = name;
  while (*p && static_cast<unsigned char>(*p) < 0x80) ++p;
  if (!*p) return static_cast<int>(p - name);
  // A control character or stray byte shows as one "?".
  return static_cast<int>(p - name) + ZuEncoding::textWidth(p, static_cast<int>(std::strlen(p)), 1);
}

int nameColumnWidth(const ZuVector &entries) { return columnWidth(entries, executables(entries)); }

int listingWidth() {
  const ZuString *v = properties.getString("width");
  const int w = v ? std::atoi(v->chars()) : 0;
  return w < 20 || w > 255 ? 80 : w;
}

void printEntries(const ZuVector &entries, const LsFlags &flags, Writer &out) {
  const bool tty = out.isatty();
  if (flags.onePerLine) {
    ZuString buf;
    for (int i = 0; i < entries.size(); ++i) {
      buf << entryAt(entries, i).nameString() << '\n';
      flushIfFull(buf, out);
    }
    out << buf;
  } else if (flags.longFormat) {
    ZuString buf;
    if (tty) buf += colors[EC].value;
    const std::vector<unsigned char> exec = executables(entries);
    for (int i = 0; i < entries.size(); ++i) {
      longLine(entryAt(entries, i), exec[i], tty, buf);
      flushIfFull(buf, out);
    }
    out << buf;
  } else {
    printColumns(entries, out, tty);
  }
}

int cmd_ls(TovdosShell &shell, const ZuString &args) {
  Writer &out = *shell.out();
  Writer &err = *shell.err();
  loadLsColors(err);
  ctrl_c = 0;
  host::interruptHandler(onInterrupt);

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
          case '1': flags.onePerLine = true; break;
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
    ZuVector matches;
    fnexplode(word.chars(), matches);
    if (matches.size() == 0) {
      ZuFileStat *e = ZuFileStat::stat(word);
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
      if (e->isDir()) {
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
    if (files.size() > 0 && dirs.size() > 0) out << "\n";
    for (int i = 0; i < dirs.size(); ++i) {
      if (ctrl_c) {
        err << "^C\n";
        break;
      }
      if (dirs.size() > 1 || files.size() > 0) out << *dirs.str(i) << ":\n";
      listDirectory(*dirs.str(i), flags, comparer, dirs, out);
      if (i + 1 < dirs.size()) out << "\n";
    }
  }
  ctrl_c = 0;
  host::interruptIgnore();
  return 0;
}
