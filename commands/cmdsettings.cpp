// The settings commands: alias, suffix, option and folder over their tables,
// set on the environment, bindkey and history.
#include "commands/cmdsettings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "commands/commands.h"
#include "editor/getline.h"
#include "editor/history.h"
#include "fs/zudir.h"
#include "io/writer.h"
#include "shell/dosshell.h"
#include "shell/shell.h"

extern char **environ;

namespace {

// Variable name (upper case) -> the "NAME=VALUE" text handed to putenv,
// which must stay alive while the environment points at it.
ZuHash &environmentStrings() {
  static ZuHash table(256);
  return table;
}

// Appends every element of list (quotes removed, empty ones skipped) to out.
void splitList(const ZuString &list, ZuVector &out) {
  ZuString rest(list);
  for (;;) {
    ZuString piece, after;
    const int sep = rest.splitTo(piece, after, ";");
    piece.dequote();
    if (!piece.empty()) out.append(new ZuString(piece));
    if (!sep) break;
    rest = after;
  }
}

int findIgnoringCase(const ZuVector &list, const ZuString &s) {
  for (int i = 0; i < list.size(); ++i)
    if (list.str(i)->icompare(s) == 0) return i;
  return -1;
}

void joinList(const ZuVector &list, ZuString &out) {
  for (int i = 0; i < list.size(); ++i) {
    if (i > 0) out += ';';
    out += *list.str(i);
  }
}

int unsetter(ZuHash &table, const ZuString &args) {
  ZuString key(args);
  key.trim();
  key.downcase();
  if (!key.empty()) table.remove(key);
  return 0;
}

}  // namespace

void listPrepend(const ZuString &add, const char *current, ZuString &out) {
  ZuVector pieces, list;
  splitList(add, pieces);
  if (current) splitList(ZuString(current), pieces);
  for (int i = 0; i < pieces.size(); ++i)
    if (findIgnoringCase(list, *pieces.str(i)) < 0) list.append(new ZuString(*pieces.str(i)));
  joinList(list, out);
}

void listRemove(const ZuString &drop, const char *current, ZuString &out) {
  ZuVector list, gone;
  if (current) splitList(ZuString(current), list);
  splitList(drop, gone);
  for (int i = 0; i < gone.size(); ++i) {
    const int at = findIgnoringCase(list, *gone.str(i));
    if (at >= 0) list.deleteAt(at);
  }
  joinList(list, out);
}

ZuHash &keyBindings() {
  static ZuHash table(256);
  return table;
}

int cmd_setter(TovdosShell &shell, ZuHash &table, const ZuString &args) {
  Writer &out = *shell.out();
  if (args.empty()) {
    for (ZuHash::Each e(table); e.more(); ++e) {
      const ZuString *v = dynamic_cast<const ZuString *>(e->value());
      out << e->key() << ' ' << (v ? v->chars() : "") << '\n';
    }
    return 0;
  }
  ZuString name, value;
  args.splitTo(name, value);
  value.trim();
  name.downcase();
  if (name.empty()) return 0;

  if (!value.empty()) {
    if (value.at(0) == '"') TovdosShell::dequote(value);
    ZuString *stored = new ZuString(value);
    if (table.put(name, stored) < 0) delete stored;
  } else if (name.at(0) == '+') {
    name.shift();
    if (name.empty()) return 0;
    ZuString *flag = new ZuString("(set)");
    if (table.put(name, flag) < 0) delete flag;
  } else if (name.at(0) == '-') {
    name.shift();
    if (!name.empty()) table.remove(name);
  } else if (const ZuString *v = dynamic_cast<const ZuString *>(table.get(name))) {
    out << name << ' ' << *v << '\n';
  }
  return 0;
}

int cmd_alias(TovdosShell &shell, const ZuString &args) { return cmd_setter(shell, aliases, args); }
int cmd_unalias(TovdosShell &, const ZuString &args) { return unsetter(aliases, args); }

int cmd_suffix(TovdosShell &shell, const ZuString &args) {
  return cmd_setter(shell, DosShell::executableSuffix, args);
}
int cmd_unsuffix(TovdosShell &, const ZuString &args) { return unsetter(DosShell::executableSuffix, args); }

int cmd_option(TovdosShell &shell, const ZuString &args) {
  // Another name for the encoding would leave the mode to the locale unseen.
  // (Option lines are frequent in scripts: the split only for this name.)
  ZuString name, value;
  if (args.istartsWith("encoding")) args.splitTo(name, value);
  value.trim();
  if (name.icompare("encoding") == 0 && !value.empty()) {
    if (value.at(0) == '"') TovdosShell::dequote(value);
    ZuCodeset m;
    if (ZuEncoding::parse(value.chars(), m) != 0) {
      *shell.err() << "encoding " << value << " was invalid: sjis or utf8.\n";
      shell.fail();
      return 0;
    }
  }
  return cmd_setter(shell, properties, args);
}
int cmd_unoption(TovdosShell &, const ZuString &args) { return unsetter(properties, args); }

int cmd_folder(TovdosShell &shell, const ZuString &args) {
  return cmd_setter(shell, ZuDir::specialFolder, args);
}

int cmd_set(TovdosShell &shell, const ZuString &args) {
  Writer &out = *shell.out();
  if (args.empty()) {
    for (char **e = environ; e && *e; ++e) out << *e << '\n';
    return 0;
  }
  const int eq = args.findOf("=");
  if (eq < 0) {
    const char *v = getEnv(args.chars());
    out << args << '=' << (v ? v : "") << '\n';
    return 0;
  }
  ZuString name(args.chars(), eq);
  const ZuString value(args.chars() + eq + 1);
  name.upcase();
  if (name.empty() || (!value.empty() && (name == "+" || name == "-"))) {
    *shell.err() << args << ": no variable name.\n";
    shell.fail();
    return 0;
  }

  ZuString entry;
  if (value.empty()) {
    entry << name << '=';
  } else if (name.lastchar() == '+') {
    name.chop();
    entry << name << '=';
    listPrepend(value, getEnv(name.chars()), entry);
  } else if (name.lastchar() == '-') {
    name.chop();
    const char *current = getEnv(name.chars());
    if (!current) return 0;
    entry << name << '=';
    listRemove(value, current, entry);
  } else {
    entry << name << '=' << value;
  }
  ZuString *text = new ZuString(entry);
  if (putenv(const_cast<char *>(text->chars())) != 0) {
    *shell.err() << name << ": can't set the variable.\n";
    shell.fail();
    delete text;
    return 0;
  }
  // The environment points at the new text now, so the old one may go.
  // Without room in the table the new text simply stays alive.
  environmentStrings().put(name, text);
  return 0;
}

int cmd_bindkey(TovdosShell &shell, const ZuString &args) {
  ZuString key, rest;
  args.splitTo(key, rest);
  if (key.empty()) {
    for (ZuHash::Each e(keyBindings()); e.more(); ++e) {
      const ZuString *v = dynamic_cast<const ZuString *>(e->value());
      *shell.out() << e->key() << ' ' << (v ? v->chars() : "") << '\n';
    }
    return 0;
  }
  while (!rest.empty()) {
    ZuString function;
    rest.splitTo(function, rest);
    const int r = GetLine::bindkey(key.chars(), function.chars());
    if (r == 0) {
      ZuString k(key), f(function);
      k.upcase();
      f.downcase();
      ZuString *stored = new ZuString(f);
      if (keyBindings().put(k, stored) < 0) delete stored;
    } else if (r == -3) {
      *shell.err() << "key name " << key << " was invalid.\n";
      shell.fail();
    } else {
      *shell.err() << "function name " << function << " was invalid.\n";
      shell.fail();
    }
  }
  return 0;
}

int cmd_history(TovdosShell &shell, const ZuString &args) {
  long count = 10;
  if (args.at(0) >= '0' && args.at(0) <= '9') {
    errno = 0;
    count = std::strtol(args.chars(), nullptr, 10);
    if (errno == ERANGE || count > INT_MAX) count = INT_MAX;
  }
  if (count <= 0) count = 10;
  const History *history = shell.getHistoryObject();
  if (!history) return 0;
  const int size = history->size();
  const long first = size - count > 0 ? size - count : 0;
  Writer &out = *shell.out();
  for (int i = static_cast<int>(first); i < size; ++i) {
    const ZuString *entry = (*history)[i];
    ZuString line;
    line.addValueOf(i) << " : ";
    for (const char *p = entry ? entry->chars() : ""; *p; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c < 0x20) line << '^' << static_cast<char>(c + 0x40);
      else line += *p;
    }
    out << line << '\n';
  }
  return 0;
}
