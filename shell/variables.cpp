// Variable expansion over a command line: properties first, then the
// environment; the running shell supplies the positional arguments.
#include "shell/variables.h"

#include "foundation/lexer.h"
#include "foundation/zuhash.h"
#include "shell/shell.h"

namespace {

bool isDigit(unsigned short c) { return c >= '0' && c <= '9'; }
bool isAlnum(unsigned short c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The name at j of text, up to stop (a character of its own) or end:
// true when stop was met; j goes past it.
bool collectTo(const CommandText &text, int &j, int end, char stop, ZuString &name) {
  const int from = j;
  while (j < end && text.chars()[j] != stop) j += text.charLen(j);
  name.assign(text.chars() + from, j - from);
  if (j >= end) return false;
  ++j;
  return true;
}

// Elements between ";" joined by blanks, each holding white space quoted.
void listForm(const char *value, ZuString &out) {
  bool first = true;
  const char *p = value;
  for (;;) {
    const char *end = p;
    while (*end && *end != ';') ++end;
    if (!first) out += ' ';
    first = false;
    bool white = false;
    for (const char *q = p; q < end; ++q)
      if (isWhite(*q)) white = true;
    if (white) out += '"';
    out.append(p, static_cast<int>(end - p));
    if (white) out += '"';
    if (!*end) break;
    p = end + 1;
  }
}

}  // namespace

int VariableFilter::lookup(ZuString &name, ZuString &value) {
  ZuString result;
  const int r = appendValue(name, result);
  value = result;
  return r;
}

int VariableFilter::appendValue(const ZuString &name, ZuString &out) {
  ZuString var(name);
  ZuString modifier;
  bool hasModifier = false;
  const int dot = name.findLastOf(".");
  if (dot == 0) {
    var.assign(name.chars() + 1, name.length() - 1);
  } else if (dot > 0) {
    var.assign(name.chars(), dot);
    modifier.assign(name.chars() + dot + 1, name.length() - dot - 1);
    hasModifier = true;
  }

  ZuString key(var);
  key.downcase();
  const char *found = nullptr;
  int where = 0;   // 1 properties, 2 environment
  if (const ZuString *p = properties.getString(key.chars())) {
    found = p->chars();
    where = 1;
  } else if ((found = getEnv(var.chars())) != nullptr) {
    where = 2;
  }
  // With no variable of that name, errorlevel is the shell's exit status; ? always is.
  ZuString status;
  if ((!found && key == "errorlevel") || var == "?") {
    status.addValueOf(shell.exitStatus());
    found = status.chars();
  }

  if (hasModifier && modifier == "defined") {
    out.addValueOf(where);
    return 0;
  }
  if (hasModifier && modifier == "length") {
    out.addValueOf(found ? ZuString(found).length() : 0);
    return 0;
  }
  if (hasModifier && modifier == "split") {
    if (found) listForm(found, out);
    return 0;
  }
  if (!found) return 1;
  out << found;
  return 0;
}

void VariableFilter::argumentNumbered(const CommandText &text, int &j, int end, ZuString &out) {
  const char *s = text.chars();
  const int from = j;
  int n = 0;
  for (; j < end && isDigit(s[j]); ++j)
    if (n < 100000000) n = n * 10 + (s[j] - '0');   // a number past any argument list stays past it
  if (const ZuString *arg = shell.argv(n)) {
    appendArgument(*arg, out);
  } else {
    out += '%';
    out.append(s + from, j - from);
  }
}

void VariableFilter::allArguments(ZuString &out) {
  for (int n = 1; n < shell.argc(); ++n) {
    if (const ZuString *arg = shell.argv(n)) {
      appendArgument(*arg, out);
      out << ' ';
    }
  }
}

void VariableFilter::appendData(ZuString &out, Origin origin, const char *text, int n) {
  if (n <= 0) return;
  const int begin = out.length();
  out.append(text, n);
  spans.push_back({begin, out.length(), origin});
}

void VariableFilter::appendArgument(const ZuString &arg, ZuString &out) {
  if (!asData) {
    out << arg;
    return;
  }
  // Data whose pairs of double quotes still group: a pair stays as written
  // around the data it holds, everything else (a lone quote too) is data.
  // Scripts pass "a b" on as one word, and nothing in an argument becomes
  // an operator or an expansion.
  const char *text = arg.chars();
  const int n = arg.length();
  int i = 0;
  while (i < n) {
    int j = i;
    while (j < n && text[j] != '"') ++j;
    int close = j + 1;
    while (close < n && text[close] != '"') ++close;
    if (j >= n || close >= n) {   // no pair of quotes left
      appendData(out, Origin::Argument, text + i, n - i);
      return;
    }
    appendData(out, Origin::Argument, text + i, j - i);
    out += '"';
    appendData(out, Origin::Argument, text + j + 1, close - j - 1);
    out += '"';
    i = close + 1;
  }
}

int VariableFilter::expandName(const ZuString &name, ZuString &out) {
  if (!asData) return appendValue(name, out);
  ZuString value;
  if (appendValue(name, value) != 0) return -1;
  appendData(out, Origin::Value, value.chars(), value.length());
  return 0;
}

void VariableFilter::expand(const CommandText &in, CommandText &out) {
  ZuString bytes;
  bytes.keep(in.length());   // one block: every command line with a variable comes here
  spans.clear();
  walk(in, bytes);
  out = CommandText(bytes, spans);
}

bool VariableFilter::applies(const ZuString &text) {
  const char *s = text.chars();
  const int n = text.length();
  for (int i = 0; i < n; ++i) {
    if (s[i] == '%' || s[i] == '$' || s[i] == '\0') return true;
  }
  return false;
}

void VariableFilter::filter(ZuString::Iter &it, ZuString &out) {
  const ZuString &text = it.string();
  spans.clear();
  walk(CommandText(text.chars() + it.start(), text.length() - it.start()), out);
}

void VariableFilter::walk(const CommandText &in, ZuString &out) {
  const char *const s = in.chars();
  // Text passed on as it is waits here, to go out in one piece.
  int keptFrom = 0, keptTo = 0;
  const auto flush = [&] {
    if (keptTo > keptFrom) out.append(s + keptFrom, keptTo - keptFrom);
    keptFrom = keptTo = 0;
  };
  LineScanner scan(in);
  while (scan.next()) {
    const int at = scan.at();
    const char c = s[at];
    const bool single = scan.kind() == LineScanner::Single && !singleQuotes;
    if (scan.inData() || c == '\0' || single || ((c == '%' || c == '$') && scan.kind() == LineScanner::Char))
      flush();
    if (scan.inData()) {
      // A value expanded before (a one-line if's command) is not expanded again.
      const int end = scan.runEnd();
      appendData(out, scan.origin(), s + at, end - at);
      scan.skipTo(end);
      continue;
    }
    if (c == '\0') break;   // the text ends there
    if (scan.kind() == LineScanner::Single && !singleQuotes) {
      out += c;   // a document's single quotes are text
      scan.skipTo(at + 1);
      continue;
    }
    const int end = scan.runEnd();
    int j = at + 1;
    if (c == '%' && scan.kind() == LineScanner::Char) {
      const char d = j < end ? s[j] : '\0';
      if (isDigit(d)) {
        argumentNumbered(in, j, end, out);
      } else if (d == '*') {
        allArguments(out);
        ++j;
      } else if (d == '%') {
        out += '%';
        ++j;
      } else {
        ZuString name;
        const bool closed = collectTo(in, j, end, '%', name);
        if (name.empty() || expandName(name, out) != 0) {
          out << '%' << name;
          if (closed) out += '%';
        }
      }
      scan.skipTo(j);
      continue;
    }
    if (c == '$' && scan.kind() == LineScanner::Char && !scan.inDouble()) {
      const char d = j < end ? s[j] : '\0';
      if (isDigit(d)) {
        argumentNumbered(in, j, end, out);
      } else if (d == '$') {
        out += '$';
        ++j;
      } else if (d == '*') {
        allArguments(out);
        ++j;
      } else if (d == '?') {
        out.addValueOf(shell.exitStatus());
        ++j;
      } else if (d == '{') {
        ++j;
        ZuString name;
        const bool closed = collectTo(in, j, end, '}', name);
        if (name.empty() || expandName(name, out) != 0) {
          out << "${" << name;
          if (closed) out += '}';
        }
      } else {
        const int from = j;
        while (j < end && isAlnum(static_cast<unsigned char>(s[j]))) ++j;
        const ZuString name(s + from, j - from);
        if (name.empty() || expandName(name, out) != 0) out << '$' << name;
      }
      scan.skipTo(j);
      continue;
    }
    // A quote, a single-quoted span, an escaped quote or backslash inside
    // quotes, any other character: as it is, with the single bytes after it
    // that begin nothing.
    int to = at + scan.length();
    while (to < end) {
      const unsigned char u = static_cast<unsigned char>(s[to]);
      if (u >= 0x80 || u == '%' || u == '$' || u == '"' || u == '\'' || u == '\\' || u == '`' || u == '\0') break;
      ++to;
    }
    if (to > at + scan.length()) scan.skipTo(to);
    if (keptTo != at) {
      flush();
      keptFrom = at;
    }
    keptTo = to;
  }
  flush();
}
