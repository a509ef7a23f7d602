// Reference-counted, copy-on-write strings that step over whole characters.
#include "foundation/zustring.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/lexer.h"
#include "foundation/zuhash.h"

namespace {

// A failed object allocation ends the program; string and array growth
// report -1 instead and never get here (they use malloc).
void outOfMemory() {
  // Standard error has no buffer: the message needs no memory.
  std::fputs("tovdos: out of memory\n", stderr);
  std::_Exit(1);
}

struct NewHandlerInstaller {
  NewHandlerInstaller() { std::set_new_handler(outOfMemory); }
} newHandlerInstaller;

int failedAllocations = 0;
int askedAbout = 0;   // failures that allocationFailedSince has answered for

// The smallest block that malloc refused since a string was last freed: a
// loop appending byte by byte to a string that cannot grow fails at once for
// each byte instead of asking the system again for the whole block.
std::size_t refusedFrom = SIZE_MAX;

// Every command makes and drops a dozen short strings. Their blocks all have
// one size and are kept for the next ones, a few hundred at most, instead of
// going through malloc each time. Not under the address sanitizer, which
// must see each block freed to catch a use after it.
#if defined(TOVDOS_SANITIZED)
constexpr int kKeptBlocks = 0;
#else
constexpr int kKeptBlocks = 256;
#endif
constexpr std::size_t kSmallBlock = 64;
void *keptBlocks[kKeptBlocks > 0 ? kKeptBlocks : 1];
int keptCount = 0;

void *allocate(void *old, std::size_t bytes) {
  if (bytes <= kSmallBlock) {
    if (old) return old;   // a small block holds every small size
    if (keptCount > 0) return keptBlocks[--keptCount];
    bytes = kSmallBlock;
  }
  void *p = bytes >= refusedFrom ? nullptr : old ? std::realloc(old, bytes) : std::malloc(bytes);
  if (!p) {
    if (bytes < refusedFrom) refusedFrom = bytes;
    countAllocationFailure();
  }
  return p;
}

// Growth past the longest string fails as an allocation does.
int tooLong() {
  countAllocationFailure();
  return -1;
}

// Beyond this length growth is geometric, so that appending byte by byte to
// a long string stays linear; below it every growth reserves 16 bytes.
constexpr int kGeometricFrom = 256;
constexpr int kSpare = 16;

int lowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
int upperAscii(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

int asciiCaseCompare(const char *a, const char *b) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *q = reinterpret_cast<const unsigned char *>(b);
  for (;; ++p, ++q) {
    const int d = lowerAscii(*p) - lowerAscii(*q);
    if (d != 0 || *p == 0) return d;
  }
}

int asciiCaseCompareN(const char *a, const char *b, std::size_t n) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *q = reinterpret_cast<const unsigned char *>(b);
  for (; n > 0; --n, ++p, ++q) {
    const int d = lowerAscii(*p) - lowerAscii(*q);
    if (d != 0 || *p == 0) return d;
  }
  return 0;
}

int plainCompare(const char *a, const char *b) { return std::strcmp(a, b); }

std::size_t repBytes(int cap) { return offsetof(ZuString::Rep, text) + cap + 1; }

void release(ZuString::Rep *r) {
  if (repBytes(r->cap) <= kSmallBlock && keptCount < kKeptBlocks) {
    keptBlocks[keptCount++] = r;
    return;
  }
  std::free(r);
  refusedFrom = SIZE_MAX;   // there may be room again
}

ZuString::Rep *newRep(const char *s, int n, int cap) {
  ZuString::Rep *r = static_cast<ZuString::Rep *>(allocate(nullptr, repBytes(cap)));
  if (!r) return nullptr;
  r->refs = 1;
  r->len = n;
  r->cap = cap;
  if (n > 0) std::memcpy(r->text, s, n);
  r->text[n] = '\0';
  return r;
}

// Steps of a character walk: the bytes of the character at pos, never past
// the end.
inline int charWidth(const char *s, int pos, int len) { return ZuEncoding::charLen(s + pos, len - pos); }

int upcase_(int c) { return upperAscii(c); }
int downcase_(int c) { return lowerAscii(c); }

}  // namespace

ZuString::Rep ZuString::zero = {1, 0, 1, {0}};

int allocationFailures() { return failedAllocations; }
void countAllocationFailure() { ++failedAllocations; }
bool allocationFailedSince(int mark) {
  if (failedAllocations <= mark || failedAllocations <= askedAbout) return false;
  askedAbout = failedAllocations;
  return true;
}

// ---- representation management ---------------------------------------------

void ZuString::reset(Rep *&r) {
  if (r != &zero && --r->refs <= 0) release(r);
  r = &zero;
}

int ZuString::set(const char *s) { return set(s, s ? static_cast<int>(std::strlen(s)) : 0); }

int ZuString::set(const char *s, int n) {
  rep = &zero;
  if (!s || n <= 0) return 0;
  if (n > maxLength) return tooLong();
  Rep *r = newRep(s, n, n + kSpare);
  if (!r) return -1;
  rep = r;
  return 0;
}

int ZuString::independ() {
  if (rep == &zero || rep->refs <= 1) return 0;
  Rep *r = newRep(rep->text, rep->len, rep->len + kSpare);
  if (!r) return -1;
  --rep->refs;
  rep = r;
  return 0;
}

int ZuString::keep(int n) {
  if (n > maxLength) return tooLong();
  if (independ() < 0) return -1;
  if (rep->cap >= n) return 0;
  int cap = n + kSpare;
  if (n > kGeometricFrom) {
    const int wide = n + n / 2;
    cap = wide < maxLength + kSpare ? wide : maxLength + kSpare;
    if (cap < n + kSpare) cap = n + kSpare;
  }
  if (rep == &zero) {
    Rep *r = newRep(nullptr, 0, cap);
    if (!r) return -1;
    rep = r;
    return 0;
  }
  Rep *r = static_cast<Rep *>(allocate(rep, repBytes(cap)));
  if (!r) return -1;
  r->cap = cap;
  rep = r;
  return 0;
}

// ---- construction and assignment --------------------------------------------

ZuString::ZuString(const char *s) { set(s); }

ZuString::ZuString(const char *s, int n) { set(s, n); }

ZuString::ZuString(const ZuString &other) : ZuSortable(), rep(other.rep) {
  if (rep != &zero) ++rep->refs;
}

ZuString::~ZuString() { reset(rep); }

ZuString &ZuString::operator=(const ZuString &other) {
  Rep *r = other.rep;
  if (r != &zero) ++r->refs;
  reset(rep);
  rep = r;
  return *this;
}

ZuString &ZuString::operator=(ZuString &&other) noexcept {
  if (this != &other) {
    reset(rep);
    rep = other.rep;
    other.rep = &zero;
  }
  return *this;
}

ZuString &ZuString::operator=(const char *s) {
  Rep *old = rep;
  set(s);   // on failure the string is empty either way
  reset(old);
  return *this;
}

ZuString &ZuString::operator=(char c) {
  Rep *old = rep;
  set(&c, c ? 1 : 0);
  reset(old);
  return *this;
}

int ZuString::assign(const char *s, int n) {
  Rep *old = rep;
  const int r = set(s, n);
  reset(old);
  return r;
}

void ZuString::erase() { reset(rep); }

ZuObject *ZuString::clone() const { return new ZuString(*this); }

// ---- comparison and hashing -------------------------------------------------

int ZuString::compare(const ZuSortable &other) const {
  const ZuString *o = other.asString();
  return std::strcmp(chars(), o ? o->chars() : "");
}

int ZuString::compare(const char *s) const { return std::strcmp(chars(), s ? s : ""); }

unsigned ZuString::hashValue(const char *s) {
  unsigned h = 0;
  if (s) {
    for (; *s; ++s) h = (h << 1) ^ static_cast<unsigned>(static_cast<int>(static_cast<signed char>(*s)));
  }
  return h;
}

unsigned ZuString::hashValue() const { return hashValue(chars()); }

int ZuString::icompare(const char *s) const { return asciiCaseCompare(chars(), s ? s : ""); }

bool ZuString::startsWith(const char *s) const {
  if (!s) return true;
  return std::strncmp(chars(), s, std::strlen(s)) == 0;
}

bool ZuString::istartsWith(const char *s) const {
  if (!s) return true;
  return asciiCaseCompareN(chars(), s, std::strlen(s)) == 0;
}

bool ZuString::endsWith(const char *s, int (*cmp)(const char *, const char *)) const {
  if (!s) s = "";
  const int n = static_cast<int>(std::strlen(s));
  const int len = length();
  if (n > len) return false;
  const char *t = chars();
  int pos = 0;
  while (pos < len - n) pos += charWidth(t, pos, len);
  return pos == len - n && cmp(t + pos, s) == 0;
}

bool ZuString::endsWith(const char *s) const { return endsWith(s, plainCompare); }

bool ZuString::iendsWith(const char *s) const { return endsWith(s, asciiCaseCompare); }

char ZuString::lastchar() const {
  const int len = length();
  if (len <= 0) return 0;
  const char *t = chars();
  return t[len - ZuEncoding::prevLen(t, len)];
}

// ---- growing and editing ----------------------------------------------------

ZuString &ZuString::insertAt(int pos, const char *s, int n) {
  if (!s || n <= 0) return *this;
  if (rep == &zero) {
    assign(s, n);
    return *this;
  }
  const int len = rep->len;
  if (n > maxLength - len) {
    tooLong();
    return *this;
  }
  if (pos < 0) pos = 0;
  if (pos > len) pos = len;
  if (pos == len && rep->refs == 1 && n <= rep->cap - len) {
    // Appending in place; s may lie in our own text.
    char *t = rep->text;
    std::memmove(t + len, s, n);
    t[len + n] = '\0';
    rep->len = len + n;
    return *this;
  }
  // When s lies in our own text, keep that block alive: growth then makes a
  // private copy instead of moving the bytes under s.
  ZuString hold;
  const auto at = reinterpret_cast<std::uintptr_t>(s);
  const auto base = reinterpret_cast<std::uintptr_t>(rep->text);
  if (at >= base && at <= base + rep->cap) hold = *this;
  if (grow(n) < 0) return *this;
  char *t = rep->text;
  std::memmove(t + pos + n, t + pos, len - pos + 1);
  std::memcpy(t + pos, s, n);
  rep->len = len + n;
  return *this;
}

ZuString &ZuString::insertAt(int pos, const char *s) {
  return insertAt(pos, s, s ? static_cast<int>(std::strlen(s)) : 0);
}

ZuString &ZuString::insertAt(int pos, const ZuString &s) { return insertAt(pos, s.chars(), s.length()); }

ZuString &ZuString::operator+=(const char *s) { return insertAt(length(), s); }

ZuString &ZuString::operator+=(const ZuString &s) { return insertAt(length(), s.chars(), s.length()); }

ZuString &ZuString::appendByte(char c) {
  if (c == 0) return *this;
  return insertAt(length(), &c, 1);
}

ZuString &ZuString::operator<<(unsigned short w) {
  const int high = w >> 8, low = w & 0xFF;
  if (high != 0 && high != 0xFF) *this += static_cast<char>(high);
  if (low != 0 && low != 0xFF) *this += static_cast<char>(low);
  return *this;
}

void ZuString::unshift(char c) {
  if (rep == &zero) {
    assign(&c, 1);
    return;
  }
  const int len = rep->len;
  if (grow(1) < 0) return;
  std::memmove(rep->text + 1, rep->text, len + 1);
  rep->text[0] = c;
  rep->len = len + 1;
}

void ZuString::shift() {
  if (empty() || independ() < 0) return;
  std::memmove(rep->text, rep->text + 1, rep->len);
  --rep->len;
}

void ZuString::chop() {
  if (empty() || independ() < 0) return;
  rep->text[--rep->len] = '\0';
}

void ZuString::chop(int n) {
  if (n >= length() || independ() < 0) return;
  if (n < 0) n = 0;
  rep->len = n;
  rep->text[n] = '\0';
}

void ZuString::trim() {
  if (rep == &zero) return;
  int end = rep->len;
  while (end > 0 && isWhite(rep->text[end - 1])) --end;
  int start = 0;
  while (start < end && isWhite(rep->text[start])) ++start;
  if (start == 0 && end == rep->len) return;   // nothing to cut: the text may stay shared
  if (independ() < 0) return;
  char *t = rep->text;
  if (start > 0) std::memmove(t, t + start, end - start);
  rep->len = end - start;
  t[rep->len] = '\0';
}

ZuString &ZuString::addValueOf(int v) {
  char buf[16];
  int i = sizeof buf;
  buf[--i] = '\0';
  long long x = v;
  const bool negative = x < 0;
  if (negative) x = -x;
  do {
    buf[--i] = "0123456789"[x % 10];
    x /= 10;
  } while (x > 0);
  if (negative) buf[--i] = '-';
  return *this += buf + i;
}

// ---- searching and splitting ------------------------------------------------

namespace {

// The characters of a search set. A set of ASCII bytes (nearly every
// caller's) is a table: no byte of a multi-byte character can match, so the
// walk only steps over those characters.
class CharSet {
 public:
  explicit CharSet(const char *set) : set_(set), setLen_(static_cast<int>(std::strlen(set))) {
    for (int q = 0; q < setLen_ && ascii_; ++q) {
      const unsigned char c = static_cast<unsigned char>(set[q]);
      if (c >= 0x80) ascii_ = false;
      else table_[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
  }

  // The first character of s[pos..len) that is one of the set's.
  int findFrom(const char *s, int len, int pos) const {
    if (ascii_) {
      while (pos < len) {
        const unsigned char c = static_cast<unsigned char>(s[pos]);
        if (c < 0x80) {
          if (table_[c >> 6] & (std::uint64_t{1} << (c & 63))) return pos;
          ++pos;
        } else {
          pos += charWidth(s, pos, len);
        }
      }
      return -1;
    }
    for (; pos < len;) {
      const int w = charWidth(s, pos, len);
      for (int q = 0; q < setLen_;) {
        const int sw = charWidth(set_, q, setLen_);
        if (set_[q] == s[pos] && (w == 1 || (sw == w && std::memcmp(set_ + q, s + pos, w) == 0)))
          return pos;
        q += sw;
      }
      pos += w;
    }
    return -1;
  }

 private:
  const char *set_;
  int setLen_;
  std::uint64_t table_[2] = {0, 0};
  bool ascii_ = true;
};

int findFrom(const char *s, int len, const char *set, int pos) {
  return CharSet(set).findFrom(s, len, pos);
}

}  // namespace

int ZuString::findOf(const char *s, const char *set, int start) {
  if (!s || !set) return -1;
  return findFrom(s, static_cast<int>(std::strlen(s)), set, start < 0 ? 0 : start);
}

int ZuString::findLastOf(const char *s, const char *set, int start) {
  if (!s || !set) return -1;
  const int len = static_cast<int>(std::strlen(s));
  const CharSet chars(set);
  int last = -1;
  for (int pos = chars.findFrom(s, len, start < 0 ? 0 : start); pos >= 0;
       pos = chars.findFrom(s, len, pos + charWidth(s, pos, len)))
    last = pos;
  return last;
}

namespace {

// The end of the word that starts at p: the first white space outside double
// and single quotes, as the one scanner reads them.
int wordEnd(const char *t, int p, int len) {
  // Most of a word: single bytes that begin no quote and end nothing. The
  // scanner takes over, in the same state, at the first other byte.
  for (; p < len; ++p) {
    const unsigned char u = static_cast<unsigned char>(t[p]);
    if (!beginsNothing(u) || isWhite(u)) break;
  }
  LineScanner scan(t + p, len - p);
  while (scan.next())
    if (scan.kind() == LineScanner::Char && !scan.inDouble() && isWhite(scan.byte())) return p + scan.at();
  return len;
}

int skipWhite(const char *t, int p, int len) {
  while (p < len && isWhite(t[p])) ++p;
  return p;
}

}  // namespace

int ZuString::splitTo(ZuString &first, ZuString &rest) const {
  const ZuString src(*this);   // first or rest may be *this
  const char *t = src.chars();
  const int len = src.length();
  const int word = skipWhite(t, 0, len);
  const int p = wordEnd(t, word, len);
  if (word == 0 && p >= len) {   // one word: shared, not copied
    first = src;
    rest.erase();
    return first.length();
  }
  first.assign(t + word, p - word);
  if (p >= len) {
    rest.erase();
  } else {
    rest.assign(t + p, len - p);
    rest.trim();
  }
  return first.length();
}

int ZuString::splitTo(ZuVector &words) const {
  // One pass over the text: peeling words off a copy would move the rest of
  // the text once per word, which is quadratic in a long word list.
  const ZuString src(*this);
  const char *t = src.chars();
  const int len = src.length();
  if (len <= 0) return 0;
  int n = 0;
  int p = 0;
  do {
    const int start = skipWhite(t, p, len);
    p = wordEnd(t, start, len);
    ZuString *word = new ZuString(t + start, p - start);
    if (words.append(word) < 0) {
      delete word;
      break;
    }
    ++n;
    p = skipWhite(t, p, len);
  } while (p < len);
  return n;
}

int ZuString::nextWord(int &pos, int &length) const {
  const char *t = chars();
  const int len = this->length();
  const int start = skipWhite(t, pos, len);
  if (start >= len) return -1;
  pos = wordEnd(t, start, len);
  length = pos - start;
  return start;
}

int ZuString::splitTo(ZuString &first, ZuString &rest, const char *seps) const {
  const ZuString src(*this);
  const char *t = src.chars();
  const int len = src.length();
  // Most callers split at one character: compare with it directly.
  const int nseps = seps ? static_cast<int>(std::strlen(seps)) : 0;
  const char only = nseps == 1 ? seps[0] : '\0';
  if (nseps == 1 && !std::memchr(t, only, len)) {   // nowhere in the text
    first = src;
    rest.erase();
    return 0;
  }
  LineScanner scan(t, len);
  while (scan.next()) {
    // A separator stands outside quotes; a closing quote does too.
    const bool closing = scan.kind() == LineScanner::Quote && scan.inDouble();
    if (!closing && (!scan.plain() || scan.length() != 1)) continue;
    const char c = scan.byte();
    if (c != '\0' && (nseps == 1 ? c == only : nseps > 1 && std::memchr(seps, c, nseps))) {
      const int p = scan.at();
      first.assign(t, p);
      rest.assign(t + p + 1, len - p - 1);
      return static_cast<signed char>(c);
    }
  }
  first = src;
  rest.erase();
  return 0;
}

// ---- byte filters -----------------------------------------------------------

void ZuString::filter(int (*fn)(int)) {
  if (empty()) return;
  // Skip what the filter leaves as it is; a text it does not change at all
  // is not copied.
  const char *s = rep->text;
  const int len = rep->len;
  int r = 0;
  while (r < len) {
    const int w = charWidth(s, r, len);
    if (w == 1) {
      const int v = fn(static_cast<unsigned char>(s[r]));
      if (v == 0 || static_cast<char>(v) != s[r]) break;
    }
    r += w;
  }
  if (r >= len || independ() < 0) return;
  char *t = rep->text;
  int w = r;
  while (r < len) {
    const int n = charWidth(t, r, len);
    if (n > 1) {
      for (int k = 0; k < n; ++k) t[w++] = t[r++];
      continue;
    }
    const int v = fn(static_cast<unsigned char>(t[r++]));
    if (v != 0) t[w++] = static_cast<char>(v);
  }
  rep->len = w;
  t[w] = '\0';
}

void ZuString::upcase() { filter(upcase_); }

void ZuString::downcase() { filter(downcase_); }

int ZuString::b2f_(int c) { return c == '\\' ? '/' : c; }

int ZuString::f2b_(int c) { return c == '/' ? '\\' : c; }

int ZuString::deq_(int c) { return c == '"' ? 0 : c; }

// ---- case-blind strings -----------------------------------------------------

int ZuStringIC::compare(const ZuSortable &other) const {
  const ZuString *o = other.asString();
  return icompare(o ? o->chars() : "");
}

int ZuStringIC::compare(const char *s) const { return icompare(s); }

unsigned ZuStringIC::hashValue() const {
  unsigned h = 0;
  for (const char *s = chars(); *s; ++s) {
    h = (h << 1) ^ static_cast<unsigned>(static_cast<int>(static_cast<signed char>(lowerAscii(static_cast<unsigned char>(*s)))));
  }
  return h;
}

// ---- filters ----------------------------------------------------------------

void ZuStrFilter::operator()(ZuString &s) {
  ZuString::Iter it(s);
  ZuString out;
  out.keep(s.length());   // most filters give about as much as they take: one block
  filter(it, out);
  s = out;
}
