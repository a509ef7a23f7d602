// Taking words out of command text, and adding or removing double quotes.
// The double quote is the quoting character. Inside quotes \" is a quote
// that ends nothing, as sh and the C run-time read it, and \\ stays whole so
// that a quote after it still ends the text; outside quotes a backslash is
// a path separator.
#include <cstring>

#include "foundation/zuhash.h"
#include "shell/shell.h"

// Backslashes at the end stay after the closing quote, where they escape
// nothing ("C:\My Dir"\).
void TovdosShell::enquote(const char *s, ZuString &out) {
  if (!std::strchr(s, ' ')) {
    out << s;
    return;
  }
  const ZuString text(s);   // s may point into out
  int body = 0;   // the end of the last character that is no backslash
  for (int i = 0; i < text.length();) {
    const int n = ZuEncoding::charLen(text.chars() + i, text.length() - i);
    i += n;
    if (n > 1 || text.chars()[i - 1] != '\\') body = i;
  }
  out += '"';
  out.append(text.chars(), body);
  out += '"';
  out.append(text.chars() + body, text.length() - body);
}

namespace {

// Inside double quotes, p (the start of a character: a trail byte "\"
// escapes nothing) is \" or \\, which stand for one character.
bool escapeInQuotes(const char *p) { return p[0] == '\\' && (p[1] == '"' || p[1] == '\\'); }

// One character inside quotes appended to out, p moved past it: \" gives the
// quote, \\ stays whole.
void appendInQuotes(const char *&p, ZuString &out) {
  if (!escapeInQuotes(p)) {
    out.appendChar(p);
  } else if (p[1] == '"') {
    out += '"';
    p += 2;
  } else {
    out.append(p, 2);
    p += 2;
  }
}

bool isRedirect(char c) { return c == '<' || c == '>' || c == '|'; }

}  // namespace

// A lone double quote disappears and each pair of adjacent ones gives one; a
// line feed becomes the alias separator macro "$T". Inside quotes \" gives
// the quote.
void TovdosShell::dequote(const char *s, ZuString &out) {
  const ZuString src(s);   // s may point into out
  ZuString result;
  int quotes = 0;
  bool inside = false;
  for (const char *p = src.chars(); *p;) {
    if (*p == '"') {
      if (++quotes % 2 == 0) result += '"';
      inside = !inside;
      ++p;
      continue;
    }
    quotes = 0;
    if (*p == '\n') {
      result << "$T";
      ++p;
    } else if (inside) {
      appendInQuotes(p, result);
    } else {
      result.appendChar(p);
    }
  }
  out = result;
}

void TovdosShell::dequote(ZuString &s) { dequote(s.chars(), s); }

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
      appendInQuotes(p, word);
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
