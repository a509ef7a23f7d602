// The settings commands: alias, suffix, option and folder over their tables,
// set on the environment, bindkey and history.
#include "commands/cmdsettings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "commands/commands.h"
#include "editor/getline.h"
#include "editor/history.h"
#include "fs/zudir.h"
#include "io/writer.h"
#include "platform/host.h"
#include "shell/dosshell.h"
#include "shell/shell.h"
#include "shell/startup.h"

// Carries out the commands that show and change the shell's settings. Alias, suffix, option and
// folder share one routine that works on the hash table it is given, and export goes through set
// word by word. Set hands putenv a whole "NAME=VALUE" text and then keeps that text in a table,
// since the environment uses that very memory. The handlers return 0 even after an error, as
// another value would end the shell's loop; a failure is told through shell.err() and
// shell.fail().
extern char **environ;

namespace {

// Variable name -> the "NAME=VALUE" text handed to putenv, which must stay
// alive while the environment points at it.
ZuHash &environmentStrings() {
  static ZuHash table(256);
  return table;
}

// Appends every element of list (quotes removed, empty ones skipped) to out.
void splitList(const ZuString &list, ZuVector &out) {
  ZuString rest(list);
  for (;;) {
    ZuString piece, after;
    // A result of 0 marks the last element, which is still stored before the loop ends: "a;;b;"
    // gives a and b.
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

// Appends without clearing out, since cmd_set passes a text that already holds "NAME=".
void joinList(const ZuVector &list, ZuString &out) {
  for (int i = 0; i < list.size(); ++i) {
    if (i > 0) out += ';';
    out += *list.str(i);
  }
}

// The variable a typed name stands for: the one set under that name, else
// one whose name differs only in case (PATH for path), else a new one under
// the name as typed.
ZuString environmentName(const ZuString &typed) {
  ZuString found;
  if (!findEnvName(typed.chars(), found)) found = typed;
  return found;
}

// Words split at blanks outside quotes, with their single or double quotes
// removed, as sh reads the words of export.
void shellWords(const ZuString &text, ZuVector &words) {
  const char *p = text.chars();
  for (;;) {
    while (*p && isWhite(*p)) ++p;
    if (!*p) return;
    ZuString word;
    // The quote character now open, or 0. The other kind is plain text inside it, so A='x y'
    // B="it's" gives the words A=x y and B=it's. A quote that is not closed runs to the end of the
    // text.
    char quote = 0;
    for (; *p && (quote || !isWhite(*p)); ++p) {
      if (quote ? *p == quote : (*p == '\'' || *p == '"')) {
        quote = quote ? 0 : *p;
        continue;
      }
      word += *p;
    }
    words.append(new ZuString(word));
  }
}

// A value wholly in one pair of single or double quotes, without them.
void dropOuterQuotes(ZuString &text) {
  const int n = text.length();
  if (n >= 2 && (text.at(0) == '\'' || text.at(0) == '"') && text.at(n - 1) == text.at(0))
    text = ZuString(text.chars() + 1, n - 2);
}

// The whole text is one key, blanks inside it included. It is put in lower case because cmd_setter
// stores its names that way.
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
  // The new elements go in first, so a duplicate in the current value is the one dropped: adding
  // "/b;/c" to "/a;/b" gives "/b;/c;/a".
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
  // One match goes for each element of drop: taking "a" from "a;b;A" leaves "b;A".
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

// Names are stored and looked up in lower case. The value is tested first, so a leading + or - has
// its special meaning only when the name stands alone.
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
    // The table owns the text only once put has succeeded.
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

int cmd_alias(TovdosShell &shell, const ZuString &args) {
  // alias NAME=TEXT, as other shells write it, defines NAME as alias NAME TEXT does.
  const int eq = args.findOf("=");
  const int blank = args.findOf(" \t");
  // Only a "=" before the first blank defines this way: "ll=ls -l" does, while "e set a=b" has its
  // blank first and goes to cmd_setter whole.
  if (eq > 0 && (blank < 0 || eq < blank)) {
    ZuString name(args.chars(), eq);
    ZuString text(args.chars() + eq + 1);
    text.trim();
    dropOuterQuotes(text);
    name.downcase();
    // NAME= reaches cmd_setter as a name alone, which shows the alias and does not clear it.
    if (text.empty()) return cmd_setter(shell, aliases, name);
    ZuString *stored = new ZuString(text);
    if (aliases.put(name, stored) < 0) delete stored;
    return 0;
  }
  return cmd_setter(shell, aliases, args);
}
int cmd_unalias(TovdosShell &, const ZuString &args) { return unsetter(aliases, args); }

// The ls listing looks suffixes up in this same table, so a change here also changes which files
// it marks as executable.
int cmd_suffix(TovdosShell &shell, const ZuString &args) {
  return cmd_setter(shell, DosShell::executableSuffix, args);
}
int cmd_unsuffix(TovdosShell &, const ZuString &args) { return unsetter(DosShell::executableSuffix, args); }

int cmd_option(TovdosShell &shell, const ZuString &args) {
  // Another name for the encoding would leave the mode to the locale unseen.
  // (Option lines are frequent in scripts: the split only for this name.)
  ZuString name, value;
  // The prefix also fits longer names such as "encodings"; the comparison below settles it. Only
  // the copy in value loses its quotes, as cmd_setter gets args unchanged.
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
  // With a value, a + or - at the end of the name is an operator, so alone it leaves no name to
  // work on.
  if (name.empty() || (!value.empty() && (name == "+" || name == "-"))) {
    *shell.err() << args << ": no variable name.\n";
    shell.fail();
    return 0;
  }

  ZuString entry;
  if (value.empty()) {
    name = environmentName(name);
    entry << name << '=';
  } else if (name.lastchar() == '+') {
    name.chop();
    name = environmentName(name);
    entry << name << '=';
    listPrepend(value, getEnv(name.chars()), entry);
  } else if (name.lastchar() == '-') {
    name.chop();
    name = environmentName(name);
    const char *current = getEnv(name.chars());
    // There is nothing to take away from, so no empty variable is made.
    if (!current) return 0;
    entry << name << '=';
    listRemove(value, current, entry);
  } else {
    name = environmentName(name);
    entry << name << '=' << value;
  }
  // putenv keeps the pointer and makes no copy, so the text must be on the heap and not in the
  // local entry.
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

int cmd_unset(TovdosShell &shell, const ZuString &args) {
  ZuVector names;
  args.splitTo(names);
  for (int i = 0; i < names.size(); ++i) {
    ZuString typed(*names.str(i));
    TovdosShell::dequote(typed);
    ZuString name;
    if (typed.findOf("=") >= 0) {
      *shell.err() << "variable name " << typed << " was invalid.\n";
      shell.fail();
      continue;
    }
    if (!findEnvName(typed.chars(), name)) continue;   // not set: nothing to remove
    if (unsetenv(name.chars()) != 0) {
      *shell.err() << name << ": can't remove the variable.\n";
      shell.fail();
      continue;
    }
    // Only after unsetenv has succeeded: until then the environment may still point at the text
    // held here.
    environmentStrings().remove(name);
  }
  return 0;
}

int cmd_export(TovdosShell &shell, const ZuString &args) {
  if (args.empty()) return cmd_set(shell, args);
  ZuVector words;
  // The quotes are gone after this, so a value with blanks reaches cmd_set whole; NAME+=VALUE and
  // NAME-=VALUE work here too.
  shellWords(args, words);
  for (int i = 0; i < words.size(); ++i) {
    // A name alone is in the environment already, or there is nothing to hand on.
    if (words.str(i)->findOf("=") >= 0) cmd_set(shell, *words.str(i));
  }
  return 0;
}

namespace {

// "u=rwx,g=rx,o=rx" for a mask, as sh writes it.
void symbolicMask(int mask, ZuString &out) {
  const char *who = "ugo";
  for (int i = 0; i < 3; ++i) {
    // The complement turns denied bits into allowed ones, and the shift brings one class's three
    // bits to the bottom. For mask 022, u gives 7 (rwx), and g and o give 5 (rx).
    const int allowed = ~mask >> (6 - 3 * i) & 7;
    if (i > 0) out += ',';
    out << who[i] << '=';
    if (allowed & 4) out += 'r';
    if (allowed & 2) out += 'w';
    if (allowed & 1) out += 'x';
  }
}

// The mask that a symbolic text (u=rwx,g+w,o-x,a=r ...) makes of mask: 0, or -1.
int parseSymbolicMask(const char *p, int &mask) {
  // Works on the allowed bits, the complement of the mask. With mask 022, "g+w" starts from 0755,
  // adds 0020 and gives 0775, so the mask becomes 002. The caller's mask is written only at the
  // end, so a bad text leaves it as it was.
  int allowed = ~mask & 0777;
  for (;;) {
    int who = 0;
    for (; *p == 'u' || *p == 'g' || *p == 'o' || *p == 'a'; ++p)
      who |= *p == 'u' ? 0700 : *p == 'g' ? 0070 : *p == 'o' ? 0007 : 0777;
    if (!who) who = 0777;
    const char op = *p;
    if (op != '=' && op != '+' && op != '-') return -1;
    int perms = 0;
    for (++p; *p == 'r' || *p == 'w' || *p == 'x'; ++p)
      perms |= *p == 'r' ? 0444 : *p == 'w' ? 0222 : 0111;
    perms &= who;
    if (op == '=') allowed = (allowed & ~who) | perms;
    else if (op == '+') allowed |= perms;
    else allowed &= ~perms;
    if (!*p) break;
    if (*p++ != ',') return -1;
  }
  mask = ~allowed & 0777;
  return 0;
}

}  // namespace

int cmd_umask(TovdosShell &shell, const ZuString &args) {
  ZuString a(args);
  a.trim();
  int mask = host::umask(-1);
  if (a.empty() || a == "-S") {
    ZuString text;
    if (a.empty()) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%04o", mask);
      text << digits;
    } else {
      symbolicMask(mask, text);
    }
    *shell.out() << text << '\n';
    return 0;
  }
  // Up to four digits from 0 to 7 are an octal mask. Other text is read as symbolic, where 00022
  // or 9 fails for want of an operator.
  bool octal = a.length() <= 4;
  for (int i = 0; i < a.length(); ++i)
    if (a.at(i) < '0' || a.at(i) > '7') octal = false;
  if (octal) {
    mask = static_cast<int>(std::strtol(a.chars(), nullptr, 8));
  } else if (parseSymbolicMask(a.chars(), mask) != 0) {
    *shell.err() << "umask " << a << " was invalid: an octal mask such as 022, or u=rwx,g=rx,o=rx.\n";
    shell.fail();
    return 0;
  }
  host::umask(mask);
  return 0;
}

int cmd_trust(TovdosShell &shell, const ZuString &args) {
  ZuString first, file;
  args.splitTo(first, file);
  TovdosShell::dequote(first);
  file.trim();
  TovdosShell::dequote(file);
  int r = 0;
  // A word too many after -l or after a single FILE leads to the usage line, as does an unknown
  // option. After -r the whole rest is one file name.
  if (first == "-l" && file.empty()) {
    listTrusted(*shell.out());
  } else if (first == "-r" && !file.empty()) {
    r = untrustFile(file, *shell.err());
  } else if (!first.empty() && first.at(0) != '-' && file.empty()) {
    r = trustFile(first, *shell.err());
  } else {
    *shell.err() << "trust: trust FILE, trust -l or trust -r FILE\n";
    r = -1;
  }
  if (r != 0) shell.fail();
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
  // Takes one function name off rest each turn and binds it to the same key, so later names follow
  // earlier ones. A key without a function changes nothing.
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
  // With 25 entries and a count of 10 this is 15, so entries 15 to 24 are shown; a count above the
  // size starts at 0.
  const long first = size - count > 0 ? size - count : 0;
  Writer &out = *shell.out();
  for (int i = static_cast<int>(first); i < size; ++i) {
    const ZuString *entry = (*history)[i];
    ZuString line;
    line.addValueOf(i) << " : ";
    for (const char *p = entry ? entry->chars() : ""; *p; ++p) {
      // Without the cast, a byte of a multi-byte character would be negative where char is signed
      // and pass for a control character. Byte 0x1B shows as ^[, since 0x1B + 0x40 is the code of
      // [.
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c < 0x20) line << '^' << static_cast<char>(c + 0x40);
      else line += *p;
    }
    out << line << '\n';
  }
  return 0;
}
