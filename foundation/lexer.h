// One scanner of command text: characters of the active encoding, double
// quotes, single-quoted spans (a pair on one line) and the data marks of
// values. Stages that ask where syntax is walk the text with it instead of
// toggling quotes themselves; and names that the shell writes into a line
// (completion) are quoted here, so that they reach the program as one name.
#pragma once

#include "foundation/zuhash.h"
#include "foundation/zustring.h"

class LineScanner {
 public:
  enum Kind { Char, Quote, Single, Mark };

  LineScanner(const char *text, int length) : s(text), n(length) {}
  // Steps to the next piece: a character, a double quote, a whole
  // single-quoted span or a data mark. False at the end.
  bool next();

  Kind kind() const { return kind_; }
  int at() const { return at_; }       // offset of the piece
  int length() const { return len_; }  // its bytes
  char byte() const { return s[at_]; }
  // The state the piece stands in: inside the line's double quotes, inside
  // a value (for a Quote or a Mark, the state before it).
  bool inDouble() const { return double_; }
  bool inData() const { return data_; }
  // A character that is syntax of the line: typed, outside every quote.
  bool plain() const { return kind_ == Char && !double_ && !data_; }

 private:
  const char *s;
  int n;
  int pos = 0;
  int at_ = 0, len_ = 0;
  Kind kind_ = Char;
  bool double_ = false, data_ = false;
  bool quoteNext = false;   // the last piece was a Quote: the state flips now
};

// The words of text as splitTo takes them out (blanks outside double quotes
// end a word), but a value's quote is text and groups nothing; each word
// without its marks. Appended to words.
void splitMarkedWords(const ZuString &text, ZuVector &words);

// Where a completed name goes: a line for a program (through sh or the own
// runner) or for a built-in command, which reads double quotes only.
enum class NameUse { program, builtin };

// name written so that the stages of the shell and then sh (or the built-in)
// read it back as exactly that one name, nothing in it running or
// redirecting. Separators stay outside quotes, so that "~" and drive
// prefixes keep their meaning; open: a double-quoted name is left open for
// more typing (the name is not complete yet).
void quoteName(const ZuString &name, NameUse use, bool open, ZuString &out);
// The name that the completion's quoting stands for: double quotes and the
// quotes of single-quoted spans taken out.
void unquoteName(const ZuString &word, ZuString &out);
