/*
 * Keeps a command line as plain bytes plus a list of spans, each marking a stretch with its
 * origin; a position outside the spans counts as typed. Appending and slicing shift the spans
 * along with the bytes, so a value stays marked as data while a line is cut up and rebuilt. The
 * lookups rest on one binary search, which needs the spans in text order without overlap. The
 * splitting methods find their cuts with LineScanner or the string's own word cut, then copy the
 * pieces out with their origins.
 */
#include "foundation/commandtext.h"

#include <algorithm>
#include <cstring>

#include "foundation/encoding.h"
#include "foundation/lexer.h"

void CommandText::Spans::reserve(int n) {
  // Growth is to exactly n spans. The old block goes after the copy, and the in-place array, which
  // did not come from new[], is never deleted.
  if (n <= cap_) return;
  Span *block = new Span[static_cast<size_t>(n)];
  std::copy(data_, data_ + size_, block);
  if (data_ != inPlace_) delete[] data_;
  data_ = block;
  cap_ = n;
}

void CommandText::Spans::release() {
  if (data_ != inPlace_) delete[] data_;
  data_ = inPlace_;
  cap_ = kInPlace;
  size_ = 0;
}

bool CommandText::hasData() const {
  for (const Span &s : spans_)
    if (isData(s.origin)) return true;
  return false;
}

void CommandText::erase() {
  bytes_.erase();
  spans_.clear();
}

void CommandText::chop() {
  if (empty()) return;
  bytes_.chop();
  // A last span reaching past the shortened text gives up its final byte: with 4..5 and a new
  // length of 4 it becomes 4..4, which is empty and is dropped.
  if (!spans_.empty() && spans_.back().end > length() && --spans_.back().end <= spans_.back().begin)
    spans_.pop_back();
}

void CommandText::appendFrom(Origin origin, const char *s, int n, bool continues) {
  if (n <= 0) return;
  const int begin = bytes_.length();
  bytes_.append(s, n);
  if (origin == Origin::Typed) return;
  // Without continues, two adjacent values of one origin stay separate spans, so runEnd stops
  // between them.
  if (continues && !spans_.empty() && spans_.back().end == begin && spans_.back().origin == origin)
    spans_.back().end = bytes_.length();
  else
    spans_.push_back({begin, bytes_.length(), origin});
}

void CommandText::append(const CommandText &other, int begin, int end) {
  begin = std::max(begin, 0);
  end = std::min(end, other.length());
  if (end <= begin) return;
  // Added to a position in other, this gives the position here. Bytes 4..9 appended to a 10-byte
  // text give a shift of 6, and a span 6..12 is clipped and lands at 12..15.
  const int shift = bytes_.length() - begin;
  if (!empty()) {
    bytes_.append(other.chars() + begin, end - begin);
  } else if (begin == 0 && end == other.length()) {   // the whole text: shared
    bytes_ = other.bytes_;
    spans_ = other.spans_;
    return;
  } else {
    bytes_.assign(other.chars() + begin, end - begin);
  }
  if (other.spans_.empty()) return;
  for (size_t i = other.spanAfter(begin); i < other.spans_.size() && other.spans_[i].begin < end; ++i) {
    const Span &s = other.spans_[i];
    const int from = std::max(s.begin, begin) + shift, to = std::min(s.end, end) + shift;
    // The next piece of a span copied piece by piece is still one span.
    if (s.begin < begin && !spans_.empty() && spans_.back().end == from && spans_.back().origin == s.origin)
      spans_.back().end = to;
    else
      spans_.push_back({from, to, s.origin});
  }
}

size_t CommandText::spanAfter(int pos) const {
  // Ends are exclusive: with spans 2..5 and 5..8, position 5 finds the second.
  const auto it = std::upper_bound(spans_.begin(), spans_.end(), pos,
                                   [](int p, const Span &s) { return p < s.end; });
  return static_cast<size_t>(it - spans_.begin());
}

Origin CommandText::originAt(int pos) const {
  if (spans_.empty()) return Origin::Typed;   // most lines: typed text alone
  const size_t i = spanAfter(pos);
  return i < spans_.size() && spans_[i].begin <= pos ? spans_[i].origin : Origin::Typed;
}

int CommandText::runEnd(int pos) const {
  if (spans_.empty()) return length();
  const size_t i = spanAfter(pos);
  if (i >= spans_.size()) return length();
  // With one span 3..7 in 10 bytes, position 0 gives 3, position 3 gives 7 and position 7 gives
  // 10.
  return spans_[i].begin <= pos ? spans_[i].end : spans_[i].begin;
}

int CommandText::charLen(int pos) const {
  if (pos >= length()) return 0;
  const int n = ZuEncoding::charLen(chars() + pos, runEnd(pos) - pos);
  // At least 1 before the end of the text, so a loop stepping by it always moves on, even over a
  // byte sequence the encoding rejects or the run cuts short.
  return n > 0 ? n : 1;
}

CommandText CommandText::slice(int begin, int end) const {
  CommandText out;
  out.append(*this, begin, end);
  return out;
}

// Leading blanks go whatever their origin, trailing ones only when typed: a value's final blank
// belongs to the value.
void CommandText::trim() {
  const char *s = chars();
  int begin = 0, end = length();
  while (begin < end && isWhite(s[begin])) ++begin;
  while (end > begin && isWhite(s[end - 1]) && !dataAt(end - 1)) --end;
  if (begin == 0 && end == length()) return;
  *this = slice(begin, end);
}

void CommandText::firstWordAt(int &start, int &end, int &from, int &to) const {
  const int len = length();
  start = 0;
  while (start < len && isWhite(chars()[start])) ++start;
  if (start >= len) {
    start = end = from = to = len;
    return;
  }
  // The word ends at a blank outside typed quotes; a value's quotes group
  // nothing. The string's own cut is the scanner's as long as it ends in
  // the typed text before the first span: most first words.
  int n = 0;
  end = start;
  bytes_.nextWord(end, n);
  // A cut at or past the first span may have been steered by a quote inside a value, so the
  // scanner, which knows origins, reads the word again from its start.
  if (!spans_.empty() && end >= spans_[0].begin) {
    end = len;
    LineScanner scan(*this);
    scan.skipTo(start);
    while (scan.next()) {
      if (scan.kind() == LineScanner::Char && !scan.inDouble() && isWhite(scan.byte())) {
        end = scan.at();
        break;
      }
    }
  }
  // The rest without the blanks before it, and without typed ones after it.
  from = end;
  to = len;
  while (from < to && isWhite(chars()[from])) ++from;
  while (to > from && isWhite(chars()[to - 1]) && !dataAt(to - 1)) --to;
}

void CommandText::splitFirstWord(CommandText &word, CommandText &rest) const {
  // Erasing word or rest would destroy the source if either is this text, so a copy is split
  // instead.
  if (&word == this || &rest == this) {
    const CommandText src(*this);
    src.splitFirstWord(word, rest);
    return;
  }
  int start, end, from, to;
  firstWordAt(start, end, from, to);
  word.erase();
  word.append(*this, start, end);
  rest.erase();
  rest.append(*this, from, to);
}

void CommandText::splitFirstWord(ZuString &word, CommandText &rest) const {
  CommandText w;
  splitFirstWord(w, rest);
  word = w.bytes();
}

int CommandText::splitAt(const char *seps, CommandText &first, CommandText &rest, bool backquotes) const {
  const int nseps = static_cast<int>(std::strlen(seps));
  // Most lines hold none of the separators: no walk, no copies.
  bool any = false;
  for (int i = 0; i < nseps && !any; ++i) any = std::memchr(chars(), seps[i], length()) != nullptr;
  if (!any) {
    if (&first != this) first = *this;
    // First is filled before rest is erased, and if both are this text nothing is erased, as that
    // would lose what first holds.
    if (&rest != this || &first != this) rest.erase();
    return 0;
  }
  if (&first == this || &rest == this) {
    const CommandText src(*this);
    return src.splitAt(seps, first, rest, backquotes);
  }
  const CommandText &src = *this;
  LineScanner scan(src, backquotes);
  while (scan.next()) {
    // A longer piece is passed over whole, so a byte inside it that equals a separator cuts
    // nothing.
    if (!scan.plain() || scan.length() != 1) continue;
    const char c = scan.byte();
    if (c == '\0' || !std::memchr(seps, c, nseps)) continue;
    first = src.slice(0, scan.at());
    // The separator goes to neither side: "ls|wc" gives "ls" and "wc" and returns '|'.
    rest = src.slice(scan.at() + 1);
    return static_cast<signed char>(c);
  }
  first = src;
  rest.erase();
  return 0;
}

void CommandText::splitWords(std::vector<CommandText> &words) const {
  if (empty()) return;
  // The caller's vector may already hold words; the count tells whether this text added one.
  const size_t before = words.size();
  int start = -1;   // of the word being read
  LineScanner scan(*this);
  while (scan.next()) {
    // Blanks in a row make no empty words, and quotes stay in the slice: a "b c" gives two words,
    // the second still quoted.
    if (scan.kind() == LineScanner::Char && !scan.inDouble() && isWhite(scan.byte())) {
      if (start >= 0) words.push_back(slice(start, scan.at()));
      start = -1;
    } else if (start < 0) {
      start = scan.at();
    }
  }
  if (start >= 0) words.push_back(slice(start, length()));
  if (words.size() == before) words.emplace_back();   // only blanks: one empty word, as splitTo gives
}
