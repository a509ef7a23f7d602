#include "foundation/lexer.h"

#include <cstring>
#include <vector>

#include "foundation/encoding.h"
#include "foundation/quoting.h"

int LineScanner::backquoteSpan() const {
  // A doubled back-quote inside stands for one; one from a value ends nothing.
  for (int i = pos + 1; i < n;) {
    const bool typed = !spans || !spans->dataAt(i);
    if (typed && s[i] == '`') {
      if (i + 1 < n && s[i + 1] == '`' && (!spans || !spans->dataAt(i + 1))) {
        i += 2;
        continue;
      }
      return i + 1 - pos;
    }
    i += spans ? spans->charLen(i) : ZuEncoding::charLen(s + i, n - i);
  }
  return 0;
}

bool LineScanner::step() {
  if (quoteNext) double_ = !double_;
  quoteNext = false;
  if (pos >= n) return false;
  at_ = pos;
  // The run of one origin this piece stands in: nothing reads past it.
  if (pos >= runEnd_) {
    runEnd_ = spans ? spans->runEnd(pos) : n;
    runOrigin_ = spans ? spans->originAt(pos) : Origin::Typed;
  }
  const int end = runEnd_;
  origin_ = runOrigin_;
  const char c = s[pos];
  if (beginsNothing(static_cast<unsigned char>(c))) {
    kind_ = Char;   // most of a line: a single byte that begins nothing
    len_ = 1;
  } else if (isData(origin_)) {
    kind_ = Char;
    len_ = ZuEncoding::charLen(s + pos, end - pos);
  } else if (double_ && c == '\\' && pos + 1 < end && (s[pos + 1] == '"' || s[pos + 1] == '\\')) {
    kind_ = Char;   // an escaped quote (or backslash) ends nothing
    len_ = 2;
  } else if (const int bq = backquotes_ && c == '`' ? backquoteSpan() : 0; bq > 0) {
    kind_ = Backquoted;
    len_ = bq;
  } else if (c == '"') {
    kind_ = Quote;
    len_ = 1;
    quoteNext = true;
  } else if (const int span = !double_ && c == '\'' ? singleQuoteSpan(s + pos, end - pos) : 0; span > 0) {
    kind_ = Single;
    len_ = span;
  } else {
    kind_ = Char;
    len_ = ZuEncoding::charLen(s + pos, end - pos);
  }
  if (len_ <= 0) len_ = 1;
  pos += len_;
  return true;
}

namespace {

bool separator(char c) { return c == '\\' || c == '/'; }

// Characters that mean nothing to any stage of the shell, nor to sh, in the
// middle of a word.
bool plainInName(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("-_.+,:@=#", c) != nullptr;
}

// Inside double quotes these still mean something: to sh ($ ` " \), to the
// variable stage (% of a program line; a built-in's is doubled), to the
// back-quote stage of a built-in line, and a control character (a line feed
// ends the line).
bool openInDouble(unsigned char c, NameUse use) {
  if (c < 0x20 || c == 0x7F || c == '"' || c == '`') return true;
  return use == NameUse::program && (c == '$' || c == '\\' || c == '%');
}

bool nameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The part of p (n bytes) is a variable reference as completion writes one:
// %NAME%, ${NAME} or $NAME. It stays as it is, to be expanded.
bool variablePart(const char *p, int n) {
  int from = 1, to = n;
  if (n >= 3 && p[0] == '%' && p[n - 1] == '%') to = n - 1;
  else if (n >= 4 && p[0] == '$' && p[1] == '{' && p[n - 1] == '}') from = 2, to = n - 1;
  else if (n < 2 || p[0] != '$') return false;
  for (int i = from; i < to; ++i)
    if (!nameChar(p[i])) return false;
  return true;
}

}  // namespace

namespace {

// How a part of a name between separators must be written.
enum class Part { plain, variable, quoted, single };

Part classify(const char *p, int n, NameUse use, bool first) {
  if (variablePart(p, n)) return Part::variable;
  Part how = Part::plain;
  for (int i = 0; i < n;) {
    const int len = ZuEncoding::charLen(p + i, n - i);
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (len == 1 && c < 0x80 && !plainInName(c) && !(c == '~' && i == 0 && first)) {
      if (openInDouble(c, use)) return Part::single;
      how = Part::quoted;
    }
    i += len;
  }
  return how;
}

// A part in single quotes: no stage of the shell looks inside, and sh takes
// it as written. A single quote or a line feed cannot stand in a span: it
// goes in double quotes of its own.
void singleQuoted(const char *p, int n, ZuString &out) {
  bool open = false;
  for (int i = 0; i < n;) {
    const int len = ZuEncoding::charLen(p + i, n - i);
    if (len == 1 && (p[i] == '\'' || p[i] == '\n')) {
      if (open) out += '\'';
      open = false;
      out << '"' << p[i] << '"';
    } else {
      if (!open) out += '\'';
      open = true;
      out.append(p + i, len);
    }
    i += len;
  }
  if (open) out += '\'';
}

}  // namespace

void quoteName(const ZuString &name, NameUse use, bool open, ZuString &out) {
  const char *p = name.chars();
  const int n = name.length();
  struct Piece {
    int from, to;
    Part how;
  };
  std::vector<Piece> parts;
  Part worst = Part::plain;
  for (int i = 0; i <= n;) {
    int end = i;
    while (end < n && !separator(p[end])) end += ZuEncoding::charLen(p + end, n - end);
    const Part how = classify(p + i, end - i, use, i == 0);
    parts.push_back({i, end, how});
    if (how == Part::single || (how == Part::quoted && worst == Part::plain)) worst = how;
    i = end + 1;
  }
  if (worst == Part::plain) {
    out << name;
    return;
  }
  if (worst == Part::single) {
    // Part by part; the separators stay outside, so that the host
    // translation reads them as separators.
    for (const Piece &part : parts) {
      if (part.how == Part::plain || part.how == Part::variable) out.append(p + part.from, part.to - part.from);
      else singleQuoted(p + part.from, part.to - part.from, out);
      if (part.to < n) out += p[part.to];
    }
    return;
  }
  // Double quotes around each part that needs them, the separators outside:
  // a quoted word is a path only by its form. open: the last part is left
  // open for more typing.
  for (size_t k = 0; k < parts.size(); ++k) {
    const Piece &part = parts[k];
    const bool quoted = part.how == Part::quoted || (open && k + 1 == parts.size() && part.to > part.from);
    if (quoted) out += '"';
    for (int i = part.from; i < part.to; ++i) {
      if (p[i] == '%' && use == NameUse::builtin && part.how != Part::variable) out += '%';
      out += p[i];
    }
    if (quoted && !(open && k + 1 == parts.size())) out += '"';
    if (part.to < n) out += p[part.to];
  }
}

void unquoteName(const ZuString &word, ZuString &out) {
  ZuString result;
  LineScanner scan(word.chars(), word.length());
  while (scan.next()) {
    const char *at = word.chars() + scan.at();
    if (scan.kind() == LineScanner::Quote) continue;
    if (scan.kind() == LineScanner::Single) result.append(at + 1, scan.length() - 2);
    else if (scan.inDouble() && scan.length() == 2 && at[0] == '\\' && at[1] == '"') result += '"';
    else result.append(at, scan.length());
  }
  out = result;
}

void splitDataWords(const CommandText &text, ZuVector &words) {
  ZuString word;
  bool have = false;
  LineScanner scan(text);
  const auto push = [&] {
    if (have) words.append(new ZuString(word));
    word.erase();
    have = false;
  };
  while (scan.next()) {
    if (scan.kind() == LineScanner::Char && !scan.inDouble() && isWhite(scan.byte())) {
      push();
      continue;
    }
    word.append(text.chars() + scan.at(), scan.length());
    have = true;
  }
  push();
}
