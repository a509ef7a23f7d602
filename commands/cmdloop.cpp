// foreach loops and sub definitions in keyword form.
#include <memory>

#include "commands/commands.h"
#include "foundation/quoting.h"
#include "foundation/zuhash.h"
#include "fs/wildcard.h"
#include "fs/zudir.h"
#include "io/writer.h"
#include "shell/bufshell.h"

namespace {

const ZuString noArgument;

}  // namespace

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
  if (readBlock(shell, *body, "foreach>", "foreach", "end") == TovdosShell::ABANDONED) return 0;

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
    if (r != 0) break;   // failed, or a goto left the loop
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
  if (readBlock(shell, *body, "sub>", "sub", "endsub") == TovdosShell::ABANDONED) return 0;
  ZuString name(args);
  name.downcase();
  defineSub(name, std::move(body));
  return 0;
}

