// Alias texts: their "$" macros, and the DOS-style argument rewrite of "$@".
#include <cstring>

#include "foundation/quoting.h"
#include "shell/shell.h"

void dosStyleArgs(const ZuString &args, ZuString &out) {
  const char *p = args.chars();
  bool wordStart = true;
  while (*p) {
    const int n = ZuEncoding::charLen(p);
    if (n > 1) {
      out.append(p, n);
      p += n;
      wordStart = false;
      continue;
    }
    const char c = *p++;
    if (c == '-' && wordStart) {
      out += '/';
    } else if (c == '/' || c == '\\') {
      // A trailing separator names the directory itself.
      if (!*p || isWhite(*p)) out << "\\.";
      else out += '\\';
    } else {
      out += c;
    }
    wordStart = isWhite(c);
  }
}

void expandAliasMacros(const ZuString &text, const ZuVector &argv, const ZuString &args, ZuString &out) {
  const char *p = text.chars();
  if (!std::strchr(p, '$')) {
    out << text << ' ' << args;
    return;
  }
  bool quoted = false;
  while (*p) {
    // Single-quoted text is text for every stage, the macros too:
    // alias f awk '{print $1}'.
    if (const int span = !quoted && *p == '\'' ? singleQuoteSpan(p) : 0; span > 0) {
      out.append(p, span);
      p += span;
      continue;
    }
    if (*p != '$') {
      if (*p == '"') quoted = !quoted;
      const int n = ZuEncoding::charLen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    const char m = p[1];
    if (m >= '0' && m <= '9') {
      p += 1;
      int n = 0;
      for (; *p >= '0' && *p <= '9'; ++p)
        if (n < 100000000) n = n * 10 + (*p - '0');
      if (n < argv.size()) out << *argv.str(n);
      if (*p == '*') {
        ++p;
        for (int i = n + 1; i < argv.size(); ++i) out << ' ' << *argv.str(i);
      }
      continue;
    }
    const char *macro = nullptr;
    switch (m) {
      case '$': macro = "$"; break;
      case '*': macro = args.chars(); break;
      case 'b': case 'B': macro = "|"; break;
      case 'g': case 'G': macro = ">"; break;
      case 'l': case 'L': macro = "<"; break;
      case 'p': case 'P': macro = "%"; break;
      case 'q': case 'Q': macro = "`"; break;
      case 't': case 'T': macro = " ;"; break;
      case '@':
        dosStyleArgs(args, out);
        p += 2;
        continue;
      default:
        break;
    }
    if (macro) {
      out << macro;
      p += 2;
    } else {
      out += '$';   // the next character is ordinary text
      ++p;
    }
  }
}
