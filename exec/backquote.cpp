// Back-quoted commands (run by the same shell, standard output captured in a
// temporary file and folded into blanks) and brace groups.
#include "exec/backquote.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exec/shell4.h"
#include "foundation/commandtext.h"
#include "foundation/lexer.h"
#include "foundation/quoting.h"
#include "fs/zudir.h"
#include "platform/host.h"
#include "shell/shell.h"

namespace {

// Runs cmd on shell with handle 1 on fd. The shell's writers are set aside,
// so that a redirection or pipe already installed for the outer command
// neither takes the output nor is undone by the inner one; so are the
// here-documents of the outer line. -1 when handle 1 could not be moved, -2
// when the nesting limit stopped the command.
int runCaptured(TovdosShell &shell, const CommandText &cmd, int fd) {
  const int saved = host::dupSaved(1);
  if (saved < 0 || host::moveHandle(fd, 1) < 0) {
    host::closeHandle(saved);
    return -1;
  }
  Writer **outSlot = shell.outSlot();
  Writer **errSlot = shell.errSlot();
  Writer *outerOut = *outSlot;
  Writer *outerErr = *errSlot;
  *outSlot = new StreamWriter(stdout);
  *errSlot = new StreamWriter(stderr);
  const ZuString outerDocument(shell.hereDocFile);
  shell.hereDocFile.erase();
  bool stopped = false;
  {
    ExtraDocumentScope documents;
    // Back-quotes inside back-quoted commands run on the same shell object:
    // each is a level of its own, or an alias could make them recurse for ever.
    const NestingLevel level;
    if (!level.refused()) shell.interpret(cmd);
    if (NestingLevel::unwinding()) stopped = true;
  }
  if (!shell.hereDocFile.empty()) host::remove(shell.hereDocFile.chars());
  shell.hereDocFile = outerDocument;
  delete *outSlot;
  delete *errSlot;
  *outSlot = outerOut;
  *errSlot = outerErr;
  // Past the limit, what is left must not reach the outer output.
  host::flushOrDrop(stdout);
  host::restoreHandle(saved, 1);
  return stopped ? -2 : 0;
}

}  // namespace

bool backquotesOn() { return properties.get("backquote") != nullptr; }

int captureBackquote(const CommandText &text, const char *&p, ZuString &out, int limit, TovdosShell &shell) {
  // The command keeps the origin of its text: a value in it stays data, and
  // a back-quote in a value ends nothing.
  CommandText cmd;
  const char *const base = text.chars();
  const char *const stop = base + text.length();
  while (p < stop && *p) {
    const int i = static_cast<int>(p - base);
    const bool typed = !text.dataAt(i);
    if (*p == '`' && typed) {
      if (!(i + 1 < text.runEnd(i) && p[1] == '`')) break;
      cmd.appendTyped('`');
      p += 2;
    } else {
      const int n = text.charLen(i);
      cmd.append(text, i, i + n);
      p += n;
    }
  }
  if (cmd.empty()) {
    out += '`';
    return 0;
  }
  const ZuString &shown = cmd.bytes();   // for messages
  const ZuString name(ZuDir::tempfn());
  host::Capture capture;
  const long room = limit > out.length() ? limit - out.length() : 1;
  if (name.empty() || host::captureStart(name.chars(), room, capture) != 0) {
    if (!name.empty()) host::remove(name.chars());
    conErr << "`" << shown << "`: can't open temporary file.\n";
    return -2;
  }
  const int ran = runCaptured(shell, cmd, capture.output);
  const int kept = host::captureEnd(capture);
  if (ran == -2) {   // stopped by the nesting limit, reported
    host::remove(name.chars());
    return -2;
  }
  if (ran < 0 || kept < 0) {
    const int e = errno;
    host::remove(name.chars());
    if (ran < 0) conErr << "`" << shown << "`: can't open temporary file.\n";
    else conErr << "`" << shown << "`: " << std::strerror(e) << "\n";   // output lost: nothing runs on part of it
    return -2;
  }

  int result = 0;
  {
    FileReader reader(name.chars());
    int previous = ' ';
    int c;
    while ((c = reader.getchr()) >= 0) {
      if (!isWhite(c)) out += static_cast<char>(c);
      else if (!isWhite(previous)) out += ' ';
      previous = c;
      if (out.length() >= limit) {
        result = -1;
        break;
      }
    }
  }
  if (result == 0) out.trim();
  host::remove(name.chars());
  return result;
}

// ---- brace groups -------------------------------------------------------------

namespace {

// Each group with a comma at least doubles the words: a word that needs more
// than this many nested groups cannot fit in a string (2^27 blanks alone
// exceed ZuString::maxLength).
constexpr int maxGroupDepth = 26;

struct Fork {
  std::string out;
  bool overflow = false;
};

// A brace, a comma: syntax of the word, outside every quote.
bool plainIs(const LineScanner &scan, char c) { return scan.kind() == LineScanner::Char && !scan.inDouble() && scan.byte() == c; }

// Appends the expansion of word w (n bytes) to f.out; the result as strfork's.
int forkInto(const char *w, size_t n, Fork &f, int depth) {
  LineScanner scan(w, static_cast<int>(n));
  bool found = false;
  while (scan.next())
    if (plainIs(scan, '{')) {
      found = true;
      break;
    }
  if (!found) {
    f.out.append(w, n);
    return 0;
  }
  const size_t open = scan.at();   // the prefix is w[0, open)
  struct Range {
    size_t from, length;
  };
  std::vector<Range> alternatives;
  size_t current = open + 1;
  size_t suffix = 0;
  for (;;) {
    if (!scan.next()) {
      f.out.append(w, n);
      return -1;
    }
    const size_t i = scan.at();
    if (plainIs(scan, '}')) {
      if (alternatives.empty()) {
        f.out.append(w, n);
        return 1;
      }
      alternatives.push_back({current, i - current});
      suffix = i + 1;
      break;
    }
    if (plainIs(scan, ',')) {
      alternatives.push_back({current, i - current});
      current = i + 1;
    }
  }
  if (depth >= maxGroupDepth) {
    f.overflow = true;
    return static_cast<int>(alternatives.size());
  }
  std::string word;
  for (size_t k = 0; k < alternatives.size() && !f.overflow; ++k) {
    if (k > 0) f.out += ' ';
    word.assign(w, open);
    word.append(w + alternatives[k].from, alternatives[k].length);
    word.append(w + suffix, n - suffix);
    forkInto(word.data(), word.size(), f, depth + 1);
    if (f.out.size() > static_cast<size_t>(ZuString::maxLength)) f.overflow = true;
  }
  return static_cast<int>(alternatives.size());
}

void tooLong() { conErr << "brace expansion: too long.\n"; }

}  // namespace

int strfork(const char *word, ZuString &out) {
  Fork f;
  const int r = forkInto(word, std::char_traits<char>::length(word), f, 0);
  if (f.overflow) {
    tooLong();
    out = word;
    return r;
  }
  out.assign(f.out.data(), static_cast<int>(f.out.size()));
  return r;
}

int brace_expand(ZuString &line) {
  ZuVector words;
  line.splitTo(words);
  Fork f;
  for (int i = 0; i < words.size() && !f.overflow; ++i) {
    if (i > 0) f.out += ' ';
    const ZuString &word = *words.str(i);
    forkInto(word.chars(), word.length(), f, 0);
  }
  if (f.overflow) {
    tooLong();   // the line is left as it was
    return -1;
  }
  line.assign(f.out.data(), static_cast<int>(f.out.size()));
  return 0;
}
