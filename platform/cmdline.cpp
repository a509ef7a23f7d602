// The host command line: what /bin/sh -c gets for a line of the shell, and
// the words a spawned program gets. Backslashes outside quotes become "/",
// drive prefixes their roots, "nul" after a redirection /dev/null; single
// quotes pass as written; text the expanders marked as data is escaped so
// that sh splits it at blanks and expands its wildcards, and nothing else.
#include "platform/cmdline.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

#include "foundation/quoting.h"
#include "platform/host.h"

namespace host {

namespace {

bool shellOperator(int c) {
  return c == '<' || c == '>' || c == '|' || c == '&' || c == ';' || c == '(' || c == ')';
}

bool separator(int c) { return c == '\\' || c == '/'; }

// The end of a word for the translation: the end of the text, white space,
// an operator, a quote or a data mark.
bool wordEnd(int c) {
  return c == 0 || isWhite(c) || shellOperator(c) || c == '"' || c == '\'' || c == dataBegin || c == dataEnd;
}

// Characters of data that mean nothing to sh outside quotes (the wildcards
// stay open to expansion); every other one is escaped.
bool plainForSh(unsigned char c) {
  return std::isalnum(c) || c >= 0x80 || std::strchr("/.-_,:@%+*?[]", c) != nullptr;
}

// Bytes of the character at p.
int charAt(const char *p) {
  const int n = ZuEncoding::charLen(p);
  return n > 0 ? n : 1;
}

// A character for the command line. The second byte of a Shift-JIS
// character may be "\\", "`", "|", "{" or "~", which sh would read as its
// own: for sh, outside quotes such a character goes in single quotes, and
// inside double quotes a backslash goes before a "\\" or "`". (No byte of a
// UTF-8 character is below 0x80.)
void appendChar(std::string &out, const char *p, int n, bool forSh, bool inDouble) {
  bool plain = true;
  for (int k = 1; k < n && forSh; ++k) {
    const unsigned char b = static_cast<unsigned char>(p[k]);
    if (b < 0x80 && !std::isalnum(b)) plain = false;
  }
  if (plain) {
    out.append(p, n);
  } else if (inDouble) {
    out += p[0];
    for (int k = 1; k < n; ++k) {
      if (p[k] == '\\' || p[k] == '`' || p[k] == '$' || p[k] == '"') out += '\\';
      out += p[k];
    }
  } else {
    out += '\'';
    out.append(p, n);
    out += '\'';
  }
}

// A drive prefix ("X:" of a mapped drive, then a separator or the end of
// the word) or, when rooted allows it, a leading separator: the drive's
// root written to out and p stepped past the prefix. False when p holds none.
// In data a quote or an operator is text, no end of the word.
bool rootPrefix(const char *&p, std::string &out, bool rooted, bool inData) {
  const unsigned char c = *p;
  int drive = 0;
  const char after = p[0] ? p[1] ? p[2] : 0 : 0;
  const bool ends = inData ? after == 0 || isWhite(after) || after == dataEnd : wordEnd(after);
  if (std::isalpha(c) && p[1] == ':' && (separator(after) || ends) && driveMapped(std::toupper(c))) {
    drive = std::toupper(c);
    p += 2;
  } else if (rooted && separator(c)) {
    drive = getdrive();
  } else {
    return false;
  }
  const std::string root = driveRoot(drive);
  if (root == "/") {
    if (!separator(*p)) out += '/';
  } else {
    out += root;
  }
  return true;
}

// Host command line translation. shellQuotes: single quotes quote too (they do
// for sh; an OS/2 program's run-time only knows double quotes), and data
// between the marks is escaped for sh. command: the text starts with a
// command word.
void translate(const char *line, std::string &out, bool shellQuotes, bool command) {
  out.clear();
  bool inDouble = false;
  bool pathQuote = false;    // this double-quoted text is a path: translate it
  bool inData = false;
  bool wordStart = true;     // outside quotes, at the start of a word
  bool commandNext = command;  // the next word is a command word
  bool redirTarget = false;  // the next word is the target of "<" or ">"
  for (const char *p = line; *p;) {
    const char c = *p;
    if (c == dataBegin || c == dataEnd) {
      inData = c == dataBegin;
      ++p;
      continue;
    }
    if (inDouble) {
      if (inData) {
        if (c == '\\') {
          out += '/';
          ++p;
          continue;
        }
        if (shellQuotes && (c == '$' || c == '`' || c == '"')) out += '\\';
      } else if (c == '\\' && (p[1] == '"' || p[1] == '\\')) {
        // An escaped quote (or backslash) ends nothing: sh and the run-time
        // read it as one character.
        if (pathQuote && p[1] == '\\') out += "//";
        else out.append(p, 2);
        p += 2;
        continue;
      } else if (c == '"') {
        inDouble = pathQuote = false;
      } else if (pathQuote && c == '\\') {
        out += '/';
        ++p;
        continue;
      }
      const int n = charAt(p);
      appendChar(out, p, n, shellQuotes, true);
      p += n;
      continue;
    }
    if (!inData && c == '\'' && shellQuotes) {
      const int n = singleQuoteSpan(p);
      if (n > 0) {
        out.append(p, n);
        p += n;
      } else {
        out += "\\'";   // no partner: an ordinary character
        ++p;
      }
      wordStart = redirTarget = commandNext = false;
      continue;
    }
    if (!inData && c == '"') {
      const bool quotedCommand = wordStart && commandNext;
      out += *p++;
      inDouble = true;
      pathQuote = quotedCommand;
      if (wordStart) {
        if (*p == dataBegin) {
          inData = true;
          ++p;
        }
        // A quoted DOS path is known by its form alone, never by asking
        // the file system: the command word, or a word that starts with a
        // drive. Other quoted text keeps its backslashes ("\bin\b").
        if (rootPrefix(p, out, quotedCommand, inData) || quotedCommand) pathQuote = true;
      }
      wordStart = redirTarget = commandNext = false;
      continue;
    }
    if (wordStart && rootPrefix(p, out, true, inData)) {
      wordStart = redirTarget = commandNext = false;
      continue;
    }
    if (!inData && redirTarget && wordStart && (p[0] == 'n' || p[0] == 'N') && (p[1] == 'u' || p[1] == 'U') &&
        (p[2] == 'l' || p[2] == 'L') && wordEnd(p[3])) {
      out += "/dev/null";
      p += 3;
      wordStart = redirTarget = false;
      continue;
    }
    if (isWhite(c)) {
      // A line feed outside quotes joins a line continued with "^" (and a
      // line feed in data would end the command for sh): one command.
      out += inData || c == '\n' ? ' ' : c;
      ++p;
      wordStart = true;
      continue;
    }
    if (!inData && shellOperator(c)) {
      if (c == '<' || c == '>') redirTarget = true;
      else if (!(c == '&' && p > line && (p[-1] == '>' || p[-1] == '<'))) redirTarget = false;
      if (c == '|' || c == ';' || c == '(' || (c == '&' && !(p > line && (p[-1] == '>' || p[-1] == '<'))))
        commandNext = true;
      out += *p++;
      wordStart = true;
      continue;
    }
    // A value as the command word is a command name for sh, never a
    // reserved word ("then", "if") or an assignment ("X=1").
    const bool commandWord = wordStart && commandNext;
    wordStart = redirTarget = commandNext = false;
    if (c == '\\') {
      out += '/';
      ++p;
      continue;
    }
    if (inData && shellQuotes && (commandWord || !plainForSh(static_cast<unsigned char>(c)))) out += '\\';
    const int n = charAt(p);
    appendChar(out, p, n, shellQuotes, false);
    p += n;
  }
}

}  // namespace

// Double quotes as an OS/2 program's run-time reads them: they group and are
// removed; inside quotes two double quotes in a row give one.
std::string unquote(const std::string &host) {
  std::string arg;
  bool quoted = false;
  for (size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if (const int n = ZuEncoding::charLen(host.c_str() + i, static_cast<int>(host.size() - i)); n > 1) {
      arg.append(host, i, n);
      i += n - 1;
    } else if (c == dataBegin || c == dataEnd) {
      // the shell's marks are no text
    } else if (quoted && c == '\\') {
      // Inside quotes, backslashes before a quote: each pair gives one, and
      // an odd one makes the quote a character (as the C run-time reads it).
      size_t j = i;
      while (j < host.size() && host[j] == '\\') ++j;
      const size_t count = j - i;
      if (j < host.size() && host[j] == '"') {
        arg.append(count / 2, '\\');
        if (count % 2) arg += '"';
        i = count % 2 ? j : j - 1;
      } else {
        arg.append(count, '\\');
        i = j - 1;
      }
    } else if (c != '"') {
      arg += c;
    } else if (quoted && i + 1 < host.size() && host[i + 1] == '"') {
      arg += '"';
      ++i;
    } else {
      quoted = !quoted;
    }
  }
  return arg;
}

// A spawn word as the program gets it: the host translation, then unquote.
std::string runtimeWord(const char *word, bool command) {
  std::string host;
  translate(word, host, false, command);
  return unquote(host);
}

void hostCommandLine(const char *line, std::string &out) { translate(line ? line : "", out, true, true); }

void shellLine(const char *line, std::string &out) {
  hostCommandLine(line, out);
  if (!out.empty() && (out[0] == '-' || out[0] == '+')) out.insert(0, 1, ' ');
}

}  // namespace host
