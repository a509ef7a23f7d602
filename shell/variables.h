// Variable expansion: %NAME%, $NAME, ${NAME}, the script arguments (%1, $1,
// %*) and the modifiers .defined, .length and .split.
#pragma once


#include "foundation/commandtext.h"
#include "foundation/zustring.h"

class TovdosShell;

class VariableFilter : public ZuStrFilter {
 public:
  // asData: the values of named variables and the script arguments are
  // data (spans of the text that expand gives).
  // singleQuotes: a pair of single quotes protects its text (not in a
  // here-document, whose quotes are text).
  explicit VariableFilter(TovdosShell &running, bool data = false, bool quotes = true)
      : shell(running), asData(data), singleQuotes(quotes) {}
  void filter(ZuString::Iter &it, ZuString &out) override;
  // The command line in expanded, the values as data; what in holds as
  // data already is not expanded again.
  void expand(const CommandText &in, CommandText &out);
  // False when filtering would give text back unchanged: it holds no "%" or
  // "$" (and no zero byte, where the walk stops).
  static bool applies(const ZuString &text);
  // 0 and value set when name (with its modifier) is defined, else 1.
  int lookup(ZuString &name, ZuString &value);

 private:
  // lookup's work: the value appended to out (0), or out left as it is (1).
  int appendValue(const ZuString &name, ZuString &out);
  // A script argument: when asData, data whose double quotes still group.
  void appendArgument(const ZuString &arg, ZuString &out);
  // n bytes of text appended to out as data of origin.
  void appendData(ZuString &out, Origin origin, const char *text, int n);
  // The expansion of in appended to out, its data noted in spans: the one
  // scanner tells quotes and single-quoted spans.
  void walk(const CommandText &in, ZuString &out);
  // %N or $N at j (the digits, up to end): the argument, or the text as it
  // is when there is none; j goes past the digits.
  void argumentNumbered(const CommandText &text, int &j, int end, ZuString &out);
  // %* and $*: the arguments, each followed by a blank.
  void allArguments(ZuString &out);
  // The value of the variable name appended to out, as data when asData:
  // 0, or -1 when there is none.
  int expandName(const ZuString &name, ZuString &out);
  TovdosShell &shell;
  bool asData;
  bool singleQuotes;
  CommandText::Spans spans;   // the data of the text expanded last
};
