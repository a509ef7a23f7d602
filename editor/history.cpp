// The command history and "!" history substitution.
#include "editor/history.h"

#include <cstring>

#include "foundation/quoting.h"
#include "shell/shell.h"

ZuString *History::operator[](int i) const {
  if (i < 0) i += entries.size();
  return i >= 0 && i < entries.size() ? entries.str(i) : nullptr;
}

History &History::operator<<(const ZuString &s) {
  ZuString *e = new ZuString(s);
  if (entries.append(e) < 0) delete e;
  return *this;
}

void History::pack() {
  const int n = entries.size();
  if (n >= 2 && *entries.str(n - 1) == *entries.str(n - 2)) entries.deleteAt(n - 1);
}

void History::read(Reader &r) {
  ZuString line;
  while (r.readLine(line) >= 0) *this << line;
}

int History::get(int i, ZuString &out) const {
  const ZuString *e = (*this)[i];
  if (!e) return -1;
  out = *e;
  return 0;
}

int History::set(int i, const ZuString &in) {
  ZuString *e = (*this)[i];
  if (!e) return -1;
  *e = in;
  return 0;
}

// Byte substring search that does not stop at a NUL inside the entry.
static bool containsBytes(const ZuString &hay, const ZuString &needle) {
  const int n = hay.length(), m = needle.length();
  for (int i = 0; i + m <= n; ++i)
    if (std::memcmp(hay.chars() + i, needle.chars(), m) == 0) return true;
  return false;
}

int History::seekLineHas(const ZuString &s, ZuString &out) const {
  for (int i = entries.size() - 2; i >= 0; --i) {
    if (containsBytes(*entries.str(i), s)) {
      out = *entries.str(i);
      return 0;
    }
  }
  return -1;
}

int History::seekLineStartsWith(const ZuString &s, ZuString &out) const {
  for (int i = entries.size() - 2; i >= 0; --i) {
    const ZuString &e = *entries.str(i);
    if (e.length() >= s.length() && std::memcmp(e.chars(), s.chars(), s.length()) == 0) {
      out = e;
      return 0;
    }
  }
  return -1;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads decimal digits at t[i]; saturates far beyond any history size, so
// "!99999999999" is simply out of range.
int readNumber(const char *t, int &i) {
  long long v = 0;
  while (isDigit(t[i])) {
    if (v <= 100000000) v = v * 10 + (t[i] - '0');
    ++i;
  }
  return static_cast<int>(v);
}

// Appends what the word selector at t[i] picks from the event line.
void selectWords(const ZuString &event, const char *t, int &i, ZuString &dst) {
  if (t[i] == ':') ++i;
  const char c = t[i];
  if (c != '^' && c != '$' && c != '*' && !isDigit(c)) {
    dst += event;
    return;
  }
  ZuVector words;
  const int n = event.splitTo(words);
  if (c == '^') {
    ++i;
    if (n >= 2) dst += *words.str(1);
  } else if (c == '$') {
    ++i;
    if (n >= 1) dst += *words.str(n - 1);
  } else if (c == '*') {
    ++i;
    for (int k = 1; k < n; ++k) {
      dst += *words.str(k);
      dst += ' ';
    }
  } else {
    const int k = readNumber(t, i);
    if (k < n) dst += *words.str(k);
  }
}

}  // namespace

int preprocessHistory(History &hist, const ZuString &src, ZuString &dst) {
  const ZuString text(src);   // dst may be src
  const char *t = text.chars();
  const int n = text.length();
  ZuString prev;
  if (hist.size() >= 2) hist.get(-2, prev);

  ZuString out;
  bool quoted = false;
  int i = 0;
  while (i < n) {
    const char c = t[i];
    if (c == '"') quoted = !quoted;
    const int single = !quoted && c == '\'' ? singleQuoteSpan(t + i, n - i) : 0;
    if (single > 0) {
      out.append(&t[i], single);
      i += single;
      continue;
    }
    if (quoted || c != '!') {
      out.append(&t[i], 1);
      ++i;
      continue;
    }
    if (i + 1 >= n) break;   // a lone "!" at the end is dropped
    ZuString event;
    const char d = t[i + 1];
    if (d == '!') {
      event = prev;
      i += 2;
    } else if (d == '*' || d == '$' || d == '^' || d == ':') {
      event = prev;
      i += 1;
    } else if (d == '-' && isDigit(t[i + 2])) {
      i += 2;
      const int k = readNumber(t, i);
      hist.get(-(k + 1), event);
    } else if (isDigit(d)) {
      i += 1;
      const int k = readNumber(t, i);
      hist.get(k, event);
    } else {
      i += 1;
      if (t[i] == '-') ++i;   // "-" without digits is dropped
      if (i < n && t[i] == '?') {
        ++i;
        const int from = i;
        while (i < n && t[i] != '?') ++i;
        const ZuString needle(t + from, i - from);
        if (i < n) ++i;   // the closing "?"
        if (hist.seekLineHas(needle, event) < 0) {
          dst = "!?";
          dst << needle << ": event not found.\n";
          return -1;
        }
      } else {
        const char *p = t + i;
        ZuString word;
        TovdosShell::readWord(p, word);
        i = static_cast<int>(p - t);
        if (i > n) i = n;
        if (hist.seekLineStartsWith(word, event) < 0) {
          dst = "!";
          dst << word << ": event not found.\n";
          return -1;
        }
      }
    }
    selectWords(event, t, i, out);
  }
  dst = out;
  return 0;
}
