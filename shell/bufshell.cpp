// The statement-list shell that holds and replays the bodies of loops and
// subroutines, and reading such a body.
#include "shell/bufshell.h"

#include <memory>
#include <vector>

#include "foundation/lexer.h"

namespace {

// What argv hands out when no arguments are set or n is out of range, so those cases yield an
// empty string instead of null.
const ZuString noArgument;

}  // namespace

BufferedShell::~BufferedShell() { delete args; }

// An empty statement gives 0; only a negative result means the body has run out.
int BufferedShell::readline(ZuString &line) {
  if (cursor >= statements.size()) return -1;
  line = *statements.str(cursor++);
  return line.length();
}

bool BufferedShell::readDataStatement(CommandText &statement) {
  while (cursor < statements.size()) {
    const auto *data = dynamic_cast<const DataStatement *>(statements.str(cursor));
    // A plain statement stays unread, the cursor still on it, for readline to take. Blank and
    // comment data statements before it are already used up.
    if (!data) return false;
    ++cursor;
    statement = CommandText(*data, data->spans);
    statement.trim();
    // A comment, as the first stage drops it.
    if (!statement.empty() && !(statement.chars()[0] == '#' && !statement.dataAt(0))) return true;
  }
  return false;
}

namespace {

// The commands of text, cut where the first stage cuts a line: at white
// space before a typed ";", after a typed background "&" (not "&&", nor the
// "&" of "2>&1" or "|&"); never inside quotes or a value.
void cutCommands(const CommandText &text, std::vector<CommandText> &commands) {
  // "echo a ;echo b" is cut at index 6: "echo a" is stored, the space and ";" are dropped, and the
  // next command starts at 8.
  int start = 0;
  char prev = 0;
  LineScanner scan(text);
  const auto cut = [&](int end, int next) {
    CommandText piece(text.slice(start, end));
    CommandText trimmed(piece);
    trimmed.trim();
    if (!trimmed.empty()) commands.push_back(piece);   // as written, as a listing shows it
    start = next;
    scan.skipTo(next);
  };
  while (scan.next()) {
    const int i = scan.at();
    const char c = scan.byte();
    if (!scan.plain() || scan.length() > 1) {
      // Whatever stood before no longer counts, so a "&" right after quoted text or a value is not
      // taken for the end of ">&" or "|&".
      prev = scan.kind() == LineScanner::Single ? '\'' : 0;
      continue;
    }
    // A next character beyond this run's end is of another origin, so a ";" or "&" there does not
    // pair with this one.
    const bool typedNext = i + 1 < text.runEnd(i);
    if (isWhite(c) && typedNext && text.chars()[i + 1] == ';') {
      cut(i, i + 2);
      prev = 0;
      continue;
    }
    if (c == '&' && prev != '>' && prev != '|') {
      if (typedNext && text.chars()[i + 1] == '&') {
        // Steps over both characters; otherwise the second "&" would be seen alone and cut as a
        // background mark.
        scan.skipTo(i + 2);
        prev = '&';
        continue;
      }
      // The "&" stays with the command it ends: "a & b" gives "a &" and " b".
      cut(i + 1, i + 1);
      prev = 0;
      continue;
    }
    prev = c;
  }
  // The last command has no separator behind it. After a closing "&" nothing is left here, and the
  // blank piece is not stored.
  cut(text.length(), text.length());
}

}  // namespace

void BufferedShell::append(const CommandText &s) {
  if (!s.hasData()) {
    statements.append(new ZuString(s.bytes()));
    return;
  }
  std::vector<CommandText> commands;
  cutCommands(s, commands);
  for (const CommandText &c : commands) {
    // Pieces are judged one by one: a command without data becomes a plain statement, which
    // readline delivers and readDataStatement stops at.
    if (c.hasData()) statements.append(new DataStatement(c));
    else statements.append(new ZuString(c.bytes()));
  }
}

int BufferedShell::argc() const { return args ? args->size() : 0; }

const ZuString *BufferedShell::argv(int n) const {
  return args && n >= 0 && n < args->size() ? args->str(n) : &noArgument;
}

// The first match wins, ignoring case and the white space around the label: " : Again" is found as
// "again". Reading goes on after the label line, or ends if that was the last one.
int BufferedShell::goLabel(ZuString &name) {
  if (!subroutine) return -1;
  for (int i = 0; i < statements.size(); ++i) {
    ZuString line(*statements.str(i));
    line.trim();
    if (line.at(0) != ':') continue;
    ZuString label(line.chars() + 1);
    label.trim();
    if (label.icompare(name) == 0) {
      cursor = i + 1;
      return 0;
    }
  }
  return -1;   // the caller's script may have it
}

// v is owned from here on and must not be the vector already held, which is deleted first.
void BufferedShell::setArgv(ZuVector *v) {
  delete args;
  args = v;
  cursor = 0;
}

int BufferedShell::call(TovdosShell &caller, ZuVector *v) {
  // Set aside without deleting, because the calling run still needs its arguments when this call
  // returns.
  ZuVector *const outerArgs = args;
  const int outerCursor = cursor;
  const int outerVersion = version;
  const ZuString outerPending(pendingLine);
  const ZuString outerDocument(hereDocFile);
  ZuVector outerBlocks;
  while (nesting.size() > 0) outerBlocks.append(nesting.shift());
  pendingLine.erase();
  hereDocFile.erase();
  args = v;
  cursor = 0;
  // Lets goLabel search this body during the run. The former value comes back afterwards, since
  // the call may itself come from a run of this body.
  const bool outerSubroutine = subroutine;
  subroutine = true;

  const int r = caller.runNested(*this);
  subroutine = outerSubroutine;

  delete args;
  args = outerArgs;
  // A body redefined meanwhile: the run set aside belongs to the old one.
  cursor = version == outerVersion ? outerCursor : statements.size();
  pendingLine = outerPending;
  hereDocFile = outerDocument;
  while (nesting.size() > 0) nesting.deleteAt(nesting.size() - 1);
  while (outerBlocks.size() > 0) nesting.append(outerBlocks.shift());
  return r;
}

// Moving the cursor to the end stops only the innermost run. The raised version tells every call
// still waiting further out that its saved position no longer fits the statements.
void BufferedShell::replaceBody(BufferedShell &from) {
  statements.erase();
  while (ZuObject *s = from.statements.shift()) statements.append(s);
  cursor = statements.size();
  ++version;
}

// ---- reading a body -----------------------------------------------------------

bool closesBrace(const ZuString &line) {
  // "}" counts -1 and closes; "f{ cmd }" counts 0 and does not; "} x" does not either, as its last
  // character is no brace.
  int count = 0;
  unsigned short last = 0;
  for (ZuString::Iter it(line); !it.atEnd(); ++it) {
    last = *it;
    if (last == '{') ++count;
    else if (last == '}') --count;
  }
  return last == '}' && count < 0;
}

int readBlock(TovdosShell &shell, BufferedShell &body, const char *prompt, const char *open,
              const char *close) {
  const bool brace = open[0] == '{' && open[1] == '\0';
  // The opening line was read before this call, so one level is already open.
  int depth = 1;
  shell.pushPrompt(prompt);
  ZuString line, first, rest;
  int r = 0;
  for (;;) {
    line.erase();
    r = shell.readcommand(line);
    // The loop is left only by break, so the prompt pushed above is popped on every path.
    if (r < 0) break;
    line.splitTo(first, rest);
    if (brace) {
      if (closesBrace(line) && --depth <= 0) {
        // Text before the final brace is still a command: "echo x }" leaves "echo x " as the last
        // statement.
        line.chop();
        body.append(new ZuString(line));
        break;
      }
      // "name{ cmd }" is a whole definition on one line.
      if (first.lastchar() == '{' && !closesBrace(rest)) ++depth;
    } else if (first.icompare(close) == 0) {
      // The outermost closing line is dropped whole, while those of inner blocks are kept in the
      // body for when it runs.
      if (--depth <= 0) break;
    } else if (first.icompare(open) == 0) {
      ++depth;
    }
    body.append(new ZuString(line));
  }
  shell.popPrompt();
  // Input that ends in any other way still gives 0, and the statements read so far stand.
  return r == TovdosShell::ABANDONED ? r : 0;
}

// ---- defining a subroutine ------------------------------------------------------

void defineSub(const ZuString &name, std::unique_ptr<BufferedShell> body) {
  if (auto *old = dynamic_cast<BufferedShell *>(functions.get(name))) {
    old->replaceBody(*body);
    return;
  }
  // Once put returns 0 the table owns the body; on any other result the unique_ptr still deletes
  // it.
  if (functions.put(name, body.get()) == 0) body.release();
}

// For "Hi{ echo x }", first is "Hi{" and rest is "echo x }": the name becomes "hi" and the single
// statement "echo x ".
int sub_brace_start(TovdosShell &shell, const ZuString &first, const CommandText &rest) {
  ZuString name(first);
  name.chop();
  name.downcase();
  auto body = std::make_unique<BufferedShell>();
  if (closesBrace(rest.bytes())) {
    // "name{ cmd }": one statement, and the definition is complete.
    CommandText statement(rest);
    statement.chop();
    body->append(statement);
  } else {
    if (!rest.empty()) body->append(rest);
    // A body given up is deleted on return, and an earlier subroutine of that name keeps its
    // statements, because defineSub is not reached.
    if (readBlock(shell, *body, "brace>", "{", "}") == TovdosShell::ABANDONED) return 0;
  }
  defineSub(name, std::move(body));
  return 0;
}
