// The root of the class library and its string type.
//
// ZuString is a reference-counted, copy-on-write byte string that knows the
// text encoding (ZuEncoding): every operation that walks it by characters
// steps over a whole character, so that a byte inside one is never taken for
// a backslash, a quote or a blank.
#pragma once

#include <cstddef>

#include "foundation/encoding.h"

class ZuVector;


// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool isWhite(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// String and array allocations that failed so far (they report -1 and leave
// the object as it was): a command during which the count grew may have
// worked on cut text. The one place memory exhaustion is counted.
int allocationFailures();
void countAllocationFailure();
// Whether allocations failed after `mark` (an earlier count) that nobody has
// asked about yet: true once, so that a nested command's report is the only one.
bool allocationFailedSince(int mark);

class ZuSortable;
class ZuString;

class ZuObject {
 public:
  constexpr ZuObject() = default;
  virtual ~ZuObject() = default;
  // A new heap copy, or null when the class cannot be copied.
  virtual ZuObject *clone() const { return nullptr; }
  // This object as something that can be ordered, or null.
  virtual ZuSortable *sortable() { return nullptr; }
  const ZuSortable *sortable() const { return const_cast<ZuObject *>(this)->sortable(); }
};

class ZuSortable : public ZuObject {
 public:
  using ZuObject::sortable;
  ZuSortable *sortable() override { return this; }
  // Negative, zero or positive like strcmp.
  virtual int compare(const ZuSortable &other) const = 0;
  // This object as a string, or null: cheaper than a dynamic_cast in a sort.
  virtual const ZuString *asString() const { return nullptr; }
};

// The enumeration protocol: a fresh enumerator stands on the first element.
class ZuEnum : public ZuObject {
 public:
  virtual ZuEnum &operator++() = 0;
  virtual ZuObject *operator*() = 0;   // null when exhausted
  virtual bool more() { return operator*() != nullptr; }
  void next() { operator++(); }
};

class ZuString : public ZuSortable {
 public:
  struct Rep {
    int refs;   // ZuString objects pointing here
    int len;    // bytes of text, without the terminator
    int cap;    // bytes the block can hold, without the terminator
    char text[1];
  };
  // Growth beyond this many bytes fails with -1, as an allocation failure does.
  static constexpr int maxLength = 64 * 1024 * 1024;
  // The representation shared by every empty string; never freed.
  static Rep zero;

  constexpr ZuString() : rep(&zero) {}
  ZuString(const char *s);
  ZuString(const char *s, int n);
  ZuString(const ZuString &other);
  ZuString(ZuString &&other) noexcept : rep(other.rep) { other.rep = &zero; }
  ~ZuString() override;

  ZuString &operator=(const ZuString &other);
  ZuString &operator=(ZuString &&other) noexcept;
  ZuString &operator=(const char *s);
  ZuString &operator=(char c);
  int assign(const char *s, int n);   // 0, or -1 (string then empty)
  void erase();

  ZuObject *clone() const override;
  int compare(const ZuSortable &other) const override;
  const ZuString *asString() const override { return this; }
  virtual int compare(const char *s) const;
  virtual unsigned hashValue() const;
  static unsigned hashValue(const char *s);

  int length() const { return rep->len; }
  int capacity() const { return rep->cap; }
  bool empty() const { return rep->len <= 0; }
  const char *chars() const { return rep->text; }
  char at(int i) const { return rep->text[i]; }
  char lastchar() const;   // first byte of the last character; 0 when empty
  bool isShared() const { return rep == &zero; }   // points at the zero representation

  int keep(int n);   // capacity >= n; 0 or -1
  int grow(int n) { return keep(length() + n); }

  ZuString &insertAt(int pos, const char *s, int n);
  ZuString &insertAt(int pos, const char *s);
  ZuString &insertAt(int pos, const ZuString &s);
  ZuString &operator+=(const char *s);
  ZuString &operator+=(const ZuString &s);
  // The byte 0x00 is ignored (it would end the text). Inline, because the
  // expanders build their output this way, byte by byte.
  ZuString &operator+=(char c) {
    Rep *const r = rep;
    const int n = r->len;
    if (r != &zero && r->refs == 1 && n < r->cap && n < maxLength && c != 0) {
      // loads first: a byte store may alias anything and would force reloads
      char *const t = r->text;
      r->len = n + 1;
      t[n] = c;
      t[n + 1] = '\0';
      return *this;
    }
    return appendByte(c);
  }
  ZuString &operator<<(const char *s) { return *this += s; }
  ZuString &operator<<(const ZuString &s) { return *this += s; }
  ZuString &operator<<(char c) { return *this += c; }
  // A character of Iter: high byte, then low byte, each but 0x00 and 0xFF
  // (so a single byte, sign-extended, appends one byte).
  ZuString &operator<<(unsigned short w);
  ZuString &append(const char *s, int n) { return insertAt(length(), s, n); }
  // Appends the character at p (all its bytes) and steps p over it.
  ZuString &appendChar(const char *&p) {
    if (!*p) return *this;
    const int n = ZuEncoding::charLen(p);
    append(p, n);
    p += n;
    return *this;
  }
  void unshift(char c);
  void shift();            // removes the first byte
  void chop();             // removes the last byte
  void chop(int n);        // truncates to n bytes when n < length
  void trim();
  ZuString &addValueOf(int v);

  int icompare(const char *s) const;
  int icompare(const ZuString &s) const { return icompare(s.chars()); }
  bool startsWith(const char *s) const;
  bool startsWith(const ZuString &s) const { return startsWith(s.chars()); }
  bool istartsWith(const char *s) const;
  bool istartsWith(const ZuString &s) const { return istartsWith(s.chars()); }
  bool endsWith(const char *s) const;
  bool endsWith(const char *s, int (*cmp)(const char *, const char *)) const;
  bool iendsWith(const char *s) const;
  bool iendsWith(const ZuString &s) const { return iendsWith(s.chars()); }
  bool operator==(const char *s) const { return compare(s) == 0; }
  bool operator==(const ZuString &s) const { return compare(s.chars()) == 0; }

  static int findOf(const char *s, const char *set, int start);
  static int findLastOf(const char *s, const char *set, int start);
  int findOf(const char *set, int start = 0) const { return findOf(chars(), set, start); }
  int findLastOf(const char *set, int start = 0) const { return findLastOf(chars(), set, start); }

  // First word (quotes kept) and the trimmed rest; rest may be *this.
  int splitTo(ZuString &first, ZuString &rest) const;
  // Split at the first byte of seps outside double quotes: that byte, or 0.
  int splitTo(ZuString &first, ZuString &rest, const char *seps) const;
  // Every word appended to words as a new ZuString; the number appended.
  int splitTo(ZuVector &words) const;
  // The word at or after pos (quotes kept): its start, with its length in
  // length and pos moved past it; -1 when only white space is left.
  int nextWord(int &pos, int &length) const;

  void filter(int (*fn)(int));
  void dequote() { filter(deq_); }
  void yen2slash() { filter(b2f_); }
  void slash2yen() { filter(f2b_); }
  void upcase();
  void downcase();
  static int b2f_(int c);
  static int f2b_(int c);
  static int deq_(int c);

  // Walks a string by characters (defined below, once ZuString is complete).
  class Iter;

 protected:
  Rep *rep;
  static void reset(Rep *&r);
  int independ();
  int set(const char *s);
  int set(const char *s, int n);
  ZuString &appendByte(char c);   // the slow path of operator+=(char)
};

// Walks a string by characters: a single byte is sign-extended, a multi-byte
// character is its first byte * 256 + its second (a Shift-JIS pair exactly;
// in utf8 a value equal to no single byte: copyTo gives its bytes); 0 at the
// end.
class ZuString::Iter {
 public:
  explicit Iter(const ZuString &s) : str(s) { read(); }
  unsigned short operator*() const { return cur; }
  Iter &operator++() {
    read();
    return *this;
  }
  int position() const { return next; }   // byte position of the next character
  int start() const { return here; }      // byte position of the current character
  bool atEnd() const { return cur == 0; }
  const ZuString &string() const { return str; }
  // Appends the bytes of the current character (start() .. position()).
  void copyTo(ZuString &out) const { out.append(str.chars() + here, next - here); }
 private:
  // Inline: the expanders take every character of a command line this way.
  void read() {
    here = next;
    const int len = str.length();
    if (next >= len) {
      cur = 0;
      return;
    }
    const char *t = str.chars();
    const int n = ZuEncoding::charLen(t + next, len - next);
    if (n > 1) {
      cur = static_cast<unsigned short>((static_cast<unsigned char>(t[next]) << 8) |
                                        static_cast<unsigned char>(t[next + 1]));
      next += n;
    } else {
      cur = static_cast<unsigned short>(static_cast<short>(static_cast<signed char>(t[next])));
      next += 1;
    }
  }
  ZuString str;   // shares the text, so the walk survives changes of the original
  int here = 0;
  int next = 0;
  unsigned short cur = 0;
};

// The same text, compared and hashed without regard to ASCII case.
class ZuStringIC : public ZuString {
 public:
  ZuStringIC() = default;
  ZuStringIC(const char *s) : ZuString(s) {}
  ZuStringIC(const char *s, int n) : ZuString(s, n) {}
  ZuStringIC(const ZuString &s) : ZuString(s) {}
  ZuStringIC(const ZuStringIC &s) : ZuString(s) {}
  ZuStringIC &operator=(const ZuStringIC &s) { ZuString::operator=(s); return *this; }
  int compare(const ZuSortable &other) const override;
  int compare(const char *s) const override;
  unsigned hashValue() const override;
};

// An abstract text filter: consumes characters from it and appends the result.
class ZuStrFilter {
 public:
  virtual ~ZuStrFilter() = default;
  virtual void filter(ZuString::Iter &it, ZuString &out) = 0;
  void operator()(ZuString &s);
};
