// The editor's key loop, its display primitives and the history searches of
// history completion; the edit buffer is in twinbuffer.cpp.
#include "editor/getline.h"

#include <cstring>
#include <string>

#include "foundation/encoding.h"
#include "foundation/lexer.h"
#include "io/writer.h"
#include "platform/host.h"

// ---- the editor -------------------------------------------------------------

GetLine::GetLine() { bindinit(); }

GetLine::~GetLine() {
  forgetCompletion();
  buffer.term();
}

GetLine::Function GetLine::which_command(int key) const {
  if (static_cast<unsigned>(key) <= 511 && bindmap[key]) return bindmap[key];
  if (key == host::resizeKey) return &GetLine::redraw;
  if (key == host::pasteStartKey) return &GetLine::paste;
  if (key == host::pasteEndKey) return &GetLine::do_nothing;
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
  drawnBlank();
  sealText.clear();
  pastedBreaks = false;
  aborted = false;
  // The next of the lines a paste held: accepted as it is shown.
  const bool queued = !pastedLines.empty();
  if (queued) {
    line.assign(pastedLines.front().data(), static_cast<int>(pastedLines.front().size()));
    pastedLines.pop_front();
  }
  if (!line.empty() && buffer.insert(line.chars(), 0) > 0) {
    pos = buffer.len;
    const int end = column(pos);
    if (end >= width) offset = end - width;
    refresh();
  }
  lastkey = 0;
  for (bool first = true;; first = false) {
    const int key = first && queued ? 0x0D : getkey();
    const Status status = first && queued ? ENTER : interpret(key);
    if (status == ENTER || status == TERMINATE) forgetCompletion();
    if (status == ENTER) {
      int result = 0;
      const int failures = allocationFailures();
      if (buffer.len > 0) buffer.decode(line);
      // Too long for a string: refused whole rather than run cut.
      const bool refused = allocationFailures() != failures;
      if (pastedBreaks && !refused) splitPastedLines(line);
      if (buffer.len > 0 && !refused) {
        history.set(-1, line);
        history.pack();
        result = line.length();
      } else {
        history.removeLast();
        line.erase();
      }
      leaveLine();
      end();
      if (refused) conErr << "tovdos: line longer than " << ZuString::maxLength << " bytes: not run.\n";
      buffer.term();
      return result;
    }
    if (status == TERMINATE) {
      leaveLine();
      buffer.term();
      end();
      line.erase();
      history.removeLast();
      return -1;
    }
    if (key != host::resizeKey) lastkey = key;   // a resize is no key typed
  }
}

// The line runs up to its first line break; the lines after it wait in
// turn. A break at the very end ends the last line and adds none.
void GetLine::splitPastedLines(ZuString &line) {
  const std::string text(line.chars(), line.length());
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(from, i - from));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    from = i + 1;
  }
  if (from < text.size()) lines.push_back(text.substr(from));
  if (lines.empty()) lines.emplace_back();
  line.assign(lines[0].data(), static_cast<int>(lines[0].size()));
  for (size_t i = 1; i < lines.size(); ++i) pastedLines.push_back(lines[i]);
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

// A walk from the start for every column would make typing a long line
// quadratic: a walk goes on from the last one while the cells are the same.
bool GetLine::columnCacheHolds() const {
  const ColumnCache &c = columnCache;
  const bool holds = c.valid && c.at <= buffer.changedFrom && c.at <= buffer.len &&
                     (c.at == buffer.len || buffer.charStart(c.at) == c.at);
  columnCache.valid = holds;
  buffer.changedFrom = buffer.len;
  return holds;
}

int GetLine::column(int at) const {
  if (!ZuEncoding::utf8()) return at;
  if (at > buffer.len) at = buffer.len;
  int i = 0, col = 0;
  const bool known = columnCacheHolds();
  if (known && columnCache.at <= at) {
    i = columnCache.at;
    col = columnCache.col;
  } else if (known && buffer.charStart(at) == at) {
    // Back from the last walk, over the characters between.
    col = columnCache.col;
    for (int k = at; k < columnCache.at; k += buffer.charCells(k)) col -= shown(k);
    columnCache = {at, col, true};
    return col;
  }
  for (; i < at && i < buffer.len; i += buffer.charCells(i)) col += shown(i);
  columnCache = {i, col, true};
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
  } else if (columnCacheHolds()) {
    // From the last walk of column(), back to a character that starts at
    // or before the range: the window's width, not the line's length.
    i = columnCache.at;
    col = columnCache.col;
    while (col > from && i > 0) {
      i = buffer.charStart(i - 1);
      col -= shown(i);
    }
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

// The words as splitTo takes them out (get_nline_nword): single-quoted
// spans and characters whole.
int GetLine::count_words(const ZuString &line) {
  int n = 0;
  bool inWord = false;
  LineScanner scan(line.chars(), line.length());
  while (scan.next()) {
    if (scan.plain() && isWhite(scan.byte())) {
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
  // Quotes, escaped quotes and single-quoted spans as the shell reads the
  // line: the scanner walks a copy with one byte a cell, where a cell that
  // is no single-byte character (or a line feed, which pairs no quote here)
  // stands as a letter.
  std::string cells(buffer.len, 'a');
  for (int k = 0; k < buffer.len; ++k) {
    const unsigned char c = static_cast<unsigned char>(buffer.chars[k]);
    if (buffer.attrs[k] == 0 && c != 0 && c != '\n' && c < 0x80) cells[k] = static_cast<char>(c);
  }
  start = 0;
  bool inWord = false;
  int base = 0;   // where the scanner started
  LineScanner scan(cells.data(), buffer.len);
  while (scan.next() && base + scan.at() < pos) {
    const int i = base + scan.at();
    // Outside quotes a separator ends the word, a quote the property names too.
    if (!scan.inDouble() && isSep(i)) {
      inWord = false;
      if (scan.kind() != LineScanner::Char) {   // it quotes nothing: go on after it, outside quotes
        base = i + 1;
        scan = LineScanner(cells.data() + base, buffer.len - base);
      }
      continue;
    }
    if (!inWord) {
      start = i;
      inWord = true;
    }
  }
  if (!inWord) start = pos;
  len = pos - start;
  ZuString word;
  if (buffer.chars) buffer.decode(start, len, word);
  return word;
}
