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

#include "foundation/encoding.h"
#include "foundation/zustring.h"

inline constexpr char dataBegin = '\x01';
inline constexpr char dataEnd = '\x02';

// Bytes of the single-quoted text at s (s[0] == '\'', n bytes available),
// both quotes included; 0 when the quote has no partner before the end of
// the line.
inline int singleQuoteSpan(const char *s, int n) {
  for (int i = 1; i < n;) {
    if (s[i] == '\'') return i + 1;
    if (s[i] == '\n' || s[i] == '\0') return 0;
    i += ZuEncoding::charLen(s + i, n - i);
  }
  return 0;
}

inline int singleQuoteSpan(const char *s) {
  int n = 0;
  while (s[n] && s[n] != '\n') ++n;
  return singleQuoteSpan(s, n);
}

// Appends text as data: wrapped in the marks, any mark bytes in it dropped.
inline void appendData(ZuString &out, const char *text, int n) {
  out += dataBegin;
  for (int i = 0; i < n; ++i)
    if (text[i] != dataBegin && text[i] != dataEnd) out += text[i];
  out += dataEnd;
}

inline bool hasDataMarks(const ZuString &s) { return s.findOf("\x01\x02") >= 0; }

// The text without its marks.
inline void stripDataMarks(ZuString &s) {
  if (!hasDataMarks(s)) return;
  ZuString plain;
  plain.keep(s.length());   // one block: every command line with a variable comes here
  for (const char *p = s.chars(); *p; ++p)
    if (*p != dataBegin && *p != dataEnd) plain += *p;
  s = plain;
}
