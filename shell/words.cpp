// Taking words out of command text, and adding or removing double quotes.
// The double quote is the only quoting character; there is no escape.
#include <cstring>

#include "foundation/zuhash.h"
#include "shell/shell.h"

void TovdosShell::enquote(const char *s, ZuString &out) {
  if (std::strchr(s, ' ')) {
    out << '"' << s << '"';
  } else {
    out << s;
  }
}

// A lone double quote disappears and each pair of adjacent ones gives one; a
// line feed becomes the alias separator macro "$T".
void TovdosShell::dequote(const char *s, ZuString &out) {
  const ZuString src(s);   // s may point into out
  ZuString result;
  int quotes = 0;
  for (const char *p = src.chars(); *p; ++p) {
    if (*p == '"') {
      if (++quotes % 2 == 0) result += '"';
    } else if (*p == '\n') {
      result << "$T";
      quotes = 0;
    } else {
      result += *p;
      quotes = 0;
    }
  }
  out = result;
}

void TovdosShell::dequote(ZuString &s) { dequote(s.chars(), s); }

namespace {

bool isRedirect(char c) { return c == '<' || c == '>' || c == '|'; }


}  // namespace

int TovdosShell::readWord(const char *&p, ZuString &word) {
  word.erase();
  bool quoted = false;
  for (;;) {
    const char c = *p;
    if (!c) return -1;
    if (c == '"') {
      quoted = !quoted;
      ++p;
      continue;
    }
    if (quoted) {
      word.appendChar(p);
      continue;
    }
    if (isWhite(c)) return 0;
    if (isRedirect(c)) return c;
    if (c != '%') {
      word.appendChar(p);
      continue;
    }
    // An environment reference; blanks do not end its name.
    ++p;
    ZuString name;
    for (;;) {
      const char d = *p;
      if (!d) {
        word << '%' << name;
        return -1;
      }
      if (isRedirect(d)) {
        word << '%' << name;
        return d;
      }
      if (d == '"') {
        word << '%' << name;
        quoted = !quoted;
        ++p;
        break;
      }
      if (d == '%') {
        ++p;
        if (const char *v = getEnv(name.chars())) {
          word << v;
        } else {
          word << '%' << name << '%';
        }
        break;
      }
      name.appendChar(p);
    }
  }
}

int TovdosShell::skipSpc(const char *&p) {
  while (*p && isWhite(*p)) ++p;
  return *p ? 0 : -1;
}

void TovdosShell::readNextWord(const char *&p, ZuString &word) {
  if (skipSpc(p) < 0) {
    word.erase();
    return;
  }
  readWord(p, word);
  word.slash2yen();
}
