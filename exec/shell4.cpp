// Command-line expansion: the redirections and the pipe of a built-in command,
// folder abbreviations, back-quotes, and the here-documents and "|&" of an
// external command line.
#include "exec/shell4.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "exec/backquote.h"
#include "foundation/lexer.h"
#include "exec/mysystem.h"
#include "foundation/quoting.h"
#include "fs/zudir.h"
#include "platform/host.h"
#include "shell/shell.h"
#include "shell/variables.h"

namespace {

ZuVector &extraDocuments() {
  static ZuVector files;
  return files;
}

// Back-quotes are off without the option; its value, when a number, is the
// longest line they may make (up to 16 MiB), else 1024 bytes.
int backquoteLimit() {
  const ZuString *value = properties.getString("backquote");
  if (!value) return 0;
  constexpr long most = 16L << 20;
  long n = 0;
  const char *p = value->chars();
  for (; *p >= '0' && *p <= '9'; ++p)
    if (n <= most) n = n * 10 + (*p - '0');
  if (*p || p == value->chars() || n <= 0) return 1024;
  return static_cast<int>(n > most ? most : n);
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}


}  // namespace

void removeExtraDocuments() {
  ZuVector &files = extraDocuments();
  while (files.size() > 0) {
    ZuObject *name = files.pop();
    host::remove(static_cast<ZuString *>(name)->chars());
    delete name;
  }
}

ExtraDocumentScope::ExtraDocumentScope() {
  ZuVector &files = extraDocuments();
  while (files.size() > 0) saved.append(files.shift());
}

ExtraDocumentScope::~ExtraDocumentScope() {
  removeExtraDocuments();
  ZuVector &files = extraDocuments();
  while (saved.size() > 0) files.append(saved.shift());
}

namespace {

// A character that explode4internal copies as it is wherever it stands in a
// word: no quote, redirection, back-quote, blank or expansion start.
bool plainInWord(const char *p) {
  switch (*p) {
    case '\0': case '"': case '\'': case '>': case '`':
    case '~': case '.':
      return false;
    case '1': case '2':
      return p[1] != '>';
    default:
      return !isWhite(*p);
  }
}

// Text that explode4internal gives back as it is: each typed byte begins
// nothing (no quote, redirection, back-quote, folder or document), and the
// rest is data. Most arguments are such text.
bool passesAsIs(const CommandText &text) {
  for (const CommandText::Span &span : text.spans())
    if (!isData(span.origin)) return false;
  const char *s = text.chars();
  const int n = text.length();
  for (int i = 0; i < n;) {
    const int end = text.runEnd(i);
    if (text.dataAt(i)) {
      if (std::memchr(s + i, '\0', end - i)) return false;
    } else {
      for (; i < end; ++i) {
        switch (s[i]) {
          case '\0': case '"': case '\'': case '`': case '~': case '.': case '<': case '>':
            return false;
          default:
            break;
        }
      }
    }
    i = end;
  }
  return true;
}

}  // namespace

int isFolder(const char *p, int quoted, int atWordStart, int avail) {
  if (!atWordStart || quoted || avail <= 0) return 0;
  if (*p == '~' && (getEnv("HOME") || getEnv("USERPROFILE")) && properties.get("tilde")) {
    int n = 1;
    while (n < avail && isNameChar(p[n])) ++n;
    return n;
  }
  if (avail >= 3 && p[0] == '.' && p[1] == '.' && p[2] == '.' && properties.get("dots")) {
    int n = 3;
    while (n < avail && p[n] == '.') ++n;
    return n;
  }
  return 0;
}

void expandFolder(const char *&p, int n, CommandText &out, bool asData) {
  const ZuString abbreviation(p, n);
  ZuString expansion;
  ZuDir::filter(abbreviation.chars(), expansion);
  p += n;
  if (asData) {
    // A HOME holding "$(...)" or a quote is a directory name, nothing more.
    out.appendTyped('"');
    out.appendFrom(Origin::Value, expansion);
    out.appendTyped('"');
  } else if (expansion.findOf(" \t\v\r\n") >= 0) {
    out.appendTyped('"');
    out.appendTyped(expansion);
    out.appendTyped('"');
  } else {
    out.appendTyped(expansion);
  }
}

const char *redirectMode(const char *&p) {
  if (*p != '>') return "w";
  ++p;
  return "a";
}

void readRedirectTarget(const CommandText &text, const char *&p, ZuString &name) {
  name.erase();
  const char *const base = text.chars();
  const char *const stop = base + text.length();
  while (p < stop && isWhite(*p)) ++p;
  while (p < stop && *p) {
    const int i = static_cast<int>(p - base);
    if (text.dataAt(i)) {
      // A value is a name, never expanded a second time.
      if (isWhite(*p)) break;
      const int n = text.charLen(i);
      name.append(p, n);
      p += n;
      continue;
    }
    // Typed text up to the next value: the word reader's rules.
    const ZuString typed(p, text.runEnd(i) - i);
    const char *q = typed.chars();
    ZuString word;
    const int r = TovdosShell::readWord(q, word);
    name << word;
    p += q - typed.chars();
    if (r != -1) break;   // a blank or an operator ends the word
  }
  name.slash2yen();
}

namespace {

// The byte at p of text was typed: it may be an operator.
bool typedAt(const CommandText &text, const char *p) {
  return p < text.chars() + text.length() && !text.dataAt(static_cast<int>(p - text.chars()));
}

}  // namespace

Writer *openRedirectFile(const CommandText &text, const char *&p) {
  const char *mode = typedAt(text, p) ? redirectMode(p) : "w";   // a value's ">" is a name
  ZuString name;
  readRedirectTarget(text, p, name);
  if (name.empty()) {
    conErr << "syntax error near unexpected token `newline'\n";
    return nullptr;
  }
  // Scripts send output to nul all the time: discard it without a file.
  if (host::isNulDevice(name.chars())) return new NullWriter;
  FileWriter *writer = new FileWriter(name.chars(), mode);
  if (writer->ok()) return writer;
  std::fflush(stderr);
  std::perror(name.chars());
  delete writer;
  return nullptr;
}

namespace {

// After "1>" or "2>": "&" and the other stream's digit forwards to that
// stream, "&-" discards, anything else names a file. 0, or -1 after a message.
int redirectStream(TovdosShell &shell, const CommandText &text, const char *&p, bool error) {
  Writer **mine = error ? shell.errSlot() : shell.outSlot();
  Writer **other = error ? shell.outSlot() : shell.errSlot();
  Writer *w;
  const bool typed = typedAt(text, p) && typedAt(text, p + 1);
  if (typed && p[0] == '&' && p[1] == (error ? '1' : '2')) {
    p += 2;
    // Already forwarding the other way: both keep going where they go.
    const WriterClone *clone = dynamic_cast<const WriterClone *>(*other);
    if (clone && clone->forwardsTo(mine)) return 0;
    w = new WriterClone(other);
  } else if (typed && p[0] == '&' && p[1] == '-') {
    p += 2;
    w = new NullWriter;
  } else if (!(w = openRedirectFile(text, p))) {
    conErr << (error ? "can't redirect stderr.\n" : "can't redirect stdout.\n");
    return -1;
  }
  if (error) shell.setErr(w);
  else shell.setOut(w);
  return 0;
}

}  // namespace

int TovdosShell::explode4internal(const CommandText &args, CommandText &out, ZuString *input) {
  CommandText left, right;
  const int limit = backquoteLimit();
  // Values stay data in the program after the bar; the built-in's own
  // arguments get them as plain text, a back-quote in them not run.
  args.splitAt("|", left, right, limit > 0);
  if (!right.empty()) {
    const bool both = right.chars()[0] == '&' && !right.dataAt(0);
    // The program's side is a line for a program like any other: its
    // here-documents are read, never run as commands.
    CommandText program;
    if (explode4external(right.slice(both ? 1 : 0), program) != 0) return -1;
    PipeWriter *pipe = new PipeWriter(program);
    if (!pipe->ok()) {
      std::fflush(stderr);
      std::perror(program.chars());
      delete pipe;
      return -1;
    }
    setOut(pipe);
    if (both) setErr(new WriterClone(outSlot()));
  }
  if (passesAsIs(left)) {
    out = left;
    return 0;
  }
  out.erase();
  char previous = ' ';
  const char *const base = left.chars();
  // Typed text passed on as it is waits here, to go out in one piece.
  int pendingFrom = 0, pendingTo = 0;
  const auto flush = [&] {
    if (pendingTo > pendingFrom) out.appendTyped(base + pendingFrom, pendingTo - pendingFrom);
    pendingFrom = pendingTo = 0;
  };
  const auto keep = [&](int at, int len) {
    if (pendingTo != at) {
      flush();
      pendingFrom = at;
    }
    pendingTo = at + len;
  };
  LineScanner scan(left);
  // The plain characters after the first of a word, up to from, in one
  // piece: none of them starts anything below (an escaped quote inside
  // quotes is two of them).
  const auto plainRun = [&](int from, bool inQuotes) {
    int q = from;
    const int stop = scan.runEnd();
    while (q < stop) {
      const char *c = base + q;
      if (static_cast<unsigned char>(*c) >= 0x80) {
        const int len = ZuEncoding::charLen(c, stop - q);
        q += len > 0 ? len : 1;
      } else if (!plainInWord(c)) {
        break;
      } else {
        q += inQuotes && *c == '\\' && q + 1 < stop && (c[1] == '"' || c[1] == '\\') ? 2 : 1;
      }
    }
    if (q > from) {
      keep(from, q - from);
      scan.skipTo(q);
    }
  };
  while (scan.next()) {
    const int at = scan.at();
    const char *p = base + at;
    const char first = *p;
    if (first == '\0') break;
    if (scan.kind() == LineScanner::Single || scan.kind() == LineScanner::Quote) {
      keep(at, scan.length());
      if (scan.kind() == LineScanner::Quote) plainRun(at + 1, !scan.inDouble());
      previous = first;
      continue;
    }
    flush();
    if (scan.inData()) {
      // A value is text: no quote, redirection, folder or back-quote in it;
      // copied in one piece.
      const int end = scan.runEnd();
      out.append(left, at, end);
      previous = base[end - 1];
      scan.skipTo(end);
      continue;
    }
    const bool quoted = scan.inDouble();
    const int runEnd = scan.runEnd();
    const int n = isFolder(p, quoted, isWhite(previous), runEnd - at);
    if (quoted && first == '\\' && scan.length() == 2) {
      // An escaped quote (or backslash) inside quotes ends nothing.
      out.appendTyped(p, 2);
    } else if (n > 0) {
      expandFolder(p, n, out, false);
    } else if (!quoted && first == '<' && at + 1 < runEnd && (p[1] == '<' || p[1] == '=')) {
      // The document is read whatever the command: none of its lines runs.
      if (readHereDocument(p) < 0) return -1;
      if (input) *input = hereDocFile;
    } else if (!quoted && first == '<' && input) {
      ++p;
      readRedirectTarget(left, p, *input);
      if (input->empty()) {
        conErr << "syntax error near unexpected token `newline'\n";
        return -1;
      }
    } else if (!quoted && first == '>') {
      ++p;
      Writer *w = openRedirectFile(left, p);
      if (!w) {
        conErr << "can't redirect stdout.\n";
        return -1;
      }
      setOut(w);
    } else if (!quoted && first == '1' && p[1] == '>' && at + 1 < runEnd) {
      if (!right.empty()) {
        conErr << "ambigous redirect.\n";
        return -1;
      }
      p += 2;
      if (redirectStream(*this, left, p, false) < 0) return -1;
    } else if (!quoted && first == '2' && p[1] == '>' && at + 1 < runEnd) {
      p += 2;
      if (redirectStream(*this, left, p, true) < 0) return -1;
    } else if (first == '`' && limit > 0) {
      ++p;
      ZuString captured;
      const int r = captureBackquote(left, p, captured, limit - out.length(), *this);
      if (r == -1) conErr << "over flow commandline.\n";
      if (r < 0) return -1;
      out.appendTyped(captured);
      out.trim();
      if (*p == '`') ++p;
    } else {
      keep(at, scan.length());
      if (!isWhite(first)) plainRun(at + scan.length(), quoted);
      previous = first;
      continue;
    }
    // Whatever read past the piece on its own goes on from there.
    if (p != base + at) scan.skipTo(static_cast<int>(p - base));
    previous = first;
  }
  flush();
  return 0;
}

int TovdosShell::explode4internal(const CommandText &args, ZuString &out, ZuString *input) {
  CommandText expanded;
  const int r = explode4internal(args, expanded, input);
  out = expanded.bytes();
  return r;
}

int TovdosShell::explode4external(const CommandText &line, CommandText &out) {
  removeExtraDocuments();   // left over from a command that never ran
  CommandText word, rest;
  line.splitFirstWord(word, rest);
  out.erase();
  // The command word's abbreviations, when it starts with typed text; its
  // separators in DOS form.
  for (int i = 0; i < word.length();) {
    const int end = word.runEnd(i);
    const ZuString run(word.chars() + i, end - i);
    ZuString filtered;
    if (i == 0 && !word.dataAt(0)) ZuDir::filter(run.chars(), filtered);
    else ZuDir::f2b(run.chars(), filtered);
    out.appendFrom(word.originAt(i), filtered);
    i = end;
  }
  if (rest.empty()) return 0;
  out.appendTyped(' ');
  const int limit = backquoteLimit();
  bool wordStart = true;
  const char *const base = rest.chars();
  LineScanner scan(rest);
  while (scan.next()) {
    const int at = scan.at();
    const char *p = base + at;
    const char c = *p;
    if (c == '\0') break;
    if (scan.inData()) {
      // A variable's value: data, passed on whole.
      const int end = scan.runEnd();
      out.append(rest, at, end);
      scan.skipTo(end);
      wordStart = false;
      continue;
    }
    const bool quoted = scan.inDouble();
    const int runEnd = scan.runEnd();
    const int n = scan.kind() == LineScanner::Char ? isFolder(p, quoted, wordStart, runEnd - at) : 0;
    if (scan.kind() == LineScanner::Single || (quoted && c == '\\' && scan.length() == 2)) {
      out.appendTyped(p, scan.length());   // a single-quoted span; \" or \\ inside quotes
      wordStart = false;
    } else if (n > 0) {
      expandFolder(p, n, out, true);
      wordStart = false;
    } else if (c == '`' && limit > 0) {
      ++p;
      const bool empty = !*p || (*p == '`' && p[1] != '`');
      ZuString captured;
      const int r = captureBackquote(rest, p, captured, limit - out.length(), *this);
      if (r == -1) conErr << "Over flow commandline.\n";
      if (r < 0) {
        removeExtraDocuments();
        return -1;
      }
      if (empty) out.appendTyped(captured);   // a lone back-quote stays as it is
      else out.appendFrom(Origin::Captured, captured);
      if (*p == '`') ++p;
      wordStart = false;
    } else if (!quoted && c == '<' && at + 1 < runEnd && (p[1] == '<' || p[1] == '=')) {
      if (doHereDocument(p, out, p[1] == '<' ? '<' : ' ') < 0) {
        removeExtraDocuments();
        return -1;
      }
      wordStart = false;
    } else if (c == '|' && p[1] == '&' && at + 1 < runEnd) {
      out << "2>&1 |";
      p += 2;
      wordStart = false;
    } else {
      out.appendTyped(p, scan.length());
      wordStart = isWhite(c);
    }
    if (p != base + at) scan.skipTo(static_cast<int>(p - base));
  }
  return 0;
}

int TovdosShell::doHereDocument(const char *&p, CommandText &out, char mark) {
  const char *const form = p;
  if (readHereDocument(p) < 0) return -1;
  // The program never opens the document by its name, which another user
  // may point elsewhere in a shared TMP: the own runner opens it for "<<"
  // through the shell's descriptor, and sh gets that descriptor.
  if (mark == '<' && standaloneRunner()) {
    // Quoted, and data: a blank or a "$" in TMP means nothing to the runner.
    out << "<\"";
    out.appendFrom(Origin::Value, hereDocFile);
    out << '"';
    return 0;
  }
  std::string name;
  const int handle = host::documentHandle(hereDocFile.chars(), name);
  if (handle < 0) {
    conErr << ZuString(form, static_cast<int>(p - form))
           << (handle == -2 ? ": too many here-documents in one line.\n" : ": can't open temporary file.\n");
    removeHereDocument();
    return -1;
  }
  if (mark == '<') {
    // Closed again for the program, which has it as its standard input.
    const char digit = static_cast<char>('0' + handle);
    out << "<&" << digit << ' ' << digit << "<&-";
    return 0;
  }
  out << " \"";
  out.appendFrom(Origin::Value, name.c_str(), static_cast<int>(name.size()));
  out << '"';
  return 0;
}

int TovdosShell::readHereDocument(const char *&p) {
  const char *const form = p;
  p += 2;
  ZuString terminator;
  bool quoted = false, literal = false;
  while (*p && (quoted || !isWhite(*p))) {
    if (*p == '"') {
      quoted = !quoted;
      literal = true;
      ++p;
    } else {
      terminator.appendChar(p);
    }
  }
  // An earlier document of this line is still needed by the command.
  if (!hereDocFile.empty()) extraDocuments().append(new ZuString(hereDocFile));
  hereDocFile = ZuDir::tempfn();
  FileWriter file(hereDocFile.empty() ? nullptr : hereDocFile.chars(), "w");
  const bool ok = file.ok();
  if (!ok) {
    // The document's lines are still read, so that none runs as a command.
    conErr << ZuString(form, static_cast<int>(p - form)) << ": can't open temporary file.\n";
    if (!hereDocFile.empty()) host::remove(hereDocFile.chars());
    hereDocFile.erase();
  }
  ZuString prompt(terminator);
  prompt += ">";
  pushPrompt(prompt.chars());
  ZuString text;
  int r = 0;
  while ((r = readline(text)) >= 0 && !text.startsWith(terminator)) {
    if (!ok) continue;
    if (!literal) {
      // A document's single quotes are text: "Don't forget %name%'s day".
      VariableFilter variables(*this, false, false);
      variables(text);
    }
    file << text;
    if (text.lastchar() != '\n') file << '\n';
  }
  popPrompt();
  if (r == ABANDONED) {
    removeHereDocument();
    return -1;
  }
  if (!ok) return -1;
  if (const int lost = file.writeError()) {
    // A command must not run on part of its input.
    conErr << "here-document: " << std::strerror(lost) << "\n";
    removeHereDocument();
    return -1;
  }
  return 0;
}
