// The edit buffer: the bytes of the line with a kind for each cell (a
// character's first byte, a byte that goes with the one before, a control
// shown as two cells), so that the editor moves and deletes whole characters.
#include "editor/getline.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/encoding.h"
#include "platform/host.h"

namespace {

constexpr int initialCells = 160;
constexpr int slack = 40;

bool isControl(unsigned char c) { return c >= 0x01 && c <= 0x1F; }

// The character in the cells before `at` will take a zero-width character
// (a combining mark) as part of itself: any but a control character and a
// blank, which show the mark on its own.
bool takesMark(const TwinBuffer &b, int at) {
  int k = at - 1;
  while (k > 0 && b.attrs[k] == 2) --k;
  if (k < 0) return false;
  if (b.attrs[k] == 1 && b.chars[k] == '^') return false;
  return !(b.attrs[k] == 0 && (b.chars[k] == ' ' || b.chars[k] == '\t'));
}

// Writes the cells of s at cell at, exactly strlen_ctrl(s) of them. A
// character of several bytes is kind 1 then kind 2; in sjis a lead byte pairs
// with the byte after it unless that is the end or a control byte: then it
// stands alone, so that the count stays right and no pair is split. In utf8 a
// zero-width character joins the character before it.
void encode(TwinBuffer &b, const char *s, int at) {
  const bool utf8 = ZuEncoding::utf8();
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
    if (isControl(*p)) {
      b.chars[at] = '^';
      b.attrs[at++] = 1;
      b.chars[at] = static_cast<char>(*p + 0x40);
      b.attrs[at++] = 2;
    } else if (!utf8 && ZuEncoding::startsMulti(*p) && p[1] && !isControl(p[1])) {
      b.chars[at] = static_cast<char>(*p);
      b.attrs[at++] = 1;
      b.chars[at] = static_cast<char>(*++p);
      b.attrs[at++] = 2;
    } else if (utf8 && *p >= 0x80) {
      const char *c = reinterpret_cast<const char *>(p);
      const int n = ZuEncoding::charLen(c);
      const bool joins = n > 1 && ZuEncoding::width(c, n) == 0 && takesMark(b, at);
      for (int k = 0; k < n; ++k) {
        b.chars[at] = static_cast<char>(p[k]);
        b.attrs[at++] = joins || k > 0 ? 2 : n > 1 ? 1 : 0;
      }
      p += n - 1;
    } else {
      b.chars[at] = static_cast<char>(*p);
      b.attrs[at++] = 0;
    }
  }
}

}  // namespace

int TwinBuffer::init() {
  changedFrom = 0;
  term();
  chars = static_cast<char *>(std::malloc(initialCells + 1));
  attrs = static_cast<char *>(std::malloc(initialCells + 1));
  if (!chars || !attrs) {
    term();
    return -1;
  }
  max = initialCells;
  len = 0;
  chars[0] = 0;
  attrs[0] = 0;
  return 0;
}

void TwinBuffer::term() {
  changedFrom = 0;
  std::free(chars);
  std::free(attrs);
  chars = attrs = nullptr;
  len = max = 0;
}

int TwinBuffer::makeroom(int at, int n) {
  changedAt(at);
  if (n < 0 || at < 0 || at > len) return -1;
  if (max < len + n) {
    if (n > INT_MAX / 2 - len - slack) return -1;
    const int cap = len + n + slack;
    char *c = static_cast<char *>(std::realloc(chars, cap + 1));
    if (!c) return -1;
    chars = c;   // a larger chars array alone changes nothing visible
    char *a = static_cast<char *>(std::realloc(attrs, cap + 1));
    if (!a) return -1;
    attrs = a;
    max = cap;
  }
  std::memmove(chars + at + n, chars + at, len - at);
  std::memmove(attrs + at + n, attrs + at, len - at);
  len += n;
  chars[len] = 0;
  return 0;
}

void TwinBuffer::delroom(int at, int n) {
  changedAt(at);
  if (at < 0 || n <= 0 || at >= len) return;
  if (n > len - at) n = len - at;
  std::memmove(chars + at, chars + at + n, len - at - n);
  std::memmove(attrs + at, attrs + at + n, len - at - n);
  len -= n;
  chars[len] = 0;
}

int TwinBuffer::insert1(int key, int at) {
  if (key >= host::unicodeKeyBase) {
    char text[5];
    const int n = ZuEncoding::encodeUtf8(static_cast<char32_t>(key - host::unicodeKeyBase), text);
    if (n == 0) return 0;
    text[n] = 0;
    return insert(text, at);
  }
  if (key < 0 || key > 0xFFFF || (key >> 8) == 1) return 0;
  if (key <= 0x1F) {
    if (makeroom(at, 2) < 0) return 0;
    chars[at] = '^';
    attrs[at] = 1;
    chars[at + 1] = static_cast<char>(key + 0x40);
    attrs[at + 1] = 2;
    return 2;
  }
  if (key > 0xFF) {
    if (makeroom(at, 2) < 0) return 0;
    chars[at] = static_cast<char>(key >> 8);
    attrs[at] = 1;
    chars[at + 1] = static_cast<char>(key & 0xFF);
    attrs[at + 1] = 2;
    return 2;
  }
  if (makeroom(at, 1) < 0) return 0;
  chars[at] = static_cast<char>(key);
  attrs[at] = 0;
  return 1;
}

int TwinBuffer::charCells(int at) const {
  if (at < 0 || at >= len) return 0;
  int n = 1;
  while (at + n < len && attrs[at + n] == 2) ++n;
  return n;
}

int TwinBuffer::charStart(int at) const {
  if (at >= len) return at;
  while (at > 0 && attrs[at] == 2) --at;
  return at;
}

int TwinBuffer::erase1(int at) {
  if (at < 0 || at >= len) return 0;
  const int n = charCells(at);
  delroom(at, n);
  return n;
}

void TwinBuffer::erase_line(int at) {
  changedAt(at);
  if (at < 0 || at > len) return;
  len = at;
  chars[at] = 0;
}

int TwinBuffer::strlen_ctrl(const char *s) {
  if (!s) return 0;
  int n = 0;
  for (; *s; ++s) n += isControl(static_cast<unsigned char>(*s)) ? 2 : 1;
  return n;
}

int TwinBuffer::insert(const char *s, int at) {
  const int n = strlen_ctrl(s);
  if (n == 0 || makeroom(at, n) < 0) return 0;
  encode(*this, s, at);
  return n;
}

int TwinBuffer::replace(int at, int n, const char *s) {
  changedAt(at);
  if (!s) s = "";
  if (at < 0) at = 0;
  if (at > len) at = len;
  if (n < 0) n = 0;
  if (n > len - at) n = len - at;
  const int m = strlen_ctrl(s);
  if (m > n) {
    if (makeroom(at + n, m - n) < 0) return INT_MIN;
  } else if (m < n) {
    delroom(at + m, n - m);
  }
  encode(*this, s, at);
  return m - n;
}

int TwinBuffer::decode(int at, int n, ZuString &out) const {
  if (at < 0) at = 0;
  const int to = n > len - at ? len : at + n;
  std::string text;
  for (int i = at; i < to; ++i) {
    if (attrs[i] == 1 && chars[i] == '^' && i + 1 < to) {
      text += static_cast<char>(chars[++i] & 0x1F);
    } else {
      text += chars[i];
    }
  }
  out.assign(text.data(), static_cast<int>(text.size()));
  return out.length();
}

int TwinBuffer::decode(ZuString &out) const { return decode(0, len, out); }
