// Two rules every stage of the command line shares.
//
// Single quotes: a pair of single quotes on one line quotes its text for every
// stage (no splitting, no history, variables, back-quotes, braces, folder
// abbreviations or backslash translation); the command processor gets the
// quotes as written. A single quote with no partner on its line is an
// ordinary character.
//
// Data marks: text that a variable or a back-quote put into an external line
// is wrapped in dataBegin ... dataEnd. The readers of external lines (the
// host command line, the own runner) split it at blanks and nothing else;
// everything else sees the line with the marks taken out (stripDataMarks).
#pragma once

#include <cstring>

#include "foundation/encoding.h"
#include "foundation/zustring.h"

inline constexpr char dataBegin = '\x01';
inline constexpr char dataEnd = '\x02';

// Bytes of the single-quoted text at s (s[0] == '\'', n bytes available),
// both quotes included; 0 when the quote has no partner before the end of
// the line. A quote in a value is no partner: the value would end up quoted
// code.
inline int singleQuoteSpan(const char *s, int n) {
  for (int i = 1; i < n;) {
    if (s[i] == '\'') return i + 1;
    if (s[i] == '\n' || s[i] == '\0' || s[i] == dataBegin) return 0;
    i += ZuEncoding::charLen(s + i, n - i);
  }
  return 0;
}

// The same for a NUL-terminated text. Measured in one pass, so that a line
// of many quoted words costs linear time.
inline int singleQuoteSpan(const char *s) {
  for (int i = 1; s[i];) {
    if (s[i] == '\'') return i + 1;
    if (s[i] == '\n' || s[i] == dataBegin) return 0;
    i += ZuEncoding::charLen(s + i);
  }
  return 0;
}

// Appends text as data: wrapped in the marks, any mark bytes in it dropped.
// In runs, not byte by byte: a byte 0xFF of a file name is kept.
inline void appendData(ZuString &out, const char *text, int n) {
  out += dataBegin;
  for (int i = 0; i < n;) {
    int j = i;
    while (j < n && text[j] != dataBegin && text[j] != dataEnd) ++j;
    out.append(text + i, j - i);
    i = j + 1;
  }
  out += dataEnd;
}

// A byte search is enough: no byte of a multi-byte character is below 0x20
// in either encoding. Every command line with a variable asks this, often.
// Appends a script argument as data whose double quotes still group: a
// pair of quotes stays as written around the data it holds, everything
// else (a lone quote too) is data. Scripts pass "a b" on as one word, and
// nothing in an argument becomes an operator or an expansion.
inline void appendArgumentData(ZuString &out, const char *text, int n) {
  int i = 0;
  while (i < n) {
    int j = i;
    while (j < n && text[j] != '"') ++j;
    int close = j + 1;
    while (close < n && text[close] != '"') ++close;
    if (j >= n || close >= n) {   // no pair of quotes left
      appendData(out, text + i, n - i);
      return;
    }
    if (j > i) appendData(out, text + i, j - i);
    out += '"';
    appendData(out, text + j + 1, close - j - 1);
    out += '"';
    i = close + 1;
  }
}

inline bool hasDataMarks(const ZuString &s) {
  const size_t n = static_cast<size_t>(s.length());
  return std::memchr(s.chars(), dataBegin, n) != nullptr || std::memchr(s.chars(), dataEnd, n) != nullptr;
}

// The text without its marks.
inline void stripDataMarks(ZuString &s) {
  if (!hasDataMarks(s)) return;
  ZuString plain;
  plain.keep(s.length());   // one block: every command line with a variable comes here
  for (const char *p = s.chars(); *p; ++p)
    if (*p != dataBegin && *p != dataEnd) plain += *p;
  s = plain;
}

// The rest of s (n bytes) from i, blanks and marks before it skipped, with
// its marks; inData: i stands inside a value, which then opens again.
inline void markedRestFrom(const char *s, int i, int n, bool inData, ZuString &rest) {
  for (; i < n && (isWhite(s[i]) || s[i] == dataBegin || s[i] == dataEnd); ++i)
    if (!isWhite(s[i])) inData = s[i] == dataBegin;
  rest.erase();
  if (i >= n) return;
  if (inData) rest += dataBegin;
  rest.append(s + i, n - i);
  rest.trim();
}

// What follows the first plainEnd bytes of marked's plain text (the marks
// taken out), trimmed, with its marks; a value that the cut fell inside
// opens again.
inline void markedRestAfter(const ZuString &marked, int plainEnd, ZuString &rest) {
  const ZuString src(marked);   // rest may be marked
  const char *s = src.chars();
  const int n = src.length();
  bool inData = false;
  int i = 0;
  for (int seen = 0; i < n && seen < plainEnd; ++i) {
    if (s[i] == dataBegin || s[i] == dataEnd) inData = s[i] == dataBegin;
    else ++seen;
  }
  markedRestFrom(s, i, n, inData, rest);
}

// The end of the first word of plain (leading blanks included), as splitTo
// takes it into word.
inline int firstWordEnd(const ZuString &plain, const ZuString &word) {
  int lead = 0;
  while (lead < plain.length() && isWhite(plain.chars()[lead])) ++lead;
  return lead + word.length();
}

// splitTo for a line with data marks: word is the first word of the plain
// text, rest what follows it with its marks.
inline void splitMarked(const ZuString &marked, ZuString &word, ZuString &rest) {
  if (!hasDataMarks(marked)) {
    marked.splitTo(word, rest);
    return;
  }
  const ZuString src(marked);   // word or rest may be marked
  ZuString plain(src);
  stripDataMarks(plain);
  ZuString plainRest;
  plain.splitTo(word, plainRest);
  markedRestAfter(src, firstWordEnd(plain, word), rest);
}
