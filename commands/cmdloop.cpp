// foreach loops, sub definitions in keyword and brace form, and the
// statement-list shell that holds and replays their bodies.
#include <memory>

#include "commands/bufshell.h"
#include "commands/commands.h"
#include "foundation/quoting.h"
#include "foundation/writer.h"
#include "foundation/zuhash.h"
#include "fs/wildcard.h"
#include "fs/zudir.h"

namespace {

const ZuString noArgument;

// Stores body as the subroutine name. A body of that name that exists already
// keeps its object and takes the new statements, because it may be the one
// running this very definition.
void defineSub(const ZuString &name, std::unique_ptr<BufferedShell> body) {
  if (auto *old = dynamic_cast<BufferedShell *>(functions.get(name))) {
    old->replaceBody(*body);
    return;
  }
  if (functions.put(name, body.get()) == 0) body.release();
}

}  // namespace

// ---- the statement-list shell -----------------------------------------------

BufferedShell::~BufferedShell() { delete args; }

int BufferedShell::readline(ZuString &line) {
  if (cursor >= statements.size()) return -1;
  line = *statements.str(cursor++);
  return line.length();
}

int BufferedShell::argc() const { return args ? args->size() : 0; }

const ZuString *BufferedShell::argv(int n) const {
  return args && n >= 0 && n < args->size() ? args->str(n) : &noArgument;
}

void BufferedShell::setArgv(ZuVector *v) {
  delete args;
  args = v;
  cursor = 0;
}

int BufferedShell::call(TovdosShell &caller, ZuVector *v) {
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

  const int r = caller.runNested(*this);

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

void BufferedShell::replaceBody(BufferedShell &from) {
  statements.erase();
  while (ZuObject *s = from.statements.shift()) statements.append(s);
  cursor = statements.size();
  ++version;
}

// ---- reading a body -----------------------------------------------------------

bool closesBrace(const ZuString &line) {
  int count = 0;
  unsigned short last = 0;
  for (ZuString::Iter it(line); !it.atEnd(); ++it) {
    last = *it;
    if (last == '{') ++count;
    else if (last == '}') --count;
  }
  return last == '}' && count < 0;
}

void readBlock(TovdosShell &shell, BufferedShell &body, const char *prompt, const char *open,
               const char *close) {
  const bool brace = open[0] == '{' && open[1] == '\0';
  int depth = 1;
  shell.pushPrompt(prompt);
  ZuString line, first, rest;
  for (;;) {
    line.erase();
    if (shell.readcommand(line) < 0) break;
    line.splitTo(first, rest);
    if (brace) {
      if (closesBrace(line) && --depth <= 0) {
        line.chop();
        body.append(new ZuString(line));
        break;
      }
      // "name{ cmd }" is a whole definition on one line.
      if (first.lastchar() == '{' && !closesBrace(rest)) ++depth;
    } else if (first.icompare(close) == 0) {
      if (--depth <= 0) break;
    } else if (first.icompare(open) == 0) {
      ++depth;
    }
    body.append(new ZuString(line));
  }
  shell.popPrompt();
}

// ---- the commands ---------------------------------------------------------------

int cmd_foreach(TovdosShell &shell, const ZuString &args) {
  ZuString var, rest;
  args.splitTo(var, rest);
  if (var.empty()) {
    *shell.err() << "foreach: foreach VARNAME VALUE-1 VALUE-2 ...\n";
    shell.fail();
    return 0;
  }
  var.downcase();
  auto body = std::make_unique<BufferedShell>();
  readBlock(shell, *body, "foreach>", "foreach", "end");

  rest.trim();
  if (rest.at(0) == '(') rest.shift();
  if (rest.lastchar() == ')') rest.chop();
  rest.trim();
  ZuVector words;
  rest.splitTo(words);
  rest.erase();
  // The list with the file names that patterns stand for; made only when a
  // word names files, most lists are their words.
  ZuVector expanded;
  bool expands = false;
  for (int w = 0; w < words.size(); ++w) {
    const ZuString &word = *words.str(w);
    ZuVector matches;
    if (fnexplode(word.chars(), matches) != 0) {
      *shell.err() << "foreach: memory allocation error\n";
      shell.fail();
      return 0;
    }
    if (matches.size() > 0 && !expands) {
      expands = true;
      for (int k = 0; k < w; ++k) expanded.append(new ZuString(*words.str(k)));
    }
    if (!expands) continue;
    if (matches.size() == 0) {
      expanded.append(new ZuString(word));
    } else {
      for (int i = 0; i < matches.size(); ++i)
        expanded.append(new ZuString(static_cast<const ZuFileStat *>(matches.at(i))->nameString()));
    }
  }
  const ZuVector &values = expands ? expanded : words;

  const ZuObject *current = properties.get(var);
  std::unique_ptr<ZuObject> saved(current ? current->clone() : nullptr);

  auto *argv = new ZuVector;
  for (int i = 0; i < shell.argc(); ++i) {
    const ZuString *a = shell.argv(i);
    argv->append(new ZuString(a ? *a : noArgument));
  }
  body->setArgv(argv);

  for (int i = 0; i < values.size(); ++i) {
    properties.put(var, new ZuString(*values.str(i)));
    const int r = shell.runNested(*body);
    body->rewind();
    if (r < 0) break;
  }
  if (saved) properties.put(var, saved.release());
  else properties.remove(var);
  return 0;
}

int cmd_sub(TovdosShell &shell, const ZuString &args) {
  if (args.empty()) {
    Writer &out = *shell.out();
    for (ZuHash::Each e(functions); *e; ++e) {
      const auto *body = dynamic_cast<const BufferedShell *>(e->value());
      if (!body) continue;
      out << e->key() << "{\n";
      for (int i = 0; i < body->size(); ++i) {
        // A body defined by a one-line if keeps its values as data.
        ZuString text(body->statement(i));
        stripDataMarks(text);
        out << "\t" << text << "\n";
      }
      out << "}\n";
    }
    return 0;
  }
  auto body = std::make_unique<BufferedShell>();
  readBlock(shell, *body, "sub>", "sub", "endsub");
  ZuString name(args);
  name.downcase();
  defineSub(name, std::move(body));
  return 0;
}

int sub_brace_start(TovdosShell &shell, const ZuString &first, const ZuString &rest) {
  ZuString name(first);
  name.chop();
  name.downcase();
  auto body = std::make_unique<BufferedShell>();
  if (closesBrace(rest)) {
    // "name{ cmd }": one statement, and the definition is complete.
    ZuString statement(rest);
    statement.chop();
    body->append(new ZuString(statement));
  } else {
    if (!rest.empty()) body->append(new ZuString(rest));
    readBlock(shell, *body, "brace>", "{", "}");
  }
  defineSub(name, std::move(body));
  return 0;
}
