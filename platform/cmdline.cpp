// The host command line: what /bin/sh -c gets for a line of the shell, and
// the words a spawned program gets. Backslashes outside quotes become "/",
// drive prefixes their roots, "nul" after a redirection /dev/null; single
// quotes pass as written; text that came from a value (a span of its
// CommandText) is escaped so that sh splits it at blanks and expands its
// wildcards, and nothing else.
#include "platform/cmdline.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

#include "foundation/commandtext.h"
#include "foundation/lexer.h"
#include "foundation/quoting.h"
#include "platform/host.h"

namespace host {

namespace {

bool shellOperator(int c) {
  return c == '<' || c == '>' || c == '|' || c == '&' || c == ';' || c == '(' || c == ')';
}

bool separator(int c) { return c == '\\' || c == '/'; }

// The end of a word for the translation: the end of the text, white space,
// an operator or a quote.
bool wordEnd(int c) { return c == 0 || isWhite(c) || shellOperator(c) || c == '"' || c == '\''; }

// Characters of data that mean nothing to sh outside quotes (the wildcards
// stay open to expansion); every other one is escaped.
bool plainForSh(unsigned char c) {
  return std::isalnum(c) || c >= 0x80 || std::strchr("/.-_,:@%+*?[]", c) != nullptr;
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
// the word) or, when rooted allows it, a leading separator at i: the drive's
// root written to out and i stepped past the prefix. False when none is
// there. The prefix is of one origin; in data a quote or an operator is
// text, no end of the word; the end of a span ends the word.
bool rootPrefix(const CommandText &line, int &i, std::string &out, bool rooted) {
  const char *p = line.chars() + i;
  const int run = line.runEnd(i) - i;
  const bool inData = line.dataAt(i);
  const unsigned char c = *p;
  int drive = 0;
  const char after = run > 2 ? p[2] : 0;
  const bool ends = run <= 2 || (inData ? after == 0 || isWhite(after) : wordEnd(after));
  if (run >= 2 && std::isalpha(c) && p[1] == ':' && (separator(after) || ends) && driveMapped(std::toupper(c))) {
    drive = std::toupper(c);
    i += 2;
  } else if (rooted && run >= 1 && separator(c)) {
    drive = getdrive();
  } else {
    return false;
  }
  const std::string root = driveRoot(drive);
  if (root == "/") {
    if (!(i < line.length() && separator(line.chars()[i]))) out += '/';
  } else {
    out += root;
  }
  return true;
}

// Host command line translation. shellQuotes: single quotes quote too (they do
// for sh; an OS/2 program's run-time only knows double quotes), and data is
// escaped for sh. command: the text starts with a command word.
void translate(const CommandText &line, std::string &out, bool shellQuotes, bool command) {
  out.clear();
  const char *const s = line.chars();
  const int len = line.length();
  bool pathQuote = false;    // this double-quoted text is a path: translate it
  bool wordStart = true;     // outside quotes, at the start of a word
  bool commandNext = command;  // the next word is a command word
  bool redirTarget = false;  // the next word is the target of "<" or ">"
  LineScanner scan(line);
  while (scan.next()) {
    int i = scan.at();
    const char c = s[i];
    const char *p = s + i;
    const bool inData = scan.inData();
    const int run = scan.runEnd() - i;   // bytes of this origin from i
    if (scan.kind() == LineScanner::Single && !shellQuotes) {
      scan.skipTo(i + 1);   // the run-time knows no single quotes: a character
    } else if (scan.kind() == LineScanner::Single) {
      out.append(p, scan.length());
      wordStart = redirTarget = commandNext = false;
      continue;
    }
    if (scan.inDouble()) {
      if (inData) {
        if (c == '\\') {
          out += '/';
          continue;
        }
        if (shellQuotes && (c == '$' || c == '`' || c == '"')) out += '\\';
      } else if (c == '\\' && scan.length() == 2) {
        // An escaped quote (or backslash) ends nothing: sh and the run-time
        // read it as one character.
        if (pathQuote && p[1] == '\\') out += "//";
        else out.append(p, 2);
        continue;
      } else if (scan.kind() == LineScanner::Quote) {
        pathQuote = false;
      } else if (pathQuote && c == '\\') {
        out += '/';
        continue;
      }
      appendChar(out, p, scan.length(), shellQuotes, true);
      continue;
    }
    if (!inData && c == '\'' && shellQuotes) {
      out += "\\'";   // no partner: an ordinary character
      wordStart = redirTarget = commandNext = false;
      continue;
    }
    if (scan.kind() == LineScanner::Quote) {
      const bool quotedCommand = wordStart && commandNext;
      out += c;
      ++i;
      pathQuote = quotedCommand;
      // A quoted DOS path is known by its form alone, never by asking the
      // file system: the command word, or a word that starts with a drive.
      // Other quoted text keeps its backslashes ("\bin\b"); so does the
      // text of a single-quoted span.
      if (wordStart && i < len && line.originAt(i) != Origin::SingleQuoted &&
          (rootPrefix(line, i, out, quotedCommand) || quotedCommand))
        pathQuote = true;
      scan.skipTo(i);
      wordStart = redirTarget = commandNext = false;
      continue;
    }
    if (wordStart && rootPrefix(line, i, out, true)) {
      scan.skipTo(i);
      wordStart = redirTarget = commandNext = false;
      continue;
    }
    if (!inData && redirTarget && wordStart && run >= 3 && (p[0] == 'n' || p[0] == 'N') &&
        (p[1] == 'u' || p[1] == 'U') && (p[2] == 'l' || p[2] == 'L') && (run == 3 || wordEnd(p[3]))) {
      out += "/dev/null";
      scan.skipTo(i + 3);
      wordStart = redirTarget = false;
      continue;
    }
    if (isWhite(c)) {
      // A line feed outside quotes joins a line continued with "^" (and a
      // line feed in data would end the command for sh): one command.
      out += inData || c == '\n' ? ' ' : c;
      wordStart = true;
      continue;
    }
    if (!inData && shellOperator(c)) {
      const bool afterRedirect = i > 0 && !line.dataAt(i - 1) && (s[i - 1] == '>' || s[i - 1] == '<');
      if (c == '<' || c == '>') redirTarget = true;
      else if (!(c == '&' && afterRedirect)) redirTarget = false;
      if (c == '|' || c == ';' || c == '(' || (c == '&' && !afterRedirect)) commandNext = true;
      out += c;
      wordStart = true;
      continue;
    }
    // A value as the command word is a command name for sh, never a
    // reserved word ("then", "if") or an assignment ("X=1").
    const bool commandWord = wordStart && commandNext;
    wordStart = redirTarget = commandNext = false;
    if (c == '\\') {
      out += '/';
      if (scan.length() > 1) scan.skipTo(i + 1);   // the byte after it is read on its own
      continue;
    }
    if (inData && shellQuotes && (commandWord || !plainForSh(static_cast<unsigned char>(c)))) out += '\\';
    appendChar(out, p, scan.length(), shellQuotes, false);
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
std::string runtimeWord(const CommandText &word, bool command) {
  std::string host;
  translate(word, host, false, command);
  return unquote(host);
}

void hostCommandLine(const CommandText &line, std::string &out) { translate(line, out, true, true); }

void hostCommandLine(const char *line, std::string &out) { hostCommandLine(CommandText(line ? line : ""), out); }

void shellLine(const CommandText &line, std::string &out) {
  hostCommandLine(line, out);
  if (!out.empty() && (out[0] == '-' || out[0] == '+')) out.insert(0, 1, ' ');
}

}  // namespace host
