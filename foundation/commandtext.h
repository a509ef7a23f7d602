// Command text that knows where its bytes came from. The bytes are exactly
// what a built-in sees; beside them, spans say which parts a variable, a
// script argument, a back-quote or completion put there. Typed text has no
// span. Stages that must tell data from syntax ask the spans, so no byte of
// the text ever stands for anything but itself.
#pragma once

#include <utility>
#include <vector>

#include "foundation/zustring.h"

enum class Origin : unsigned char {
  Typed,
  Value,          // a variable, a folder abbreviation, a document's file name
  Argument,       // a script argument
  Captured,       // back-quote output
  Completed,      // a name completion wrote
  SingleQuoted,   // the text of a single-quoted span, rewritten by the own runner
};

// Data: text that is never syntax of the line.
inline bool isData(Origin o) { return o != Origin::Typed && o != Origin::SingleQuoted; }

class CommandText {
 public:
  struct Span {
    int begin, end;
    Origin origin;
  };

  CommandText() = default;
  // Plain text is typed text.
  CommandText(const ZuString &typed) : bytes_(typed) {}   // NOLINT: implicit on purpose
  CommandText(const char *typed) : bytes_(typed) {}       // NOLINT
  CommandText(const char *typed, int n) : bytes_(typed, n) {}
  // Bytes with spans of them (in order, inside the bytes).
  CommandText(const ZuString &bytes, std::vector<Span> spans) : bytes_(bytes), spans_(std::move(spans)) {}

  const ZuString &bytes() const { return bytes_; }
  const char *chars() const { return bytes_.chars(); }
  int length() const { return bytes_.length(); }
  bool empty() const { return bytes_.empty(); }
  const std::vector<Span> &spans() const { return spans_; }
  // Some of the text is data.
  bool hasData() const;

  void erase();
  void chop();   // removes the last byte
  void appendTyped(const char *s, int n) { bytes_.append(s, n); }
  void appendTyped(const ZuString &s) { bytes_ += s; }
  void appendTyped(char c) { bytes_ += c; }
  CommandText &operator<<(const char *s) {
    bytes_ << s;
    return *this;
  }
  CommandText &operator<<(char c) {
    bytes_ += c;
    return *this;
  }
  // n bytes that came from origin (typed when origin is Typed). continues:
  // they go on the span that ends the text, when it is of that origin (one
  // value copied piece by piece).
  void appendFrom(Origin origin, const char *s, int n, bool continues = false);
  void appendFrom(Origin origin, const ZuString &s) { appendFrom(origin, s.chars(), s.length()); }
  // Another text, or its bytes begin .. end, with their spans; a span that
  // begins before begin goes on the span that ends this text, when they
  // meet (a text copied piece by piece keeps its spans whole).
  void append(const CommandText &other) { append(other, 0, other.length()); }
  void append(const CommandText &other, int begin, int end);

  Origin originAt(int pos) const;
  bool dataAt(int pos) const { return isData(originAt(pos)); }
  // Where the run of one origin that pos stands in ends: the end of its
  // span, or for typed text the start of the next span.
  int runEnd(int pos) const;
  // Bytes of the character at pos. A character never crosses the end of a
  // run: a lead byte at the end of a value is a character of its own.
  int charLen(int pos) const;

  CommandText slice(int begin, int end) const;
  CommandText slice(int begin) const { return slice(begin, length()); }
  // White space of any origin taken off the start, typed white space off
  // the end (a value keeps its own trailing blanks).
  void trim();
  // The first word as ZuString::splitTo takes it, but a value's quotes
  // group nothing; and the rest after it, trimmed, with its spans.
  void splitFirstWord(ZuString &word, CommandText &rest) const;
  // The same with the word keeping its spans.
  void splitFirstWord(CommandText &word, CommandText &rest) const;
  // The words as ZuString::splitTo(ZuVector &) takes them, but a value's
  // quotes group nothing; with their spans.
  void splitWords(std::vector<CommandText> &words) const;
  // ZuString::splitTo at one of seps, for text with data: a separator is
  // typed and outside quotes (and back-quoted commands, when backquotes).
  // The separator, or 0 when there is none (first is then the whole text).
  int splitAt(const char *seps, CommandText &first, CommandText &rest, bool backquotes = false) const;

 private:
  // The index of the first span that ends after pos.
  size_t spanAfter(int pos) const;
  ZuString bytes_;
  std::vector<Span> spans_;   // in order, none empty, none overlapping
};
