#include "foundation/quoting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string text(const ZuString &s) { return std::string(s.chars(), s.length()); }

// "<" and ">" stand for the marks.
ZuString marked(const char *s) {
  ZuString out;
  for (; *s; ++s) out += *s == '<' ? dataBegin : *s == '>' ? dataEnd : *s;
  return out;
}

}  // namespace

// The word is what the plain text splits off; the rest keeps its values,
// one the word ended inside opening again.
TEST(DataMarks, SplitMarkedKeepsValuesInTheRest) {
  struct Case {
    const char *in, *word, *rest;
  };
  const std::vector<Case> cases = {
      {"if a==a echo <x; y>", "if", "a==a echo <x; y>"},
      {"  <echo a; b>", "echo", "<a; b>"},
      {"<if> <a==a> x", "if", "<a==a> x"},
      {"<cmd  > tail", "cmd", "tail"},
      {"\"a <b c>\" d", "\"a b c\"", "d"},
      {"<word>", "word", ""},
      {"plain words here", "plain", "words here"},
  };
  for (const Case &c : cases) {
    ZuString word, rest;
    splitMarked(marked(c.in), word, rest);
    EXPECT_EQ(text(word), c.word) << c.in;
    EXPECT_EQ(text(rest), text(marked(c.rest))) << c.in;
  }
}

TEST(DataMarks, SeparatorsInAValueDoNotSplit) {
  ZuString first, rest;
  EXPECT_EQ(marked("print <a|b> | tr a b").splitTo(first, rest, "|"), '|');
  EXPECT_EQ(text(first), text(marked("print <a|b> ")));
  EXPECT_EQ(text(rest), " tr a b");
  EXPECT_EQ(marked("x <\"|> y").splitTo(first, rest, "|"), 0);
}
