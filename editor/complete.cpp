// Completion: the candidates for the word before the cursor (files and
// directories, environment variables, special folders), the common part,
// the listing in columns, and cycling through the candidates in place.
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "editor/completion.h"
#include "editor/getline.h"
#include "foundation/encoding.h"
#include "foundation/lexer.h"
#include "fs/zudir.h"
#include "io/screen.h"
#include "platform/host.h"

extern char **environ;

// ---- ZuPair and Completion ---------------------------------------------------

int ZuPair::compare(const ZuSortable &other) const {
  const ZuPair &o = static_cast<const ZuPair &>(other);
  if (!first_ || !o.first_) return (first_ != nullptr) - (o.first_ != nullptr);
  return first_->compare(*o.first_);
}

const ZuString &Completion::text(int i) const {
  return *static_cast<const ZuString *>(static_cast<const ZuPair *>(list.at(i))->first());
}

const ZuString &Completion::shown(int i) const {
  return *static_cast<const ZuString *>(static_cast<const ZuPair *>(list.at(i))->second_or_first());
}

// Odd file names show as the editor shows them, in the columns they take.
int Completion::columns(const ZuString &s, std::string *out) {
  return GetLine::showText(s.chars(), s.length(), out);
}

int Completion::maxlen() const {
  int m = 0;
  for (int i = 0; i < count && i < list.size(); ++i) {
    const int n = columns(shown(i));
    if (n > m) m = n;
  }
  return m;
}

// ---- the candidates ----------------------------------------------------------

namespace {

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

int appendPair(ZuVector &list, ZuSortable *first, ZuSortable *second = nullptr) {
  ZuPair *p = new ZuPair(first, second);
  if (list.append(p) != 0) {
    delete p;
    return -1;
  }
  return 0;
}

ZuString slice(const ZuString &s, int from, int to) {
  if (to > s.length()) to = s.length();
  if (from >= to) return ZuString();
  return ZuString(s.chars() + from, to - from);
}

// A variable name that the user is typing: every environment entry that
// starts with it (ignoring case), as path[0..p] + NAME + closer. Returns the
// size of list. When the name is complete (q >= 0) and set, path gets its
// value instead (from `from`, the "%" or "$", through q) and -1 is returned.
int variableStep(ZuString &path, int from, int p, int q, const char *closer, ZuVector &list) {
  if (q >= 0) {
    const ZuString name = slice(path, p + 1, q);
    const char *value = getEnv(name.chars());
    if (value) {
      ZuString changed = slice(path, 0, from);
      changed << value << (path.chars() + q + 1);
      path = changed;
    }
    return -1;
  }
  const char *partial = path.chars() + p + 1;
  const size_t plen = std::strlen(partial);
  const ZuString head = slice(path, 0, p + 1);
  for (char **e = environ; e && *e; ++e) {
    if (strncasecmp(*e, partial, plen) != 0) continue;
    const char *eq = std::strchr(*e, '=');
    ZuString *text = new ZuString(head);
    if (eq) text->append(*e, static_cast<int>(eq - *e));
    else *text << *e;
    *text << closer;
    if (appendPair(list, text) != 0) break;
  }
  return list.size();
}

}  // namespace

int GetLine::makeCompletionList(const ZuString &word, ZuVector &list, ZuDirStamp *searched,
                                bool executables) {
  ZuString w;
  unquoteName(word, w);
  const int lastSep = w.findLastOf("/\\:");
  const char sep = lastSep >= 0 && w.at(lastSep) == '/' ? '/' : '\\';
  ZuString path;
  ZuDir::f2b(w.chars(), path);

  // Special folders: "~name".
  if (path.length() >= 2 && path.at(0) == '~' && isNameChar(path.at(1)) && lastSep < 0) {
    const char *rest = path.chars() + 1;
    for (ZuHash::Each f(ZuDir::specialFolder); *f; ++f) {
      if (!f->key().startsWith(rest)) continue;
      ZuString *text = new ZuString("~");
      *text << f->key() << sep;
      if (appendPair(list, text) != 0) break;
    }
    return list.size();
  }

  // Environment variables: "%NAME%", "${NAME}", "$NAME".
  int p = path.findOf("%");
  if (p >= 0) {
    const int q = path.findOf("%", p + 1);
    const int n = variableStep(path, p, p, q, "%", list);
    if (n >= 0) return n;
  }
  p = path.findOf("$");
  if (p >= 0) {
    int n;
    if (p + 1 < path.length() && path.at(p + 1) == '{') {
      n = variableStep(path, p, p + 1, path.findOf("}", p + 1), "}", list);
    } else {
      n = variableStep(path, p, p, path.findOf(" \t", p + 1), "", list);
    }
    if (n >= 0) return n;
  }

  // Files and directories.
  const bool wild = path.findOf("*?") >= 0;
  if (!wild) path << '*';
  // "~" and "~name" in front of a directory are expanded for the search only.
  ZuString pattern;
  if (path.at(0) == '~' && lastSep >= 0) ZuDir::filter(path.chars(), pattern);
  else pattern = path;
  const ZuString dirPart = slice(w, 0, lastSep + 1);
  const char *base = w.chars() + lastSep + 1;
  // Stamped before the search: a change while it reads shows too.
  if (searched) ZuDir::stamp(pattern.chars(), *searched);
  // Without the question of what may run, the directory's own record of
  // each name serves (a link is still looked up, for where it leads).
  const unsigned mask = 0x37 | (executables ? 0 : host::FIND_NAMES_ONLY);
  int added = 0;
  for (ZuDir dir(pattern, mask); *dir; ++dir) {
    const ZuString &name = dir.nameString();
    if (name == "." || name == "..") continue;
    if (!wild && !name.istartsWith(base)) continue;
    ZuString text(dirPart);
    text << name;
    if (dir.isDir()) text << sep;
    CandidateName *first = new CandidateName(text, dir.ownerExecutable());
    ZuString *second = new ZuString(text.chars() + dirPart.length());
    if (appendPair(list, first, second) != 0) break;
    ++added;
  }
  return added;
}

int GetLine::makeTopCompletionList(const ZuString &word, ZuVector &list) {
  return makeCompletionList(word, list);
}

namespace {

bool endsInSeparator(const ZuString &s) {
  const char c = s.lastchar();
  return c == '\\' || c == '/' || c == ':';
}

// The name part of a candidate or of the typed word: after its last separator.
const char *namePart(const ZuString &s) {
  const int sep = s.findLastOf("/\\:");
  return s.chars() + sep + 1;
}

// The command word of the line (its first word), in lower case.
ZuString commandWord(const TwinBuffer &buffer) {
  int n = 0;
  while (n < buffer.len && !isWhite(static_cast<unsigned char>(buffer.chars[n]))) ++n;
  ZuString w;
  buffer.decode(0, n, w);
  w.downcase();
  return w;
}

}  // namespace

// Which candidates a word gets: for the commands that take a directory only
// directories, and names starting with "." only when the typed name does.
void GetLine::chooseCandidates(Completion &comp) const {
  const ZuString command = commandWord(buffer);
  const bool dirsOnly = comp.start > 0 && (command == "cd" || command == "pushd" ||
                                           command == "rmdir" || command == "mkdir");
  const bool dotsToo = *namePart(comp.word) == '.' || (comp.word.at(0) == '"' && comp.word.at(1) == '.');
  for (int i = comp.list.size() - 1; i >= 0; --i) {
    const ZuString &t = comp.text(i);
    const bool dir = endsInSeparator(t);
    ZuString name(t);
    if (dir) name.chop();
    if ((dirsOnly && !dir) || (!dotsToo && *namePart(name) == '.')) comp.list.deleteAt(i);
  }
  comp.count = comp.list.size();
}

int GetLine::read_complete_list(Completion &comp) {
  comp.word = current_word(comp.start, comp.len);
  if (comp.word.empty() && !properties.get("nullcomplete")) return -1;
  const auto search = [&] {
    comp.count = comp.start == 0 ? makeTopCompletionList(comp.word, comp.list)
                                 : makeCompletionList(comp.word, comp.list, &comp.searched, false);
    chooseCandidates(comp);
  };
  search();
  // "if=da": with no name of its own, the word completes after its "=".
  const int eq = comp.word.at(0) == '"' ? -1 : comp.word.findLastOf("=");
  if (comp.count == 0 && comp.start > 0 && eq > 0) {
    const ZuString before(comp.word.chars(), eq + 1);
    const int cells = TwinBuffer::strlen_ctrl(before.chars());
    comp.word = ZuString(comp.word.chars() + eq + 1);
    comp.start += cells;
    comp.len -= cells;
    comp.searched = ZuDirStamp();
    search();
  }
  return comp.count;
}

// Only file candidates of one directory are kept, and only while that
// directory is as it was stamped: the other kinds come from the command
// path too, or cost nothing to find again.
Completion *GetLine::keptCompletion() {
  std::unique_ptr<Completion> comp(kept);
  kept = nullptr;
  if (!comp || !comp->searched.settled) return nullptr;
  int start = 0, len = 0;
  const ZuString word = current_word(start, len);
  if (start != comp->start || len != comp->len || word != comp->word) return nullptr;
  if (!ZuDir::unchanged(comp->searched)) return nullptr;
  return comp.release();
}

void GetLine::forgetCompletion() {
  delete kept;
  kept = nullptr;
}

// ---- complete ----------------------------------------------------------------

namespace {

bool hasAnyOf(const ZuString &s, const char *set) { return s.findOf(set) >= 0; }

char foldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Bytes the two texts share at their start: ASCII letters without regard to
// case, other characters whole.
int commonPrefix(const char *a, int alen, const char *b, int blen) {
  int i = 0;
  while (i < alen && i < blen) {
    const int n = ZuEncoding::charLen(a + i, alen - i);
    if (n > 1) {
      if (ZuEncoding::charLen(b + i, blen - i) != n || std::memcmp(a + i, b + i, n) != 0) break;
      i += n;
      continue;
    }
    if (foldCase(a[i]) != foldCase(b[i])) break;
    ++i;
  }
  return i;
}

}  // namespace

GetLine::Status GetLine::complete(int) {
  forgetCompletion();
  completedInto = false;
  std::unique_ptr<Completion> owned(new Completion);
  Completion &comp = *owned;
  if (read_complete_list(comp) <= 0) return CONTINUE;
  const int n = comp.list.size();

  // The word is written again, quoted, when it was typed with quotes or a
  // candidate needs them.
  bool quote = hasAnyOf(comp.word, " \t\r\n!\"'");
  for (int i = 0; i < n && !quote; ++i) quote = completedName(comp.text(i), comp.start, false) != comp.text(i);

  const ZuString &first = comp.text(0);
  int common = first.length();
  for (int i = 1; i < n; ++i) {
    const ZuString &t = comp.text(i);
    common = commonPrefix(first.chars(), common, t.chars(), t.length());
  }
  ZuString text(first.chars(), common);
  if (text.empty() || (common <= comp.len && !quote)) {
    // Nothing to add: a second Tab lists these.
    kept = owned.release();
    return CONTINUE;
  }

  if (n == 1 && first.iendsWith(".lnk") && properties.get("lnkexp")) {
    char target[259];
    if (ZuDir::read_shortcut(first.chars(), target, sizeof target) == 0) {
      text = target;
      ZuFileStat *st = ZuFileStat::stat(text);
      if (st && st->isDir()) text << '\\';
      delete st;
    }
  }

  const char last = text.lastchar();
  text = completedName(text, comp.start, n > 1);
  if (n == 1 && last != '\\' && last != '/') text << ' ';
  completedInto = n == 1 && (last == '\\' || last == '/');
  replace_repaint_here(comp.len, text);
  return CONTINUE;
}

// ---- listing -----------------------------------------------------------------

void GetLine::listing_(Completion &comp) {
  const int n = comp.count < comp.list.size() ? comp.count : comp.list.size();
  const int colWidth = comp.maxlen() + 1;
  int columns = screenWidth() / colWidth;
  if (columns < 1) columns = 1;
  const int rows = (n + columns - 1) / columns;
  leaveLine();
  std::string all("\n");
  for (int r = 0; r < rows; ++r) {
    std::string row;
    for (int c = 0; c < columns; ++c) {
      const int i = c * rows + r;
      if (i >= n) break;
      for (int cols = Completion::columns(comp.shown(i), &row); cols < colWidth; ++cols) row += ' ';
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (row.empty()) continue;
    all += row;
    all += '\n';
  }
  putText(all.data(), static_cast<int>(all.size()));
  prompt();
  drawnBlank();
  refresh();
}

GetLine::Status GetLine::listing(int) {
  Completion comp;
  if (read_complete_list(comp) <= 0) return CONTINUE;
  comp.list.sort();
  listing_(comp);
  return CONTINUE;
}

GetLine::Status GetLine::complete_or_listing(int key) {
  if (key != lastkey || completedInto) return complete(key);
  std::unique_ptr<Completion> comp(keptCompletion());
  if (!comp) return listing(key);
  comp->list.sort();
  listing_(*comp);
  return CONTINUE;
}

// ---- cycling -----------------------------------------------------------------

GetLine::Status GetLine::complete_next(int) { return complete_vzlike(+1); }
GetLine::Status GetLine::complete_prev(int) { return complete_vzlike(-1); }

namespace {

}  // namespace

ZuString GetLine::completedName(const ZuString &name, int start, bool open) {
  // The command word of the part of the line the name goes into: after the
  // last bar, separator or "&" before it.
  ZuString before;
  buffer.decode(0, start, before);
  LineScanner scan(before.chars(), before.length());
  int from = 0;
  while (scan.next())
    if (scan.plain() && std::strchr("|&;(", scan.byte())) from = scan.at() + 1;
  ZuString command, rest;
  ZuString(before.chars() + from).splitTo(command, rest);
  const bool builtin = !command.empty() && builtinCommand(command);
  ZuString out;
  quoteName(name, builtin ? NameUse::builtin : NameUse::program, open, out);
  return out;
}

GetLine::Status GetLine::complete_vzlike(int direction) {
  Completion comp;
  if (read_complete_list(comp) <= 0) return CONTINUE;
  if (comp.list.size() == 1) {
    replace_repaint_here(comp.len, completedName(comp.text(0), comp.start, false));
    return CONTINUE;
  }
  comp.list.sort();
  const int total = comp.list.size();
  int index = direction > 0 ? 0 : total - 1;

  // The cursor goes back over the part of the word that is in the window.
  int n = comp.word.length() - (comp.word.at(0) == '"' ? 1 : 0);
  int target = pos - n;
  while (target < pos && column(target) < offset) target += buffer.charCells(target);
  const int back = pos - target;
  pos = target;
  refresh();
  n -= back;
  // The cursor goes forward over what it went back over.
  const auto restore = [&] {
    pos += back;
    refresh();
  };

  const int cell = comp.maxlen() + 1;
  int seal = 0;
  int key;
  for (;;) {
    const ZuString &cand = comp.text(index);
    ZuString text(n < cand.length() ? cand.chars() + n : "");
    for (int k = Completion::columns(cand); k < cell; ++k) text << ' ';
    text << '[';
    text.addValueOf(index + 1) << '/';
    text.addValueOf(total) << ']';
    seal = printSeal(text.chars(), seal);

    key = getkey();
    const Function f = which_command(key);
    if (key < 0) {
      // The end of input: the line stays as typed.
      eraseSeal(seal);
      restore();
      return TERMINATE;
    }
    if (f == &GetLine::redraw) {
      eraseSeal(seal);
      seal = 0;
      redraw(key);
    } else if (f == &GetLine::complete_next || f == &GetLine::next || f == &GetLine::vz_next) {
      index = index + 1 < total ? index + 1 : 0;
    } else if (f == &GetLine::complete_prev || f == &GetLine::previous ||
               f == &GetLine::vz_previous) {
      index = index > 0 ? index - 1 : total - 1;
    } else if (f == &GetLine::erase_all || f == &GetLine::abort) {
      eraseSeal(seal);
      restore();
      return CONTINUE;
    } else if (f == &GetLine::erase_or_listing || f == &GetLine::listing ||
               f == &GetLine::complete_or_listing) {
      listing_(comp);
      seal = 0;
    } else {
      eraseSeal(seal);
      break;
    }
  }
  restore();
  replace_repaint_here(comp.len, completedName(comp.text(index), comp.start, false));
  if (which_command(key) == &GetLine::enter) return CONTINUE;
  return interpret(key);
}

// ---- replacing the word ------------------------------------------------------

void GetLine::replace_repaint_here(int n, const ZuString &s) {
  const int start = pos - n;
  const int from = column(start);
  const int delta = buffer.replace(start, n, s.chars());
  if (delta == INT_MIN) return;
  pos += delta;
  const int end = column(pos);
  if (end >= offset + width) offset = end - width;
  // A word that shrank past the window's left edge: the window starts at
  // the cursor, so that the cursor stays inside it.
  else if (offset > from && offset > end) offset = end;
  refresh();
}
