// Command text that knows where its bytes came from. The bytes are exactly
// what a built-in sees; beside them, spans say which parts a variable, a
// script argument, a back-quote or completion put there. Typed text has no
// span. Stages that must tell data from syntax ask the spans, so no byte of
// the text ever stands for anything but itself.
#pragma once

#include <cstddef>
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
  // The spans of a text, in order. A line holds a value or two at most as a
  // rule: those are kept in place, so that copying a text costs no block.
  class Spans {
   public:
    Spans() = default;
    Spans(const Spans &other) {
      if (other.size_ > kInPlace) reserve(other.size_);
      copyIn(other);
    }
    Spans(Spans &&other) noexcept { take(other); }
    Spans &operator=(const Spans &other) {
      if (this != &other) {
        if (other.size_ > cap_) reserve(other.size_);
        copyIn(other);
      }
      return *this;
    }
    Spans &operator=(Spans &&other) noexcept {
      if (this != &other) {
        if (data_ != inPlace_) release();
        take(other);
      }
      return *this;
    }
    ~Spans() {
      if (data_ != inPlace_) release();
    }
    bool empty() const { return size_ == 0; }
    size_t size() const { return static_cast<size_t>(size_); }
    const Span *begin() const { return data_; }
    const Span *end() const { return data_ + size_; }
    const Span &operator[](size_t i) const { return data_[i]; }
    Span &back() { return data_[size_ - 1]; }
    const Span &back() const { return data_[size_ - 1]; }
    void push_back(const Span &s) {
      if (size_ == cap_) reserve(2 * cap_);
      data_[size_++] = s;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }

   private:
    static constexpr int kInPlace = 2;
    void reserve(int n);
    // other's spans, when they fit.
    void copyIn(const Spans &other) {
      for (int i = 0; i < other.size_; ++i) data_[i] = other.data_[i];
      size_ = other.size_;
    }
    void take(Spans &other) {
      if (other.data_ == other.inPlace_) {
        copyIn(other);
      } else {
        data_ = other.data_;
        cap_ = other.cap_;
        size_ = other.size_;
        other.data_ = other.inPlace_;
        other.cap_ = kInPlace;
      }
      other.size_ = 0;
    }
    void release();   // the block given back
    Span inPlace_[kInPlace];
    Span *data_ = inPlace_;
    int size_ = 0, cap_ = kInPlace;
  };

  CommandText() = default;
  // Plain text is typed text.
  CommandText(const ZuString &typed) : bytes_(typed) {}   // NOLINT: implicit on purpose
  CommandText(const char *typed) : bytes_(typed) {}       // NOLINT
  CommandText(const char *typed, int n) : bytes_(typed, n) {}
  // Bytes with spans of them (in order, inside the bytes).
  CommandText(const ZuString &bytes, Spans spans) : bytes_(bytes), spans_(std::move(spans)) {}

  const ZuString &bytes() const { return bytes_; }
  const char *chars() const { return bytes_.chars(); }
  int length() const { return bytes_.length(); }
  bool empty() const { return bytes_.empty(); }
  const Spans &spans() const { return spans_; }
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
  // Where those two lie: the word start .. end, the rest from .. to (all
  // the length when there is no word).
  void firstWordAt(int &start, int &end, int &from, int &to) const;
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
  Spans spans_;   // in order, none empty, none overlapping
};
