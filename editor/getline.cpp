// The edit buffer, the editor's key loop, its display primitives and the
// history searches of history completion.
#include "editor/getline.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/encoding.h"
#include "platform/host.h"
#include "foundation/writer.h"

// ---- TwinBuffer -------------------------------------------------------------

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
  std::free(chars);
  std::free(attrs);
  chars = attrs = nullptr;
  len = max = 0;
}

int TwinBuffer::makeroom(int at, int n) {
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

// ---- the editor -------------------------------------------------------------

GetLine::GetLine() { bindinit(); }

GetLine::~GetLine() {
  forgetCompletion();
  buffer.term();
}

GetLine::Function GetLine::which_command(int key) const {
  if (static_cast<unsigned>(key) <= 511 && bindmap[key]) return bindmap[key];
  if (key == host::resizeKey) return &GetLine::redraw;
  return &GetLine::insert;
}

GetLine::Status GetLine::interpret(int key) {
  // A negative code is the end of input: no key can follow it.
  if (key < 0) return TERMINATE;
  return (this->*which_command(key))(key);
}

int GetLine::operator()(ZuString &line) {
  if (buffer.init() < 0) return -2;
  offset = 0;
  pos = 0;
  width = 80;
  history_index = history.size();
  history << ZuString();
  if (history.size() != history_index + 1) {
    buffer.term();
    return -2;
  }
  start();
  if (!line.empty() && buffer.insert(line.chars(), 0) > 0) {
    pos = buffer.len;
    const int end = column(pos);
    if (end >= width) offset = end - width;
    puts_between(offset, end);
  }
  lastkey = 0;
  for (;;) {
    const int key = getkey();
    const Status status = interpret(key);
    if (status == ENTER || status == TERMINATE) forgetCompletion();
    if (status == ENTER) {
      int result = 0;
      const int failures = allocationFailures();
      if (buffer.len > 0) buffer.decode(line);
      // Too long for a string: refused whole rather than run cut.
      const bool refused = allocationFailures() != failures;
      if (buffer.len > 0 && !refused) {
        history.set(-1, line);
        history.pack();
        result = line.length();
      } else {
        history.removeLast();
        line.erase();
      }
      end();
      if (refused) conErr << "tovdos: line longer than " << ZuString::maxLength << " bytes: not run.\n";
      buffer.term();
      return result;
    }
    if (status == TERMINATE) {
      buffer.term();
      end();
      line.erase();
      history.removeLast();
      return -1;
    }
    if (key != host::resizeKey) lastkey = key;   // a resize is no key typed
  }
}

// ---- display ----------------------------------------------------------------

int GetLine::showText(const char *s, int n, std::string *out) {
  static const char hex[] = "0123456789ABCDEF";
  const bool utf8 = ZuEncoding::utf8();
  int cols = 0;
  for (int i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20) {
      if (out) *out += {'^', static_cast<char>(c + 0x40)};
      cols += 2;
      ++i;
      continue;
    }
    if (!utf8) {
      if (out) *out += static_cast<char>(c);
      ++cols;
      ++i;
      continue;
    }
    const int len = ZuEncoding::charLen(s + i, n - i);
    const int w = ZuEncoding::width(s + i, len);
    if (w == 0 && i == 0) {
      if (out) *out += ' ';
      ++cols;
    }
    if (w >= 0) {
      if (out) out->append(s + i, len);
      cols += w;
    } else if (c == 0x7F) {
      if (out) *out += "^?";
      cols += 2;
    } else {
      for (int k = 0; k < len; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if (out) *out += {'<', hex[b >> 4], hex[b & 15], '>'};
        cols += 4;
      }
    }
    i += len;
  }
  return cols;
}

// The buffer holds a control character as it shows, and in sjis every cell
// is a column; in utf8 a character shows as showText has it.
int GetLine::shown(int at, std::string *out) const {
  const int n = buffer.charCells(at);
  const char *c = buffer.chars + at;
  if (!ZuEncoding::utf8() || (n == 2 && buffer.attrs[at] == 1 && *c == '^')) {
    if (out) out->append(c, n);
    return n;
  }
  return showText(c, n, out);
}

int GetLine::column(int at) const {
  if (!ZuEncoding::utf8()) return at;
  int col = 0;
  for (int i = 0; i < at && i < buffer.len; i += buffer.charCells(i)) col += shown(i);
  return col;
}

int GetLine::charWidth(int at) const { return at < buffer.len ? shown(buffer.charStart(at)) : 0; }

int GetLine::puts_between(int from, int to) {
  if (from < offset) from = offset;
  if (to > offset + width) to = offset + width;
  const int n = to - from;
  if (n <= 0) return 0;
  // Columns are walked by characters; one that is cut by the range shows
  // as '^' on its right part and '$' on its left part, never as half of it.
  int i = 0, col = 0;
  if (!ZuEncoding::utf8()) {
    i = buffer.charStart(from < buffer.len ? from : buffer.len);
    col = i;
  }
  std::string text;
  for (; i < buffer.len && col < to; i += buffer.charCells(i)) {
    text.clear();
    const int w = shown(i, &text);
    if (col >= from && col + w <= to) {
      for (const char c : text) putchr(static_cast<unsigned char>(c));
    } else if (col + w > from) {
      // One cell of a pair at the left of the range, inside the window:
      // its byte, so that the cell after it completes it.
      if (n == 1 && col == from && to < offset + width && !ZuEncoding::utf8()) {
        putchr(static_cast<unsigned char>(text[0]));
      } else {
        for (int c = col > from ? col : from; c < col + w && c < to; ++c) putchr(col < from ? '^' : '$');
      }
    }
    col += w;
  }
  // Columns past the text (the column after its end) show as blanks.
  for (int c = col > from ? col : from; c < to; ++c) putchr(' ');
  return n;
}

int GetLine::putspc(int n) {
  for (int i = 0; i < n; ++i) putchr(' ');
  return n;
}

void GetLine::repaint_after(int extra) {
  const int at = column(pos);
  int printed = puts_between(at, column(buffer.len));
  for (; extra > 0 && at + printed - offset < width; --extra, ++printed) putchr(' ');
  putbs(printed);
}

int GetLine::insertHere(const char *s) {
  const int n = buffer.insert(s, pos);
  if (n == 0) return 0;
  const int from = column(pos), to = column(pos + n);
  // A combining mark first joins the character before it: that one is drawn again.
  const int start = buffer.charStart(pos);
  const int first = start < pos ? column(start) : from;
  if (to < offset + width && first >= offset) {
    putbs(from - first);
    puts_between(first, to);
    pos += n;
    repaint_after(0);
  } else if (to < offset + width) {
    putbs(from - offset);
    pos += n;
    puts_between(offset, to);
    repaint_after(0);
  } else {
    putbs(from - offset);
    pos += n;
    offset = to - width;
    puts_between(offset, to);
  }
  return n;
}

void GetLine::replace_all_repaint(const char *s) {
  putbs(column(pos) - offset);
  const int old = printedSize();
  buffer.replace(0, buffer.len, s);
  pos = buffer.len;
  const int end = column(pos);
  offset = end + 1 >= width ? end - (width - 1) : 0;
  puts_between(offset, end);
  const int now = printedSize();
  if (old > now) putbs(putspc(old - now));
}

int GetLine::printSeal(const char *s, int prev) {
  putbs(prev);
  if (!s) s = "";
  const int sl = showText(s, static_cast<int>(std::strlen(s)));
  int col = column(pos);
  if (offset + width < col + sl) {
    putbs(col - offset);
    offset = col + sl - width > 0 ? col + sl - width : 0;
    puts_between(offset, col);
  }
  int printed = 0;
  std::string piece;
  for (const char *p = s; *p;) {
    const int n = ZuEncoding::utf8() ? ZuEncoding::charLen(p) : 1;
    piece.clear();
    const int w = showText(p, n, &piece);
    if (printed + w > width || col + w > offset + width) break;
    for (const char c : piece) putchr(static_cast<unsigned char>(c));
    printed += w;
    col += w;
    p += n;
  }
  int blanks = 0;
  for (int k = printed; col < offset + width && k < prev && k < width; ++k, ++col, ++blanks) putchr(' ');
  putbs(blanks);
  return printed;
}

void GetLine::eraseSeal(int prev) {
  putbs(prev);
  const int col = column(pos);
  if (offset > col) offset = col;
  repaint_after(prev);
}

int GetLine::printedSize() const {
  const int n = column(buffer.len) - offset;
  return n < width ? n : width;
}

int GetLine::tail() const {
  const int n = offset + width;
  const int end = column(buffer.len);
  return end < n ? end : n;
}

// ---- history searches -------------------------------------------------------

int GetLine::seekLineForward(int &i, const char *prefix) {
  for (;;) {
    if (--i < 0) return -1;
    const ZuString *e = history[i];
    if (e && e->startsWith(prefix)) return 0;
  }
}

int GetLine::seekLineBackward(int &i, const char *prefix) {
  for (;;) {
    if (++i >= history.size()) return -1;
    const ZuString *e = history[i];
    if (e && e->startsWith(prefix)) return 0;
  }
}

void GetLine::get_nline_nword(int n, int m, ZuString &out) {
  out.erase();
  if (n < 0 || m < 0) return;   // no negative indexes from the newest here
  const ZuString *e = history[n];
  if (!e) return;
  ZuString rest(*e);
  for (int k = 0; k <= m; ++k) {
    if (rest.empty()) {
      out.erase();
      return;
    }
    rest.splitTo(out, rest);
  }
}

int GetLine::count_words(const ZuString &line) {
  int n = 0;
  bool quoted = false, inWord = false;
  for (int i = 0; i < line.length(); ++i) {
    const char c = line.at(i);
    if (c == '"') quoted = !quoted;
    if (isWhite(c) && !quoted) {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++n;
    }
  }
  return n;
}

int GetLine::seekWordForward(int &line, int &word, const ZuString &prefix, ZuString &out) {
  for (;;) {
    get_nline_nword(line, ++word, out);
    if (out.empty()) {
      if (--line < 0) return -1;
      word = 0;
    } else if (out.startsWith(prefix)) {
      return 0;
    }
  }
}

int GetLine::seekWordBackward(int &line, int &word, const ZuString &prefix, ZuString &out) {
  for (;;) {
    --word;
    while (word <= 0) {
      if (++line >= history.size()) return -1;
      const ZuString *e = history[line];
      word = e ? count_words(*e) - 1 : 0;
    }
    get_nline_nword(line, word, out);
    if (out.startsWith(prefix)) return 0;
  }
}

ZuString GetLine::current_word(int &start, int &len) {
  ZuString seps(" \t\n\v\f\r");
  if (const ZuString *u = properties.getString("uncompletechar")) {
    ZuString extra(*u);
    extra.trim();
    seps += extra;
  }
  // Only the first cell of a character can be a separator.
  auto isSep = [&](int i) {
    const char c = buffer.chars[i];
    if (buffer.attrs[i] == 2) return false;
    return c != 0 && std::memchr(seps.chars(), c, seps.length()) != nullptr;
  };
  int i = 0;
  bool quoted = false;
  start = 0;
  for (;;) {
    while (i < pos && isSep(i)) ++i;
    start = i;
    while (i < pos && (quoted || !isSep(i))) {
      if (buffer.chars[i] == '"') quoted = !quoted;
      ++i;
    }
    if (i >= pos) break;
  }
  len = pos - start;
  ZuString word;
  if (buffer.chars) buffer.decode(start, len, word);
  return word;
}
