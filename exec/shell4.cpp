// Command-line expansion: the redirections and the pipe of a built-in command,
// folder abbreviations, back-quotes, and the here-documents and "|&" of an
// external command line.
#include "exec/shell4.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "exec/backquote.h"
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
// word: no data mark, quote, redirection, back-quote, blank or expansion
// start.
bool plainInWord(const char *p) {
  switch (*p) {
    case '\0': case dataBegin: case dataEnd: case '"': case '\'': case '>': case '`':
    case '~': case '.':
      return false;
    case '1': case '2':
      return p[1] != '>';
    default:
      return !isWhite(*p);
  }
}

}  // namespace

int isFolder(const char *p, int quoted, int atWordStart) {
  if (!atWordStart || quoted) return 0;
  if (*p == '~' && (getEnv("HOME") || getEnv("USERPROFILE")) && properties.get("tilde")) {
    int n = 1;
    while (isNameChar(p[n])) ++n;
    return n;
  }
  if (p[0] == '.' && p[1] == '.' && p[2] == '.' && properties.get("dots")) {
    int n = 3;
    while (p[n] == '.') ++n;
    return n;
  }
  return 0;
}

void expandFolder(const char *&p, int n, ZuString &out, bool asData) {
  const ZuString abbreviation(p, n);
  ZuString expansion;
  ZuDir::filter(abbreviation.chars(), expansion);
  p += n;
  if (asData) {
    // A HOME holding "$(...)" or a quote is a directory name, nothing more.
    out += '"';
    appendData(out, expansion.chars(), expansion.length());
    out += '"';
  } else if (expansion.findOf(" \t\v\r\n") >= 0) {
    out += '"';
    out += expansion;
    out += '"';
  } else {
    out += expansion;
  }
}

const char *redirectMode(const char *&p) {
  if (*p != '>') return "w";
  ++p;
  return "a";
}

void readRedirectTarget(const char *&p, bool &inData, ZuString &name) {
  name.erase();
  for (; *p && (isWhite(*p) || *p == dataBegin || *p == dataEnd); ++p)
    if (!isWhite(*p)) inData = *p == dataBegin;
  while (*p) {
    if (*p == dataBegin || *p == dataEnd) {
      inData = *p == dataBegin;
      ++p;
      continue;
    }
    if (inData) {
      if (isWhite(*p)) break;
      name.appendChar(p);
      continue;
    }
    // Typed text up to the next value: the word reader's rules.
    const char *end = p;
    while (*end && *end != dataBegin && *end != dataEnd) ++end;
    const ZuString typed(p, static_cast<int>(end - p));
    const char *q = typed.chars();
    ZuString word;
    const int r = TovdosShell::readWord(q, word);
    name << word;
    p += q - typed.chars();
    if (r != -1) break;   // a blank or an operator ends the word
  }
  name.slash2yen();
}

Writer *openRedirectFile(const char *&p, bool &inData) {
  const char *mode = redirectMode(p);
  ZuString name;
  readRedirectTarget(p, inData, name);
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
int redirectStream(TovdosShell &shell, const char *&p, bool error, bool &inData) {
  Writer **mine = error ? shell.errSlot() : shell.outSlot();
  Writer **other = error ? shell.outSlot() : shell.errSlot();
  Writer *w;
  if (p[0] == '&' && p[1] == (error ? '1' : '2')) {
    p += 2;
    // Already forwarding the other way: both keep going where they go.
    const WriterClone *clone = dynamic_cast<const WriterClone *>(*other);
    if (clone && clone->forwardsTo(mine)) return 0;
    w = new WriterClone(other);
  } else if (p[0] == '&' && p[1] == '-') {
    p += 2;
    w = new NullWriter;
  } else if (!(w = openRedirectFile(p, inData))) {
    conErr << (error ? "can't redirect stderr.\n" : "can't redirect stdout.\n");
    return -1;
  }
  if (error) shell.setErr(w);
  else shell.setOut(w);
  return 0;
}

}  // namespace

int TovdosShell::explode4internal(const ZuString &args, ZuString &out, ZuString *input, bool keepMarks) {
  ZuString left, right;
  // Values stay data in the program after the bar; the built-in's own
  // arguments get them as plain text, a back-quote in them not run.
  args.splitTo(left, right, "|");
  if (!right.empty()) {
    const ZuString program(right.chars() + (right.at(0) == '&' ? 1 : 0));
    PipeWriter *pipe = new PipeWriter(program);
    if (!pipe->ok()) {
      std::fflush(stderr);
      ZuString shown(program);
      stripDataMarks(shown);
      std::perror(shown.chars());
      delete pipe;
      return -1;
    }
    setOut(pipe);
    if (right.at(0) == '&') setErr(new WriterClone(outSlot()));
  }
  out.erase();
  const int limit = backquoteLimit();
  bool quoted = false, inData = false;
  char previous = ' ';
  const char *p = left.chars();
  while (*p) {
    const char first = *p;
    if (first == dataBegin || first == dataEnd) {
      inData = first == dataBegin;
      ++p;
      continue;
    }
    if (inData) {
      // A value is text: no quote, redirection, folder or back-quote in it;
      // copied in one piece.
      const char *run = p, *last = p;
      while (*p && *p != dataBegin && *p != dataEnd) {
        last = p;
        p += ZuEncoding::charLen(p);
      }
      if (keepMarks) out += dataBegin;
      out.append(run, static_cast<int>(p - run));
      if (keepMarks) out += dataEnd;
      previous = *last;
      continue;
    }
    if (quoted && first == '\\' && (p[1] == '"' || p[1] == '\\')) {
      // An escaped quote (or backslash) inside quotes ends nothing.
      out.append(p, 2);
      p += 2;
      previous = first;
      continue;
    }
    if (first == '"') quoted = !quoted;
    const int single = !quoted && first == '\'' ? singleQuoteSpan(p) : 0;
    const int n = isFolder(p, quoted, isWhite(previous));
    if (single > 0) {
      out.append(p, single);
      p += single;
    } else if (n > 0) {
      expandFolder(p, n, out, false);
    } else if (!quoted && first == '<' && (p[1] == '<' || p[1] == '=')) {
      // The document is read whatever the command: none of its lines runs.
      if (readHereDocument(p) < 0) return -1;
      if (input) *input = hereDocFile;
    } else if (!quoted && first == '<' && input) {
      ++p;
      readRedirectTarget(p, inData, *input);
      if (input->empty()) {
        conErr << "syntax error near unexpected token `newline'\n";
        return -1;
      }
    } else if (!quoted && first == '>') {
      ++p;
      Writer *w = openRedirectFile(p, inData);
      if (!w) {
        conErr << "can't redirect stdout.\n";
        return -1;
      }
      setOut(w);
    } else if (!quoted && first == '1' && p[1] == '>') {
      if (!right.empty()) {
        conErr << "ambigous redirect.\n";
        return -1;
      }
      p += 2;
      if (redirectStream(*this, p, false, inData) < 0) return -1;
    } else if (!quoted && first == '2' && p[1] == '>') {
      p += 2;
      if (redirectStream(*this, p, true, inData) < 0) return -1;
    } else if (first == '`' && limit > 0) {
      ++p;
      const int r = captureBackquote(p, out, limit, *this);
      if (r == -1) conErr << "over flow commandline.\n";
      if (r < 0) return -1;
      if (*p == '`') ++p;
    } else {
      out.appendChar(p);
      // The plain characters after it in one piece: none of them starts
      // anything above, nor a word.
      if (!isWhite(first)) {
        const char *run = p;
        while (plainInWord(p)) p += ZuEncoding::charLen(p);
        if (p > run) out.append(run, static_cast<int>(p - run));
      }
    }
    previous = first;
  }
  if (!keepMarks) stripDataMarks(out);   // a single-quoted span may have held a value
  return 0;
}

int TovdosShell::explode4external(const ZuString &line, ZuString &out) {
  removeExtraDocuments();   // left over from a command that never ran
  ZuString word, rest;
  line.splitTo(word, rest);
  out.erase();
  ZuDir::filter(word.chars(), out);
  if (rest.empty()) return 0;
  // A value that the command word ended inside goes on as data.
  if (word.findLastOf("\x01") > word.findLastOf("\x02")) {
    ZuString reopened;
    reopened += dataBegin;
    reopened += rest;
    rest = reopened;
  }
  out += ' ';
  const int limit = backquoteLimit();
  bool quoted = false;
  bool wordStart = true;
  const char *p = rest.chars();
  while (*p) {
    const char c = *p;
    if (c == dataBegin) {
      // A variable's value: data, passed on whole.
      const char *end = std::strchr(p, dataEnd);
      const int n = end ? static_cast<int>(end - p) + 1 : static_cast<int>(std::strlen(p));
      out.append(p, n);
      p += n;
      wordStart = false;
      continue;
    }
    if (quoted && c == '\\' && (p[1] == '"' || p[1] == '\\')) {
      out.append(p, 2);
      p += 2;
      wordStart = false;
      continue;
    }
    if (c == '"') quoted = !quoted;
    const int single = !quoted && c == '\'' ? singleQuoteSpan(p) : 0;
    const int n = isFolder(p, quoted, wordStart);
    if (single > 0) {
      out.append(p, single);
      p += single;
      wordStart = false;
    } else if (n > 0) {
      expandFolder(p, n, out, true);
      wordStart = false;
    } else if (c == '`' && limit > 0) {
      ++p;
      const bool empty = !*p || (*p == '`' && p[1] != '`');
      ZuString captured;
      const int r = captureBackquote(p, captured, limit - out.length(), *this);
      if (r == -1) conErr << "Over flow commandline.\n";
      if (r < 0) {
        removeExtraDocuments();
        return -1;
      }
      if (empty) out += captured;   // a lone back-quote stays as it is
      else appendData(out, captured.chars(), captured.length());
      if (*p == '`') ++p;
      wordStart = false;
    } else if (!quoted && c == '<' && (p[1] == '<' || p[1] == '=')) {
      if (doHereDocument(p, out, p[1] == '<' ? '<' : ' ') < 0) {
        removeExtraDocuments();
        return -1;
      }
      wordStart = false;
    } else if (c == '|' && p[1] == '&') {
      out += "2>&1 |";
      p += 2;
      wordStart = false;
    } else {
      out.appendChar(p);
      wordStart = isWhite(c);
    }
  }
  return 0;
}

int TovdosShell::doHereDocument(const char *&p, ZuString &out, char mark) {
  const char *const form = p;
  if (readHereDocument(p) < 0) return -1;
  // The program never opens the document by its name, which another user
  // may point elsewhere in a shared TMP: the own runner opens it for "<<"
  // through the shell's descriptor, and sh gets that descriptor.
  if (mark == '<' && standaloneRunner()) {
    // Quoted, and data: a blank or a "$" in TMP means nothing to the runner.
    out += "<\"";
    appendData(out, hereDocFile.chars(), hereDocFile.length());
    out += '"';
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
    out += "<&";
    out += digit;
    out += ' ';
    out += digit;
    out += "<&-";
    return 0;
  }
  out += " \"";
  appendData(out, name.c_str(), static_cast<int>(name.size()));
  out += '"';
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
