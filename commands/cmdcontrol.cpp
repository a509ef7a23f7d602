// if / else / endif, exit, source, goto and shift.
//
// Blocks are not parsed ahead: a true then-part is left to the shell loop,
// and whoever finds that lines must be skipped (if for a false then-part,
// else after an executed one) reads and drops them itself.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "commands/commands.h"
#include "editor/history.h"
#include "exec/backquote.h"
#include "exec/shell4.h"
#include "foundation/encoding.h"
#include "foundation/lexer.h"
#include "foundation/quoting.h"
#include "fs/zudir.h"
#include "io/reader.h"
#include "io/writer.h"
#include "shell/bufshell.h"
#include "shell/shell.h"
#include "shell/variants.h"

namespace {

// The line ends with "then" (any case), starting on a character boundary.
bool endsWithThen(const ZuString &line) {
  const int start = line.length() - 4;
  if (start < 0) return false;
  ZuString::Iter it(line);
  while (!it.atEnd() && it.start() < start) ++it;
  return !it.atEnd() && it.start() == start && ZuString(line.chars() + start).icompare("then") == 0;
}

int condition(TovdosShell *shell, const CommandText &args, CommandText &rest);
void dropDocuments(TovdosShell &shell, const CommandText &command);

// A block-form if: a line that begins with "if" and ends with "then", or an
// if whose condition is followed by "then" and a command.
bool opensBlock(const ZuString &line) {
  if (!line.istartsWith("if")) return false;
  if (endsWithThen(line)) return true;
  ZuString first, args, w2, tail;
  line.splitTo(first, args);
  CommandText rest;
  if (first.icompare("if") != 0 || condition(nullptr, args, rest) < 0) return false;
  rest.bytes().splitTo(w2, tail);
  return w2.icompare("then") == 0;
}

// Reads and drops lines up to the endif that closes the current block, or
// (when elseEnds) up to an else at the same depth. 1 when an else ended it,
// 0 at the endif, -1 at the end of input, ABANDONED when the user gave it up.
int skipBlock(TovdosShell &shell, bool elseEnds, ZuString &line) {
  int depth = 0;
  for (;;) {
    line.erase();
    if (const int r = shell.readcommand(line); r < 0) return r == TovdosShell::ABANDONED ? r : -1;
    line.trim();
    if (line.istartsWith("endif")) {
      if (depth == 0) return 0;
      --depth;
      continue;
    }
    if (elseEnds && depth == 0 && line.istartsWith("else")) return 1;
    dropDocuments(shell, line);   // a document's lines are no lines of the block
    if (opensBlock(line)) ++depth;
  }
}

// Splits off the first word as the scanner reads it (double quotes and a
// single-quoted span group), except that with back-quotes on a back-quoted
// command stays whole in the word it stands in, blanks and all, and a value
// is one operand however many blanks it holds: what a variable or an
// argument holds never spills over into the operator or the command. The
// words keep their spans; a back-quote or quote in a value is text.
void splitOperand(const CommandText &text, CommandText &word, CommandText &rest) {
  const CommandText src(text);   // word or rest may be text
  const char *t = src.chars();
  const int n = src.length();
  const bool backquotes = properties.get("backquote") != nullptr;
  int start = 0;
  while (start < n && isWhite(t[start])) ++start;
  int end = n;
  LineScanner scan(src, backquotes);
  scan.skipTo(start);
  while (scan.next()) {
    if (scan.kind() != LineScanner::Char || scan.inData()) continue;
    // A back-quote that is not closed takes the rest of the line.
    if (backquotes && scan.byte() == '`') break;
    if (!scan.inDouble() && isWhite(scan.byte())) {
      end = scan.at();
      break;
    }
  }
  word = src.slice(start, end);
  // The rest trimmed as trim does it, in one cut.
  int from = end, to = n;
  while (from < to && isWhite(t[from])) ++from;
  while (to > from && isWhite(t[to - 1]) && !src.dataAt(to - 1)) --to;
  rest = src.slice(from, to);
}

// A keyword or operator of a condition: typed, never from a value.
bool typedIs(const CommandText &w, const char *keyword) {
  return !w.hasData() && w.bytes().icompare(keyword) == 0;
}

// The first "==" of w that was typed, not inside a value: its offset, or -1.
int typedEquals(const CommandText &w) {
  const char *t = w.chars();
  for (int i = 0; i + 1 < w.length(); ++i)
    if (t[i] == '=' && t[i + 1] == '=' && !w.dataAt(i) && !w.dataAt(i + 1)) return i;
  return -1;
}

// The text with its typed double quotes taken out.
ZuString typedDequoted(const CommandText &s) {
  ZuString out;
  for (int i = 0; i < s.length(); ++i)
    if (s.chars()[i] != '"' || s.dataAt(i)) out += s.chars()[i];
  return out;
}

// An operand as any argument has it, with folder abbreviations and
// back-quotes expanded; a value in it is plain text, never expanded again.
// 0, or -1 after a message.
int expandOperand(TovdosShell &shell, const CommandText &word, ZuString &out) {
  out = word.bytes();
  if (word.hasData() || out.findOf("~.`") < 0) return 0;
  // A redirection or a pipe in an operand is text (a back-quoted command
  // may hold them).
  LineScanner scan(word, backquotesOn());
  while (scan.next()) {
    if (scan.kind() == LineScanner::Backquoted) continue;
    for (int i = scan.at(); i < scan.at() + scan.length(); ++i)
      if (std::memchr("<>|", word.chars()[i], 3)) return 0;
  }
  ZuString expanded;
  if (shell.explode4internal(word, expanded) != 0) return -1;
  out = expanded;
  return 0;
}

// The condition of if, for shell, or only parsed when shell is null (no
// expansion, no message). 1 or 0, or -1 after a syntax error or a failed
// expansion; rest receives what follows the condition.
int condition(TovdosShell *shell, const CommandText &args, CommandText &rest) {
  const int failures = allocationFailures();
  CommandText w, r;
  splitOperand(args, w, r);
  bool outcome = false;
  if (typedIs(w, "not")) {
    outcome = true;
    splitOperand(r, w, r);
  }
  bool holds;
  if (typedIs(w, "exist")) {
    CommandText operand;
    splitOperand(r, operand, r);
    ZuString name(operand.bytes());
    // A value's quotes are text: only typed ones group.
    if (operand.hasData()) name = typedDequoted(operand);
    else if (shell && expandOperand(*shell, operand, name) != 0) return -1;
    else TovdosShell::dequote(name);
    holds = shell && ZuDir::access(name.chars()) == 0;
  } else if (typedIs(w, "errorlevel")) {
    CommandText n;
    splitOperand(r, n, r);
    holds = shell && shell->exitStatus() >= std::atoi(n.chars());
  } else if (const int eq = typedEquals(w); eq >= 0) {
    CommandText left(w.slice(0, eq));
    left.trim();
    CommandText right(w.slice(eq + 2));
    if (right.empty()) splitOperand(r, right, r);
    ZuString a(left.bytes()), b(right.bytes());
    if (shell && (expandOperand(*shell, left, a) != 0 || expandOperand(*shell, right, b) != 0)) return -1;
    holds = a == b;
  } else {
    CommandText op, right;
    splitOperand(r, op, r);
    if (op.hasData()) {
      // A value is an operand, never the operator.
      if (shell) *shell->err() << op.bytes() << ": Syntax Error\n";
      return -1;
    }
    splitOperand(r, right, r);
    const ZuString &o = op.bytes();
    // "a ==b": right is the command's, not an operand.
    const bool operand = !o.startsWith("==") || o == "==";
    ZuString left(w.bytes()), other(right.bytes());
    if (shell && (expandOperand(*shell, w, left) != 0 || (operand && expandOperand(*shell, right, other) != 0)))
      return -1;
    const int a = std::atoi(left.chars()), b = std::atoi(other.chars());
    if (o == "==" || o == "=") {
      holds = left == other;
    } else if (o.startsWith("==")) {
      // "a ==b": the operand was written against the operator, so the word
      // taken as the operand belongs to the command.
      holds = left == o.chars() + 2;
      CommandText back(right);
      back << ' ';
      back.append(r);
      back.trim();
      r = back;
    } else if (o == "!=") {
      holds = !(left == other);
    } else if (o.icompare("-ne") == 0) {
      holds = a != b;
    } else if (o.icompare("-eq") == 0) {
      holds = a == b;
    } else if (o.icompare("-lt") == 0) {
      holds = a < b;
    } else if (o.icompare("-gt") == 0) {
      holds = a > b;
    } else if (o.icompare("-le") == 0) {
      holds = a <= b;
    } else if (o.icompare("-ge") == 0) {
      holds = a >= b;
    } else {
      // Words cut short by a failed allocation: the dispatcher reports that.
      if (shell && allocationFailures() == failures) *shell->err() << o << ": Syntax Error\n";
      return -1;
    }
  }
  if (holds) outcome = !outcome;
  rest = r;
  return outcome ? 1 : 0;
}

// The here-documents of a command that does not run are still read: none of
// their lines may run as a command.
void dropDocuments(TovdosShell &shell, const CommandText &command) {
  const char *s = command.chars();
  if (!std::memchr(s, '<', command.length())) {   // no document to read
    removeExtraDocuments();
    return;
  }
  LineScanner scan(command);
  int after = 0;   // past the last document's terminator
  while (scan.next()) {
    if (scan.at() < after || !scan.plain() || scan.byte() != '<') continue;
    const char *p = s + scan.at();
    if (scan.at() + 1 >= command.runEnd(scan.at()) || (p[1] != '<' && p[1] != '=')) continue;
    if (shell.readHereDocument(p) < 0) break;
    after = static_cast<int>(p - s);
  }
  removeExtraDocuments();
}

// The tail of a line (what follows its first word) run as a command: the
// result of interpret.
int runTail(TovdosShell &shell, const ZuString &line) {
  ZuString first, tail;
  line.splitTo(first, tail);
  return tail.empty() ? 0 : shell.interpretNested(tail);
}

}  // namespace

// The arguments come as written: the command after the condition expands
// its own, so that its redirections and back-quotes take effect only when
// it runs.
int cmd_if(TovdosShell &shell, const CommandText &args) {
  CommandText rest;
  const int outcome = condition(&shell, args, rest);
  if (outcome < 0) {
    shell.fail();
    return 0;
  }
  // rest keeps its spans: the command treats its values as the same
  // command on a line of its own does.
  // Only a rest that begins with "then" is worth cutting to see.
  bool block = false;
  CommandText tail;
  const char *r0 = rest.chars();
  while (isWhite(*r0)) ++r0;
  if ((r0[0] | 0x20) == 't' && (r0[1] | 0x20) == 'h' && (r0[2] | 0x20) == 'e' && (r0[3] | 0x20) == 'n') {
    CommandText first, after;
    splitOperand(rest, first, after);
    block = typedIs(first, "then");   // a value "then" opens no block
    if (block) tail = std::move(after);
  }
  if (outcome == 1) {
    if (!block) return shell.interpretNested(rest);
    shell.pushPrompt("then>");
    return tail.empty() ? 0 : shell.interpretNested(tail);
  }
  if (!block) {
    dropDocuments(shell, rest);
    return 0;
  }
  dropDocuments(shell, tail);
  shell.pushPrompt("skip:then>");
  ZuString line;
  const int r = skipBlock(shell, true, line);
  shell.popPrompt();
  if (r == TovdosShell::ABANDONED) return 0;
  if (r < 0) return -1;
  if (r == 1) {
    shell.pushPrompt("else>");
    return runTail(shell, line);
  }
  return 0;
}

// Its arguments, as written, are never expanded: the else-part is skipped.
int cmd_else(TovdosShell &shell, const CommandText &args) {
  dropDocuments(shell, args);
  const ZuString *top = shell.topPrompt();
  const bool inThen = top && (top->icompare("then>") == 0 || top->icompare("skip:then>") == 0);
  if (top) shell.popPrompt();
  if (!inThen) {
    *shell.err() << "Unexpected else.\n";
    shell.fail();
    return 0;
  }
  shell.pushPrompt("skip:else>");
  ZuString line;
  const int r = skipBlock(shell, false, line);
  shell.popPrompt();
  return r < 0 && r != TovdosShell::ABANDONED ? -1 : 0;
}

int cmd_endif(TovdosShell &shell, const ZuString &) {
  if (shell.topPrompt()) {
    shell.popPrompt();
    return 0;
  }
  *shell.err() << "Unexpected endif.\n";
  shell.fail();
  return 0;
}

// "exit N" ends with the status N; "exit" alone keeps the status.
int cmd_exit(TovdosShell &shell, const ZuString &args) {
  ZuString n, rest;
  args.splitTo(n, rest);
  const char *p = n.chars();
  if (*p == '-' || *p == '+') ++p;
  bool number = *p != '\0';
  for (; *p; ++p)
    if (*p < '0' || *p > '9') number = false;
  if (number) {
    const long v = std::strtol(n.chars(), nullptr, 10);
    shell.setExitStatus(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v));
  }
  return -1;
}

// The text runs as one command line of its own, one nesting level deeper.
int cmd_eval(TovdosShell &shell, const ZuString &args) {
  OneLineShell nested(&shell, args);
  shell.runNested(nested);
  return 0;
}

int cmd_source(TovdosShell &shell, const ZuString &args) {
  ZuString w, r;
  args.splitTo(w, r);
  TovdosShell::dequote(w);
  if (w == "-h") {
    TovdosShell::dequote(r);
    FileReader file;
    if (file.open(r.chars()) != 0) {
      *shell.err() << r << ": no such file or directory.\n";
      shell.fail();
      return 0;
    }
    if (History *h = shell.getHistoryObject()) h->read(file);
    return 0;
  }
  // On the heap: sourced scripts may nest as deep as the loop limit allows.
  auto script = std::make_unique<ScriptShell>();
  if (script->open(w.chars()) != 0) {
    *shell.err() << args << ": no such file or directory.\n";
    shell.fail();
    return 0;
  }
  script->addArgv(w);
  ZuString word;
  while (!r.empty()) {
    r.splitTo(word, r);
    script->addArgv(word);
  }
  shell.runNested(*script);
  return 0;
}

int cmd_goto(TovdosShell &shell, const ZuString &args) { return shell.jump(args); }

int cmd_shift(TovdosShell &shell, const ZuString &) {
  shell.shift();
  return 0;
}
