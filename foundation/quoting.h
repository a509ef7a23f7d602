// The single-quote rule every stage of the command line shares: a pair of
// single quotes on one line quotes its text for every stage (no splitting,
// no history, variables, back-quotes, braces, folder abbreviations or
// backslash translation); the command processor gets the quotes as written.
// A single quote with no partner on its line is an ordinary character.
// Where the text came from (a value's quote is no partner) is for the
// caller to bound: see foundation/commandtext.h.
#pragma once

#include "foundation/encoding.h"
#include "foundation/zustring.h"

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

// The same for a NUL-terminated text. Measured in one pass, so that a line
// of many quoted words costs linear time.
inline int singleQuoteSpan(const char *s) {
  for (int i = 1; s[i];) {
    if (s[i] == '\'') return i + 1;
    if (s[i] == '\n') return 0;
    i += ZuEncoding::charLen(s + i);
  }
  return 0;
}
