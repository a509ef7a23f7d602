// Variable expansion over a command line: properties first, then the
// environment; the running shell supplies the positional arguments.
#include "shell/variables.h"

#include "foundation/quoting.h"
#include "foundation/zuhash.h"
#include "shell/shell.h"

namespace {

bool isDigit(unsigned short c) { return c >= '0' && c <= '9'; }
bool isAlnum(unsigned short c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The current character of it, as the bytes it stands for.
void copyCurrent(const ZuString::Iter &it, ZuString &out) {
  out.append(it.string().chars() + it.start(), it.position() - it.start());
}

// Collects characters up to the stop character; true when it was met (and
// stepped over), false at the end of the text (typed text ends before a
// value).
bool collectTo(ZuString::Iter &it, unsigned short stop, ZuString &name) {
  for (; !it.atEnd(); ++it) {
    if (*it == stop) {
      ++it;
      return true;
    }
    copyCurrent(it, name);
  }
  return false;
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

void VariableFilter::cnv_digit(ZuString::Iter &it, ZuString &out) {
  ZuString digits;
  int n = 0;
  for (; isDigit(*it); ++it) {
    digits += static_cast<char>(*it);
    // A number past any argument list stays past it without overflowing.
    if (n < 100000000) n = n * 10 + (*it - '0');
  }
  if (const ZuString *arg = shell.argv(n)) {
    appendArgument(*arg, out);
  } else {
    out << '%' << digits;
  }
}

void VariableFilter::cnv_asterisk(ZuString::Iter &it, ZuString &out) {
  for (int n = 1; n < shell.argc(); ++n) {
    if (const ZuString *arg = shell.argv(n)) {
      appendArgument(*arg, out);
      out << ' ';
    }
  }
  ++it;   // the "*"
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
  out.erase();
  quoted = false;
  for (int i = 0; i < in.length();) {
    const int end = in.runEnd(i);
    if (in.dataAt(i)) {
      // A value expanded before (a one-line if's command) is not expanded again.
      out.append(in, i, end);
    } else {
      // A line typed whole is walked where it is.
      const ZuString typed(i == 0 && end == in.length() ? in.bytes() : ZuString(in.chars() + i, end - i));
      ZuString piece;
      spans.clear();
      ZuString::Iter it(typed);
      filterRun(it, piece);
      out.append(CommandText(piece, spans));
    }
    i = end;
  }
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
  quoted = false;
  spans.clear();
  filterRun(it, out);
}

void VariableFilter::filterRun(ZuString::Iter &it, ZuString &out) {
  while (!it.atEnd()) {
    const unsigned short c = *it;
    if (c == '\\' && quoted) {
      // An escaped quote or backslash inside quotes ends nothing.
      out += '\\';
      ++it;
      if (!it.atEnd() && (*it == '"' || *it == '\\')) {
        out += static_cast<char>(*it);
        ++it;
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      out += '"';
      ++it;
      continue;
    }
    if (c == '\'' && !quoted && singleQuotes) {
      const ZuString &text = it.string();
      const int from = it.start();
      const int n = singleQuoteSpan(text.chars() + from, text.length() - from);
      if (n > 0) {
        out.append(text.chars() + from, n);
        while (!it.atEnd() && it.start() < from + n) ++it;
        continue;
      }
    }
    if (c == '%') {
      ++it;
      const unsigned short d = *it;
      if (isDigit(d)) {
        cnv_digit(it, out);
      } else if (d == '*') {
        cnv_asterisk(it, out);
      } else if (d == '%') {
        out += '%';
        ++it;
      } else {
        ZuString name;
        const bool closed = collectTo(it, '%', name);
        if (name.empty() || expandName(name, out) != 0) {
          out << '%' << name;
          if (closed) out += '%';
        }
      }
      continue;
    }
    if (c == '$' && !quoted) {
      ++it;
      const unsigned short d = *it;
      if (isDigit(d)) {
        cnv_digit(it, out);
      } else if (d == '$') {
        out += '$';
        ++it;
      } else if (d == '*') {
        cnv_asterisk(it, out);
      } else if (d == '?') {
        out.addValueOf(shell.exitStatus());
        ++it;
      } else if (d == '{') {
        ++it;
        ZuString name;
        const bool closed = collectTo(it, '}', name);
        if (name.empty() || expandName(name, out) != 0) {
          out << "${" << name;
          if (closed) out += '}';
        }
      } else {
        ZuString name;
        for (; isAlnum(*it); ++it) name += static_cast<char>(*it);
        if (name.empty() || expandName(name, out) != 0) {
          out << '$' << name;
        }
      }
      continue;
    }
    // Plain characters up to the next one that matters, in one piece.
    const int from = it.start();
    do {
      ++it;
    } while (!it.atEnd() && *it != '"' && *it != '%' && *it != '\'' && (*it != '$' || quoted) &&
             (*it != '\\' || !quoted));
    out.append(it.string().chars() + from, it.start() - from);
  }
}
