// Reading commands, the first stage of a line: comments, history and brace
// substitution, continuation lines, and the cut at " ;" or a background "&".
#include "shell/shell.h"

#include <cstring>

#include "editor/history.h"
#include "exec/backquote.h"
#include "foundation/encoding.h"
#include "foundation/quoting.h"

namespace {

// The double quotes that open or close quoted text: an escaped one inside
// quotes does neither.
int countQuotes(const ZuString &s) {
  int n = 0;
  for (const char *p = s.chars(); *p;) {
    const int w = ZuEncoding::charLen(p);
    if (w == 1 && n % 2 == 1 && *p == '\\' && (p[1] == '"' || p[1] == '\\')) ++p;
    else if (*p == '"') ++n;
    p += w;
  }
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
  bool quoted = false;
  char prev = 0;
  // The command is always the text up to the cut.
  for (int i = 0; i < n;) {
    const int w = ZuEncoding::charLen(s + i, n - i);
    if (w > 1) {
      prev = 0;
      i += w;
      continue;
    }
    const char c = s[i];
    if (quoted && c == '\\' && i + 1 < n && (s[i + 1] == '"' || s[i + 1] == '\\')) {
      prev = 0;
      i += 2;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
    } else if (const int span = !quoted && c == '\'' ? singleQuoteSpan(s + i, n - i) : 0; span > 0) {
      prev = '\'';
      i += span;
      continue;
    } else if (!quoted) {
      if (isWhite(c) && i + 1 < n && s[i + 1] == ';') {
        cmd.append(s, i);
        pendingLine = ZuString(s + i + 2);
        return 0;
      }
      if (c == '&' && prev != '>' && prev != '|') {
        if (i + 1 < n && s[i + 1] == '&') {
          prev = '&';
          i += 2;
          continue;
        }
        cmd.append(s, i + 1);
        pendingLine = ZuString(s + i + 1);
        return 0;
      }
    }
    prev = c;
    ++i;
  }
  if (cmd.empty()) cmd = text;   // the whole line: shared, not copied
  else cmd += text;
  pendingLine.erase();
  return 0;
}
