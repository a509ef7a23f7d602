// The statement-list shell that holds and replays the bodies of loops and
// subroutines, and reading such a body.
#include "shell/bufshell.h"

#include <memory>
#include <string_view>

namespace {

const ZuString noArgument;

}  // namespace

BufferedShell::~BufferedShell() { delete args; }

int BufferedShell::readline(ZuString &line) {
  if (cursor >= statements.size()) return -1;
  current = statements.str(cursor++);
  cutFrom = 0;
  line = *current;
  return line.length();
}

void BufferedShell::append(const CommandText &s) {
  if (s.hasData()) statements.append(new DataStatement(s));
  else statements.append(new ZuString(s.bytes()));
}

// The commands cut from a statement are pieces of it, in order: a piece of
// one that holds data gets its spans back.
CommandText BufferedShell::withOrigins(const ZuString &cmd) {
  const auto *data = dynamic_cast<const DataStatement *>(current);
  if (!data || cmd.empty()) return cmd;
  const CommandText whole(*data, data->spans);
  const std::string_view all(data->chars(), static_cast<size_t>(data->length()));
  const size_t at = all.find(std::string_view(cmd.chars(), static_cast<size_t>(cmd.length())),
                             static_cast<size_t>(cutFrom));
  if (at == std::string_view::npos) return cmd;
  cutFrom = static_cast<int>(at) + cmd.length();
  return whole.slice(static_cast<int>(at), cutFrom);
}

int BufferedShell::argc() const { return args ? args->size() : 0; }

const ZuString *BufferedShell::argv(int n) const {
  return args && n >= 0 && n < args->size() ? args->str(n) : &noArgument;
}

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

int readBlock(TovdosShell &shell, BufferedShell &body, const char *prompt, const char *open,
              const char *close) {
  const bool brace = open[0] == '{' && open[1] == '\0';
  int depth = 1;
  shell.pushPrompt(prompt);
  ZuString line, first, rest;
  int r = 0;
  for (;;) {
    line.erase();
    r = shell.readcommand(line);
    if (r < 0) break;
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
  return r == TovdosShell::ABANDONED ? r : 0;
}

// ---- defining a subroutine ------------------------------------------------------

void defineSub(const ZuString &name, std::unique_ptr<BufferedShell> body) {
  if (auto *old = dynamic_cast<BufferedShell *>(functions.get(name))) {
    old->replaceBody(*body);
    return;
  }
  if (functions.put(name, body.get()) == 0) body.release();
}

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
    if (readBlock(shell, *body, "brace>", "{", "}") == TovdosShell::ABANDONED) return 0;
  }
  defineSub(name, std::move(body));
  return 0;
}
