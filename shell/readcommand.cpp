// Reading commands, the first stage of a line: comments, history and brace
// substitution, continuation lines, and the cut at " ;" or a background "&".
#include "shell/shell.h"

#include <cstring>

#include "editor/history.h"
#include "exec/backquote.h"
#include "foundation/encoding.h"
#include "foundation/lexer.h"
#include "foundation/quoting.h"

namespace {

// The double quotes that open or close quoted text: an escaped one inside
// quotes does neither, nor one inside single quotes.
int countQuotes(const ZuString &s) {
  int n = 0;
  LineScanner scan(s.chars(), s.length());
  while (scan.next()) n += scan.kind() == LineScanner::Quote;
  return n;
}

}  // namespace

// History and brace substitution of pendingLine: 0, or -1 when the line is
// to be dropped (a failed history reference, already reported).
int TovdosShell::substituteLine() {
  if (properties.get("history")) {
    History *history = getHistoryObject();
    bool own = true;
    if (!history && parent) {
      history = parent->getHistoryObject();
      own = false;
    }
    if (history) {
      ZuString result;
      if (preprocessHistory(*history, pendingLine, result, TovdosShell::readWord) != 0) {
        conErr << result;
        if (result.lastchar() != '\n') conErr << '\n';
        if (own && history->size() > 0) history->removeLast();
        return -1;
      }
      if (own) {
        history->set(-1, result);
        history->pack();
      }
      pendingLine = result;
    }
  }
  if (properties.get("bracexp") && brace_expand(pendingLine) != 0) {
    fail();   // reported; the line does not run
    return -1;
  }
  pendingLine.trim();
  return 0;
}

int TovdosShell::readcommand(ZuString &cmd) {
  if (pendingLine.empty()) {
    // A change of the option encoding holds from the next line on.
    ZuEncoding::update();
    for (;;) {
      ZuString line;
      const int r = readline(line);
      if (r < 0) return r;
      line.trim();
      if (!line.empty() && line.at(0) != '#') {
        pendingLine = line;
        break;
      }
    }
    for (;;) {
      if (substituteLine() < 0) {
        pendingLine.erase();
        return 0;
      }
      const char *prompt = nullptr;
      if (properties.get("multilinequote") && countQuotes(pendingLine) % 2 == 1) {
        prompt = "quote>";
      } else if (pendingLine.lastchar() == '^') {
        prompt = "more>";
        pendingLine.chop();
      }
      if (!prompt) break;
      pushPrompt(prompt);
      ZuString more;
      const int r = readline(more);
      popPrompt();
      if (r < 0) {
        pendingLine.erase();
        return r;
      }
      more.trim();
      pendingLine << '\n' << more;
    }
  }

  // Cut one command off: at white space followed by ";", or after a
  // background "&" (not "&&", nor the "&" of "2>&1" or "|&").
  const ZuString text(pendingLine);
  const char *s = text.chars();
  const int n = text.length();
  // Most lines hold neither byte: the whole line, without the walk.
  if (!std::memchr(s, ';', n) && !std::memchr(s, '&', n)) {
    if (cmd.empty()) cmd = text;
    else cmd += text;
    pendingLine.erase();
    return 0;
  }
  char prev = 0;   // the byte before, 0 after a character of more bytes
  LineScanner scan(s, n);
  // The command is always the text up to the cut.
  while (scan.next()) {
    const int i = scan.at();
    const char c = s[i];
    if (scan.kind() == LineScanner::Single) {
      prev = '\'';
      continue;
    }
    if (scan.length() > 1) {
      prev = 0;
      continue;
    }
    if (scan.plain()) {
      if (isWhite(c) && i + 1 < n && s[i + 1] == ';') {
        cmd.append(s, i);
        pendingLine = ZuString(s + i + 2);
        return 0;
      }
      if (c == '&' && prev != '>' && prev != '|') {
        if (i + 1 < n && s[i + 1] == '&') {
          prev = '&';
          scan.skipTo(i + 2);   // the second "&" is no cut
          continue;
        }
        cmd.append(s, i + 1);
        pendingLine = ZuString(s + i + 1);
        return 0;
      }
    }
    prev = c;
  }
  if (cmd.empty()) cmd = text;   // the whole line: shared, not copied
  else cmd += text;
  pendingLine.erase();
  return 0;
}
