// The command history and "!" history substitution.
#include "editor/history.h"

#include <cstdlib>
#include <cstring>

#include "foundation/lexer.h"

namespace {

// Keeps command lines in a growing array of slots and expands "!" references against them. Lines
// read from a file are packed into shared blocks, while lines added with << get strings of their
// own; operator[] turns a packed slot into a string on first request, and text reads either kind
// as it is. preprocessHistory walks the source, finds the event line for each reference with get
// or a seek method, and lets selectWords append all or part of it. The seeks and "!!" pass over
// the newest entry.
constexpr int kBlock = 1 << 20;

// Grows a malloc'd array of T to hold at least n: 0, or -1 (array as it was).
template <typename T>
int growArray(T *&array, int &capacity, int n) {
  if (n <= capacity) return 0;
  // Doubling keeps appends cheap: asking for 17 with room for 16 gives 32. Above 2^29 the exact n
  // is taken, because doubling again could overflow int.
  int next = capacity < 16 ? 16 : capacity;
  while (next < n) next = next > (1 << 29) ? n : next * 2;
  void *p = std::realloc(array, sizeof(T) * static_cast<size_t>(next));
  if (!p) {
    countAllocationFailure();
    return -1;
  }
  array = static_cast<T *>(p);
  capacity = next;
  return 0;
}

}  // namespace

History::~History() {
  for (int i = 0; i < count_; ++i) dropSlot(slots_[i]);
  std::free(slots_);
  for (int b = 0; b < blockCount_; ++b) std::free(blocks_[b]);
  std::free(blocks_);
}

// A packed slot owns nothing: its bytes stay in the block until the destructor frees it, so
// removing such an entry gives back no block space.
void History::dropSlot(std::uintptr_t slot) {
  if (!packed(slot)) delete reinterpret_cast<ZuString *>(slot);
}

int History::appendSlot(std::uintptr_t slot) {
  if (growArray(slots_, capacity_, count_ + 1) != 0) return -1;
  slots_[count_++] = slot;
  return 0;
}

int History::appendPacked(const char *s, int n) {
  const int need = static_cast<int>(sizeof(int)) + n;
  // A record never straddles two blocks; what is left of the last block stays unused. The caller
  // must keep need within kBlock, as read does.
  if (blockCount_ == 0 || used_ + need > kBlock) {
    if (growArray(blocks_, blockCapacity_, blockCount_ + 1) != 0) return -1;
    char *block = static_cast<char *>(std::malloc(kBlock));
    if (!block) {
      countAllocationFailure();
      return -1;
    }
    blocks_[blockCount_++] = block;
    used_ = 0;
  }
  // The place counts bytes across all blocks: with two blocks and used_ at 100 it is 1048576 + 100
  // = 1048676, and the slot is 2097353. A ZuString pointer is even by alignment, so the low bit
  // tells the two apart.
  const std::uintptr_t place = static_cast<std::uintptr_t>(blockCount_ - 1) * kBlock + used_;
  // used_ moves only once the slot is in, so after a failure the next append reuses the same
  // space.
  if (appendSlot(place * 2 + 1) != 0) return -1;
  char *at = blocks_[blockCount_ - 1] + used_;
  std::memcpy(at, &n, sizeof n);
  std::memcpy(at + sizeof n, s, n);
  used_ += need;
  return 0;
}

const char *History::packedText(std::uintptr_t slot, int &length) const {
  const std::uintptr_t place = slot / 2;
  const char *at = blocks_[place / kBlock] + place % kBlock;
  // Records follow each other without padding, so the length may be misaligned for an int and has
  // to be copied out.
  std::memcpy(&length, at, sizeof length);
  return at + sizeof length;
}

const char *History::text(int i, int &length) const {
  const std::uintptr_t slot = slots_[i];
  if (packed(slot)) return packedText(slot, length);
  const ZuString *e = reinterpret_cast<const ZuString *>(slot);
  length = e->length();
  return e->chars();
}

int History::index(int i) const {
  if (i < 0) i += count_;
  return i < 0 || i >= count_ ? -1 : i;
}

ZuString *History::operator[](int at) const {
  const int i = index(at);
  if (i < 0) return nullptr;
  // Changes the slot even though the method is const. Later calls return the same string, which
  // the history owns, so edits made through the pointer stay in the entry.
  if (packed(slots_[i])) {
    int n = 0;
    const char *t = packedText(slots_[i], n);
    slots_[i] = reinterpret_cast<std::uintptr_t>(new ZuString(t, n));
  }
  return reinterpret_cast<ZuString *>(slots_[i]);
}

History &History::operator<<(const ZuString &s) {
  ZuString *e = new ZuString(s);
  // Without room for the slot the line is dropped, and the caller is not told.
  if (appendSlot(reinterpret_cast<std::uintptr_t>(e)) != 0) delete e;
  return *this;
}

void History::removeLast() {
  if (count_ == 0) return;
  dropSlot(slots_[--count_]);
}

void History::pack() {
  const int n = count_;
  if (n < 2) return;
  int a = 0, b = 0;
  const char *last = text(n - 1, a);
  const char *before = text(n - 2, b);
  // Equal lengths come first, so memcmp stays inside both entries. Equal lines further back are
  // kept.
  if (a == b && std::memcmp(last, before, a) == 0) removeLast();
}

void History::read(Reader &r) {
  ZuString line;
  while (r.readLine(line) >= 0) {
    if (line.length() + static_cast<int>(sizeof(int)) <= kBlock) {
      // Running out of memory ends the reading; the lines loaded so far stay.
      if (appendPacked(line.chars(), line.length()) != 0) break;
    } else {
      *this << line;
    }
  }
}

int History::get(int at, ZuString &out) const {
  const int i = index(at);
  if (i < 0) return -1;
  if (!packed(slots_[i])) {
    out = *reinterpret_cast<const ZuString *>(slots_[i]);   // shared, not copied
    return 0;
  }
  int n = 0;
  const char *t = packedText(slots_[i], n);
  out.assign(t, n);
  return 0;
}

int History::set(int i, const ZuString &in) {
  // operator[] unpacks the entry first: a packed record cannot change its length in place.
  ZuString *e = (*this)[i];
  if (!e) return -1;
  *e = in;
  return 0;
}

// Byte substring search that does not stop at a NUL inside the entry.
static bool containsBytes(const char *hay, int n, const ZuString &needle) {
  const int m = needle.length();
  // An empty needle matches any entry at once; one longer than the entry never enters the loop.
  for (int i = 0; i + m <= n; ++i)
    if (std::memcmp(hay + i, needle.chars(), m) == 0) return true;
  return false;
}

int History::seekLineHas(const ZuString &s, ZuString &out) const {
  for (int i = count_ - 2; i >= 0; --i) {
    int n = 0;
    const char *e = text(i, n);
    if (containsBytes(e, n, s)) return get(i, out);
  }
  return -1;
}

int History::seekLineStartsWith(const ZuString &s, ZuString &out) const {
  for (int i = count_ - 2; i >= 0; --i) {
    int n = 0;
    const char *e = text(i, n);
    if (n >= s.length() && std::memcmp(e, s.chars(), s.length()) == 0) return get(i, out);
  }
  return -1;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads decimal digits at t[i]; saturates far beyond any history size, so
// "!99999999999" is simply out of range.
int readNumber(const char *t, int &i) {
  long long v = 0;
  while (isDigit(t[i])) {
    // Testing before multiplying keeps v at 1000000009 at most, which fits an int. Further digits
    // are still passed over, so "99999999999" gives 999999999.
    if (v <= 100000000) v = v * 10 + (t[i] - '0');
    ++i;
  }
  return static_cast<int>(v);
}

// Appends what the word selector at t[i] picks from the event line.
void selectWords(const ZuString &event, const char *t, int &i, ZuString &dst) {
  if (t[i] == ':') ++i;
  const char c = t[i];
  if (c != '^' && c != '$' && c != '*' && !isDigit(c)) {
    dst += event;
    return;
  }
  ZuVector words;
  // Words count from 0. For an event split into cp, a and b, "^" gives "a", "$" gives "b", "*"
  // gives "a b " with a blank after each word, and 3 gives nothing.
  const int n = event.splitTo(words);
  if (c == '^') {
    ++i;
    if (n >= 2) dst += *words.str(1);
  } else if (c == '$') {
    ++i;
    if (n >= 1) dst += *words.str(n - 1);
  } else if (c == '*') {
    ++i;
    for (int k = 1; k < n; ++k) {
      dst += *words.str(k);
      dst += ' ';
    }
  } else {
    const int k = readNumber(t, i);
    if (k < n) dst += *words.str(k);
  }
}

}  // namespace

int preprocessHistory(History &hist, const ZuString &src, ZuString &dst, WordReader readWord) {
  const ZuString text(src);   // dst may be src
  const char *t = text.chars();
  const int n = text.length();
  ZuString prev;
  if (hist.size() >= 2) hist.get(-2, prev);

  ZuString out;
  // Only a "!" outside quotes refers to history. After a reference the walk
  // goes on from where it ended, outside quotes again.
  int base = 0;
  LineScanner scan(t, n);
  while (scan.next()) {
    int i = base + scan.at();
    if (!scan.plain() || scan.byte() != '!') {
      out.append(t + i, scan.length());
      continue;
    }
    if (i + 1 >= n) break;   // a lone "!" at the end is dropped
    ZuString event;
    const char d = t[i + 1];
    if (d == '!') {
      event = prev;
      i += 2;
    } else if (d == '*' || d == '$' || d == '^' || d == ':') {
      event = prev;
      i += 1;
    } else if (d == '-' && isDigit(t[i + 2])) {
      i += 2;
      const int k = readNumber(t, i);
      // "!-1" asks for entry -2, the same as "!!". A number out of range leaves event empty and
      // expands to nothing, while a failed search below ends with a message.
      hist.get(-(k + 1), event);
    } else if (isDigit(d)) {
      i += 1;
      const int k = readNumber(t, i);
      hist.get(k, event);
    } else {
      i += 1;
      if (t[i] == '-') ++i;   // "-" without digits is dropped
      if (i < n && t[i] == '?') {
        ++i;
        const int from = i;
        while (i < n && t[i] != '?') ++i;
        const ZuString needle(t + from, i - from);
        if (i < n) ++i;   // the closing "?"
        if (hist.seekLineHas(needle, event) < 0) {
          dst = "!?";
          dst << needle << ": event not found.\n";
          return -1;
        }
      } else {
        const char *p = t + i;
        ZuString word;
        readWord(p, word);
        i = static_cast<int>(p - t);
        // readWord is not told where the text ends, so its result is held to n before n - i is
        // used.
        if (i > n) i = n;
        if (hist.seekLineStartsWith(word, event) < 0) {
          dst = "!";
          dst << word << ": event not found.\n";
          return -1;
        }
      }
    }
    selectWords(event, t, i, out);
    base = i;
    // The new scanner counts from 0 again, hence base: in "x !! y" the reference ends at 4, and
    // the next byte is at 4 + 0.
    scan = LineScanner(t + i, n - i);
  }
  dst = out;
  return 0;
}
