// Word reading and quoting over arbitrary command text.
#include <cstring>

#include "fuzz/fuzz.h"
#include "shell/shell.h"

FUZZ_TARGET(words) {
  static const bool once = [] {
    // readWord replaces %NAME% from the environment.
    static char a[] = "TOVFUZZ_A=value with blanks";
    static char b[] = "TOVFUZZ_B=%TOVFUZZ_A%\"|<>";
    putenv(a);
    putenv(b);
    return true;
  }();
  (void)once;
  // Both encodings, chosen by the input so that a failure reproduces; the
  // mode before comes back at the end.
  struct Mode {
    const ZuCodeset old = ZuEncoding::mode();
    ~Mode() { ZuEncoding::setMode(old); }
  } restore;
  ZuEncoding::setMode(size % 2 ? ZuCodeset::utf8 : ZuCodeset::sjis);
  const std::string s = fuzz::text(data, size);
  const char *const begin = s.c_str();
  const char *const end = begin + s.size();

  // Every word of the text, the way the redirection parser walks it.
  const char *p = begin;
  ZuString word;
  for (size_t steps = 0;; ++steps) {
    FUZZ_CHECK(steps <= s.size() + 1);
    if (TovdosShell::skipSpc(p) < 0) break;
    FUZZ_CHECK(p < end);
    const char *before = p;
    const int r = TovdosShell::readWord(p, word);
    FUZZ_CHECK(p >= begin && p <= end);
    if (r < 0) {
      FUZZ_CHECK(p == end);
      break;
    }
    if (r == 0) {
      FUZZ_CHECK(isWhite(*p));
    } else {
      FUZZ_CHECK(r == '<' || r == '>' || r == '|');
      FUZZ_CHECK(*p == r);
      ++p;   // the caller consumes the redirection character
    }
    FUZZ_CHECK(p > before);
  }

  p = begin;
  for (size_t steps = 0; *p; ++steps) {
    FUZZ_CHECK(steps <= s.size());
    const char *before = p;
    TovdosShell::readNextWord(p, word);
    FUZZ_CHECK(p >= before && p <= end);
    for (const char *w = word.chars(); *w; w += ZuEncoding::charLen(w)) FUZZ_CHECK(*w != '/');
    if (p == before) ++p;   // stopped on a redirection character
  }

  // dequote: quotes (and the backslash of \" inside them) only ever
  // disappear, a line feed becomes "$T".
  ZuString out;
  TovdosShell::dequote(begin, out);
  size_t newlines = 0;
  for (char c : s) newlines += c == '\n';
  FUZZ_CHECK(static_cast<size_t>(out.length()) <= s.size() + newlines);
  ZuString inPlace(begin);
  TovdosShell::dequote(inPlace);
  FUZZ_CHECK(inPlace == out);

  // enquote then dequote gives the text back when it holds nothing that
  // dequote changes (quotes, line feeds).
  ZuString quoted("x");
  TovdosShell::enquote(begin, quoted);
  if (s.find_first_of("\"\n") == std::string::npos) {
    ZuString back;
    TovdosShell::dequote(quoted.chars() + 1, back);
    FUZZ_CHECK(back == begin);
  }
  // enquote may read its own output's text.
  ZuString self(begin);
  TovdosShell::enquote(self.chars(), self);
}
