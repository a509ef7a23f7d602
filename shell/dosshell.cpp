// The shell's front end of the editor: keys from the host console, output to
// conOut, the prompt and its "$" escapes, the edit width, and command-name
// candidates.
#include "shell/dosshell.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/completion.h"
#include "editor/console.h"
#include "foundation/encoding.h"
#include "fs/zudir.h"
#include "io/screen.h"
#include "io/writer.h"
#include "platform/host.h"
#include "shell/shell.h"

ZuHash DosShell::executableSuffix(256);

int DosShell::getkey() {
  std::fflush(stdout);
  return Console::getkey();
}

int DosShell::pastedByte() { return Console::pastedByte(); }

void DosShell::putchr(int c) { conOut.write(static_cast<char>(c)); }

// A terminal's stream goes out a line at a time; whole lines that fit its
// buffer (a kilobyte at least) go in one write.
void DosShell::putText(const char *s, int n) {
  std::fflush(stdout);
  for (int i = 0; i < n;) {
    int end = n - i > 1000 ? i + 1000 : n;
    if (end < n) {
      int nl = end;
      while (nl > i && s[nl - 1] != '\n') --nl;
      if (nl > i) end = nl;
    }
    conOut.write(std::string(s + i, end - i).c_str());
    std::fflush(stdout);
    i = end;
  }
}

void DosShell::putbs(int n) {
  for (int i = 0; i < n; ++i) conOut.write('\b');
}

// The screen width is taken afresh for each line (by the prompt): a resize
// before it needs no redraw.
void DosShell::start() {
  host::windowResized();
  prompt();
}

// The line is read: commands run with the terminal as it was.
void DosShell::end() {
  std::fflush(stdout);
  host::terminalRestore();   // paste off before the line break, not inside a program's output
  conOut.write('\n');
  std::fflush(stdout);
}

// The cursor goes home too, as on the OS/2 console.
void DosShell::clear() { conOut.write("\x1b[2J\x1b[H"); }

namespace {

int propertyNumber(const char *key, int fallback) {
  const ZuString *v = properties.getString(key);
  if (!v) return fallback;
  const int n = std::atoi(v->chars());
  return n > 0 ? n : fallback;
}

void twoDigits(ZuString &out, int v) {
  out << static_cast<char>('0' + v / 10 % 10) << static_cast<char>('0' + v % 10);
}

// "C:\usr\local" -> "C:local"; a root or a name without separators stays whole.
void shortDirectory(const ZuString &dir, ZuString &out) {
  const int sep = dir.findLastOf("/\\");
  if (sep < 0 || sep == 2 || dir.length() < 2) {
    out << dir;
    return;
  }
  out.append(dir.chars(), 2);
  out << (dir.chars() + sep + 1);
}

// Sunday to Saturday, in Shift-JIS and in UTF-8: written in the text encoding.
const char *const weekdays[][7] = {
    {"\x93\xfa", "\x8c\x8e", "\x89\xce", "\x90\x85", "\x96\xd8", "\x8b\xe0", "\x93\x79"},
    {"\xe6\x97\xa5", "\xe6\x9c\x88", "\xe7\x81\xab", "\xe6\xb0\xb4", "\xe6\x9c\xa8", "\xe9\x87\x91",
     "\xe5\x9c\x9f"}};

}  // namespace

void DosShell::expandPrompt(const ZuString &tmpl, ZuString &out, int status) {
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  if (const std::tm *lt = std::localtime(&t)) now = *lt;
  expandPrompt(tmpl, out, now, status);
}

void DosShell::expandPrompt(const ZuString &tmpl, ZuString &out, const std::tm &now, int status) {
  out.erase();
  if (tmpl.empty()) {
    ZuDir::getcwd(out);
    out << '>';
    return;
  }
  const char *s = tmpl.chars();
  const int n = tmpl.length();
  for (int i = 0; i < n; ++i) {
    const char c = s[i];
    if (const int len = ZuEncoding::charLen(s + i, n - i); len > 1) {
      out.append(s + i, len);
      i += len - 1;
      continue;
    }
    if (c != '$' || i + 1 >= n) {
      out.append(s + i, 1);
      continue;
    }
    char e = s[++i];
    if (e >= 'a' && e <= 'z') e = static_cast<char>(e - 'a' + 'A');
    ZuString dir;
    switch (e) {
      case '$': out << '$'; break;
      case 'A': out << '&'; break;
      case 'B': out << '|'; break;
      case 'C': out << '('; break;
      case 'D':
        out.addValueOf(now.tm_year + 1900) << '-';
        twoDigits(out, now.tm_mon + 1);
        out << '-';
        twoDigits(out, now.tm_mday);
        out << " (" << weekdays[ZuEncoding::utf8()][now.tm_wday >= 0 && now.tm_wday < 7 ? now.tm_wday : 0] << ")";
        break;
      case 'E': out << '\x1b'; break;
      case 'F': out << ')'; break;
      case 'G': out << '>'; break;
      case 'H': out << '\b'; break;
      case 'I': break;
      case 'L': out << '<'; break;
      case 'N': out << static_cast<char>(ZuDir::getcwdrive()); break;
      case 'P': ZuDir::getcwd(dir); out << dir; break;
      case 'Q': out << '='; break;
      case 'R': out.addValueOf(status); break;
      case 'S': out << ' '; break;
      case 'T':
        twoDigits(out, now.tm_hour);
        out << ':';
        twoDigits(out, now.tm_min);
        out << ':';
        twoDigits(out, now.tm_sec);
        break;
      case 'V': out << "TOVAS2"; break;
      case 'W': ZuDir::getcwd(dir); shortDirectory(dir, out); break;
      case '_': out << '\n'; break;
      default:
        // Unknown escapes show as written; a lead byte keeps its trail byte.
        out << '$';
        --i;
        break;
    }
  }
}

int DosShell::promptColumns(const ZuString &text) {
  const char *s = text.chars();
  const int n = text.length();
  int from = 0;
  for (int i = 0; i < n; ++i) {
    if (s[i] == '\n') from = i + 1;
  }
  int col = 0;
  for (int i = from; i < n; ++i) {
    if (s[i] == '\x1b') {
      // An escape sequence counts nothing up to and including the next letter.
      ++i;
      while (i < n && !((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) ++i;
      continue;
    }
    // A character takes its width; a control byte one column, as written.
    const int len = ZuEncoding::charLen(s + i, n - i);
    const int w = ZuEncoding::width(s + i, len);
    col += w < 0 ? len : w;
    i += len - 1;
  }
  return col;
}

int DosShell::editRoom(int col, bool &newline) {
  const int minedit = propertyNumber("mineditwidth", 10);
  const int screen = screenWidth();
  int room = screen - col % screen;
  newline = room <= minedit;
  if (newline) room = screen;
  return room;
}

int DosShell::placeEditLine(const ZuString &promptText) {
  bool newline = false;
  const int room = editRoom(promptColumns(promptText), newline);
  if (newline) conOut.write('\n');
  ownLine = newline;
  setWidth(room);
  rowWidth = properties.get("wrap") ? screenWidth() : 0;
  return room;
}

int DosShell::prompt() {
  ZuString text;
  expandPrompt(prompt_text, text, status);
  conOut << text;
  return placeEditLine(text);
}

// After a resize: the prompt's last line again (the lines above it stay),
// or only the width when the line has a screen line of its own.
void DosShell::redrawPrompt() {
  conOut.write("\r\x1b[J");
  if (ownLine) {
    setWidth(screenWidth());
    return;
  }
  ZuString text;
  expandPrompt(prompt_text, text, status);
  const int nl = text.findLastOf("\n");
  conOut << (nl >= 0 ? text.chars() + nl + 1 : text.chars());
  placeEditLine(text);
}

bool DosShell::hasExecutableSuffix(const ZuString &name) {
  const int dot = name.findLastOf(".");
  if (dot < 0 || dot + 1 >= name.length()) return false;
  ZuString suffix(name.chars() + dot + 1);
  suffix.downcase();
  return suffix == "com" || suffix == "exe" || suffix == "bat" || suffix == "cmd" ||
         executableSuffix.get(suffix) != nullptr;
}

namespace {

bool endsInSeparator(const ZuString &name) {
  const int sep = name.findLastOf("/\\:");
  return sep >= 0 && sep == name.length() - 1;
}

// A file candidate that may stand as a command: a program by its name or by
// its execute permission, or a directory (or drive) to go on from.
bool commandCandidate(const ZuPair &p) {
  const ZuString &name = *static_cast<const ZuString *>(p.first());
  if (endsInSeparator(name) || DosShell::hasExecutableSuffix(name)) return true;
  const CandidateName *c = dynamic_cast<const CandidateName *>(p.first());
  return c && c->executable;
}

int appendName(ZuVector &list, const ZuString &name) {
  ZuPair *p = new ZuPair(new ZuStringIC(name));
  if (list.append(p) != 0) {
    delete p;
    return -1;
  }
  return 0;
}

}  // namespace

bool DosShell::builtinCommand(const ZuString &word) const {
  ZuString key(word);
  key.downcase();
  return TovdosShell::command.get(key) != nullptr || functions.get(key) != nullptr;
}

int DosShell::makeTopCompletionList(const ZuString &word, ZuVector &list) {
  const char *prefix = word.chars();
  if (*prefix == '"') ++prefix;

  makeCompletionList(word, list);
  for (int i = list.size() - 1; i >= 0; --i) {
    if (!commandCandidate(*static_cast<const ZuPair *>(list.at(i)))) list.deleteAt(i);
  }

  const char *path = getEnv("PATH");
  if (word.findOf("/\\") >= 0) return list.size();
  // The built-in commands (not their "__name__" forms).
  for (ZuHash::Each c(TovdosShell::command); *c; ++c) {
    if (c->key().startsWith("__") || !c->key().istartsWith(prefix)) continue;
    if (appendName(list, c->key()) != 0) break;
  }
  if (!path) return list.size();

  ZuString rest(path), element;
  while (!rest.empty()) {
    rest.splitTo(element, rest, ";");
    element.dequote();
    if (element.empty()) continue;
    element << "\\*";
    for (ZuDir dir(element, 0x37); *dir; ++dir) {
      if (dir.isDir() || !dir.nameString().istartsWith(prefix)) continue;
      if (!hasExecutableSuffix(dir.nameString()) && !dir.ownerExecutable()) continue;
      if (appendName(list, dir.nameString()) != 0) break;
    }
    for (ZuHash::Each a(aliases); *a; ++a) {
      if (!a->key().istartsWith(prefix)) continue;
      if (appendName(list, a->key()) != 0) break;
    }
  }
  list.sort();
  list.uniq();
  return list.size();
}
