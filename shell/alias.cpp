// Alias texts: their "$" macros, and the DOS-style argument rewrite of "$@".
#include <cstring>
#include <vector>

#include "foundation/lexer.h"
#include "shell/shell.h"

void dosStyleArgs(const CommandText &args, CommandText &out) {
  const char *s = args.chars();
  bool wordStart = true;
  for (int i = 0; i < args.length();) {
    const Origin origin = args.originAt(i);
    // A value's characters after its first go on the same span.
    const bool continues = i > 0 && args.runEnd(i - 1) == args.runEnd(i);
    const auto appendFrom = [&](Origin o, const char *p, int k) { out.appendFrom(o, p, k, continues); };
    const int n = args.charLen(i);
    if (n > 1) {
      appendFrom(origin, s + i, n);
      i += n;
      wordStart = false;
      continue;
    }
    const char c = s[i++];
    if (c == '-' && wordStart) {
      appendFrom(origin, "/", 1);
    } else if (c == '/' || c == '\\') {
      // A trailing separator names the directory itself.
      if (i >= args.length() || isWhite(s[i])) appendFrom(origin, "\\.", 2);
      else appendFrom(origin, "\\", 1);
    } else {
      appendFrom(origin, &c, 1);
    }
    wordStart = isWhite(c);
  }
}

void dosStyleArgs(const ZuString &args, ZuString &out) {
  CommandText dos;
  dosStyleArgs(CommandText(args), dos);
  out += dos.bytes();
}

namespace {

// The macro after a "$" at q appended to out: the bytes it took after the
// "$" (0 when the "$" is ordinary text).
int expandMacro(const char *q, const std::vector<CommandText> &argv, const CommandText &args, CommandText &out) {
  const char m = *q;
  if (m >= '0' && m <= '9') {
    const char *p = q;
    size_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
      if (n < 100000000) n = n * 10 + (*p - '0');
    if (n < argv.size()) out.append(argv[n]);
    if (*p == '*') {
      ++p;
      for (size_t i = n + 1; i < argv.size(); ++i) {
        out << ' ';
        out.append(argv[i]);
      }
    }
    return static_cast<int>(p - q);
  }
  const char *macro = nullptr;
  switch (m) {
    case '$': macro = "$"; break;
    case '*':
      out.append(args);
      return 1;
    case 'b': case 'B': macro = "|"; break;
    case 'g': case 'G': macro = ">"; break;
    case 'l': case 'L': macro = "<"; break;
    case 'p': case 'P': macro = "%"; break;
    case 'q': case 'Q': macro = "`"; break;
    case 't': case 'T': macro = " ;"; break;
    case '@':
      dosStyleArgs(args, out);
      return 1;
    default:
      out << '$';   // the next character is ordinary text
      return 0;
  }
  out << macro;
  return 1;
}

}  // namespace

void expandAliasMacros(const ZuString &text, const std::vector<CommandText> &argv, const CommandText &args,
                       CommandText &out) {
  const char *p = text.chars();
  if (!std::strchr(p, '$')) {
    out << text.chars() << ' ';
    out.append(args);
    return;
  }
  const int n = text.length();
  LineScanner scan(p, n);
  while (scan.next()) {
    // Single-quoted text is text for every stage, the macros too:
    // alias f awk '{print $1}'. So is a character of more bytes.
    if (scan.kind() != LineScanner::Char || scan.length() > 1 || scan.byte() != '$') {
      out.appendTyped(p + scan.at(), scan.length());
      continue;
    }
    scan.skipTo(scan.at() + 1 + expandMacro(p + scan.at() + 1, argv, args, out));
  }
}

void expandAliasMacros(const ZuString &text, const ZuVector &argv, const ZuString &args, ZuString &out) {
  std::vector<CommandText> words;
  for (int i = 0; i < argv.size(); ++i) words.emplace_back(*argv.str(i));
  CommandText expanded;
  expandAliasMacros(text, words, args, expanded);
  out += expanded.bytes();
}
