// One scanner of command text: characters of the active encoding, double
// quotes, single-quoted spans (a pair on one line) and the origin of each
// piece. Stages that ask where syntax is walk the text with it instead of
// toggling quotes themselves; and names that the shell writes into a line
// (completion) are quoted here, so that they reach the program as one name.
#pragma once

#include "foundation/commandtext.h"
#include "foundation/zuhash.h"
#include "foundation/zustring.h"

// A single byte that begins no piece of its own (no multi-byte character,
// quote, escape or back-quote): most of a line.
inline bool beginsNothing(unsigned char u) { return u < 0x80 && u != '"' && u != '\'' && u != '\\' && u != '`'; }

class LineScanner {
 public:
  enum Kind { Char, Quote, Single, Backquoted };

  // Typed text.
  LineScanner(const char *text, int length) : s(text), n(length), runEnd_(length) {}
  // Text with spans: a value's quotes are characters of the value, and no
  // character crosses the end of a span. backquotes: back-quotes are on, and
  // a back-quoted command (closed on its line) is one piece, inside double
  // quotes too.
  explicit LineScanner(const CommandText &text, bool backquotes = false)
      : s(text.chars()), n(text.length()), spans(&text), backquotes_(backquotes),
        runEnd_(text.spans().empty() ? n : 0) {}   // typed text alone is one run
  // Steps to the next piece: a character, a double quote, a whole
  // single-quoted span or back-quoted command. False at the end.
  bool next() {
    // Most of a line: a single byte that begins nothing, in the run before.
    if (!quoteNext && pos < runEnd_) {
      if (beginsNothing(static_cast<unsigned char>(s[pos]))) {
        at_ = pos++;
        len_ = 1;
        kind_ = Char;
        origin_ = runOrigin_;
        return true;
      }
    }
    return step();
  }
  // Goes on at pos, past text the caller read on its own (a redirection's
  // target, a here-document's terminator): the quote state stays.
  void skipTo(int position) { pos = position; }

  Kind kind() const { return kind_; }
  int at() const { return at_; }       // offset of the piece
  int length() const { return len_; }  // its bytes
  char byte() const { return s[at_]; }
  Origin origin() const { return origin_; }
  // Where the run of one origin that the piece stands in ends.
  int runEnd() const { return runEnd_; }
  // The state the piece stands in: inside the line's double quotes (for a
  // Quote, the state before it), from a value.
  bool inDouble() const { return double_; }
  bool inData() const { return isData(origin_); }
  // A character that is syntax of the line: typed, outside every quote.
  bool plain() const { return kind_ == Char && !double_ && !inData(); }

 private:
  const char *s;
  int n;
  const CommandText *spans = nullptr;
  int pos = 0;
  int at_ = 0, len_ = 0;
  Kind kind_ = Char;
  Origin origin_ = Origin::Typed;
  bool double_ = false;
  bool quoteNext = false;   // the last piece was a Quote: the state flips now
  bool backquotes_ = false;
  int runEnd_ = 0;   // where the run of one origin that pos stands in ends
  Origin runOrigin_ = Origin::Typed;
  bool step();   // next, for any piece
  // Bytes of the back-quoted command at pos, both back-quotes included, or
  // 0 when it is not closed.
  int backquoteSpan() const;
};

// The words of text as splitTo takes them out (blanks outside double quotes
// end a word), but a value's quote is text and groups nothing. Appended to
// words.
void splitDataWords(const CommandText &text, ZuVector &words);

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
