// The edit buffer, the editor's key loop, its display primitives and the
// history searches of history completion.
#include "editor/getline.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/writer.h"

// ---- TwinBuffer -------------------------------------------------------------

namespace {

constexpr int initialCells = 160;
constexpr int slack = 40;

bool isControl(unsigned char c) { return c >= 0x01 && c <= 0x1F; }

// Writes the cells of s at cell at, exactly strlen_ctrl(s) of them. A lead
// byte pairs with the byte after it unless that is the end or a control byte:
// then it stands alone, so that the count stays right and no pair is split.
void encode(TwinBuffer &b, const char *s, int at) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
    if (isControl(*p)) {
      b.chars[at] = '^';
      b.attrs[at++] = 1;
      b.chars[at] = static_cast<char>(*p + 0x40);
      b.attrs[at++] = 2;
    } else if (isLeadByte(*p) && p[1] && !isControl(p[1])) {
      b.chars[at] = static_cast<char>(*p);
      b.attrs[at++] = 1;
      b.chars[at] = static_cast<char>(*++p);
      b.attrs[at++] = 2;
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

int TwinBuffer::erase1(int at) {
  if (at < 0 || at >= len) return 0;
  int n = attrs[at] == 1 ? 2 : 1;
  if (n > len - at) n = len - at;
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

GetLine::~GetLine() { buffer.term(); }

GetLine::Function GetLine::which_command(int key) const {
  if (static_cast<unsigned>(key) <= 511 && bindmap[key]) return bindmap[key];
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
    if (pos >= width) offset = buffer.len - width;
    puts_between(offset, buffer.len);
  }
  lastkey = 0;
  for (;;) {
    const int key = getkey();
    const Status status = interpret(key);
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
    lastkey = key;
  }
}

// ---- display ----------------------------------------------------------------

int GetLine::puts_between(int from, int to) {
  if (from < offset) from = offset;
  if (to > offset + width) to = offset + width;
  const int n = to - from;
  if (n <= 0) return 0;
  // Cells past the text (the column after its end) show as blanks.
  auto cell = [this](int i) { return i < buffer.len ? buffer.chars[i] : ' '; };
  auto kind = [this](int i) { return i < buffer.len ? buffer.attrs[i] : 0; };
  if (n == 1) {
    // One cell: the right-edge mark too when it is a lead byte in the last
    // column, or half a character would reach the console.
    const bool rightEdge = to == offset + width && kind(from) == 1;
    putchr(kind(from) == 2 ? '^' : rightEdge ? '$' : cell(from));
    return 1;
  }
  putchr(kind(from) == 2 ? '^' : cell(from));
  for (int i = from + 1; i < to - 1; ++i) putchr(cell(i));
  putchr(kind(to - 1) == 1 ? '$' : cell(to - 1));
  return n;
}

int GetLine::putspc(int n) {
  for (int i = 0; i < n; ++i) putchr(' ');
  return n;
}

void GetLine::repaint_after(int extra) {
  int printed = puts_between(pos, buffer.len);
  for (; extra > 0 && pos + printed - offset < width; --extra, ++printed) putchr(' ');
  putbs(printed);
}

int GetLine::insertHere(const char *s) {
  const int n = buffer.insert(s, pos);
  if (n == 0) return 0;
  if (pos + n < offset + width) {
    pos += puts_between(pos, pos + n);
    repaint_after(0);
  } else {
    putbs(pos - offset);
    pos += n;
    offset = pos - width;
    puts_between(offset, pos);
  }
  return n;
}

void GetLine::replace_all_repaint(const char *s) {
  putbs(pos - offset);
  const int old = printedSize();
  buffer.replace(0, buffer.len, s);
  pos = buffer.len;
  offset = pos + 1 >= width ? pos - (width - 1) : 0;
  puts_between(offset, buffer.len);
  const int now = printedSize();
  if (old > now) putbs(putspc(old - now));
}

int GetLine::printSeal(const char *s, int prev) {
  putbs(prev);
  if (!s) s = "";
  const int sl = TwinBuffer::strlen_ctrl(s);
  if (offset + width < pos + sl) {
    putbs(pos - offset);
    offset = pos + sl - width > 0 ? pos + sl - width : 0;
    puts_between(offset, pos);
  }
  int printed = 0;
  int col = pos;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
    if (isControl(*p)) {
      if (printed + 1 >= width || col + 1 >= offset + width) break;
      putchr('^');
      putchr(*p + 0x40);
      printed += 2;
      col += 2;
    } else {
      if (printed >= width || col >= offset + width) break;
      putchr(*p);
      ++printed;
      ++col;
    }
  }
  int blanks = 0;
  for (int k = printed; col < offset + width && k < prev && k < width; ++k, ++col, ++blanks) putchr(' ');
  putbs(blanks);
  return printed;
}

void GetLine::eraseSeal(int prev) {
  putbs(prev);
  if (offset > pos) offset = pos;
  repaint_after(prev);
}

int GetLine::printedSize() const {
  const int n = buffer.len - offset;
  return n < width ? n : width;
}

int GetLine::tail() const {
  const int n = offset + width;
  return buffer.len < n ? buffer.len : n;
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
  auto isSep = [&](int i) {
    const char c = buffer.chars[i];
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
