// Variable expansion: %NAME%, $NAME, ${NAME}, the script arguments (%1, $1,
// %*) and the modifiers .defined, .length and .split.
#pragma once

#include "foundation/zustring.h"

class TovdosShell;

class VariableFilter : public ZuStrFilter {
 public:
  // marking: the values of named variables go into out as data (see
  // foundation/quoting.h); for external command lines.
  // singleQuotes: a pair of single quotes protects its text (not in a
  // here-document, whose quotes are text).
  explicit VariableFilter(TovdosShell &running, bool marks = false, bool quotes = true)
      : shell(running), marking(marks), singleQuotes(quotes) {}
  void filter(ZuString::Iter &it, ZuString &out) override;
  // False when filtering would give text back unchanged: it holds no "%" or
  // "$" (and no zero byte, where the walk stops).
  static bool applies(const ZuString &text);
  // 0 and value set when name (with its modifier) is defined, else 1.
  int lookup(ZuString &name, ZuString &value);
  void cnv_digit(ZuString::Iter &it, ZuString &out);
  void cnv_asterisk(ZuString::Iter &it, ZuString &out);

 private:
  // lookup's work: the value appended to out (0), or out left as it is (1).
  int appendValue(const ZuString &name, ZuString &out);
  // A script argument: when marking, data whose double quotes still group.
  void appendArgument(const ZuString &arg, ZuString &out) const;
  // The value of the variable name appended to out, as data when marking:
  // 0, or -1 when there is none.
  int expandName(const ZuString &name, ZuString &out);
  TovdosShell &shell;
  bool marking;
  bool singleQuotes;
};
