#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "shell/shell.h"

namespace {

std::string text(const ZuString &s) { return std::string(s.chars(), s.length()); }

struct WordCase {
  const char *input;
  int result;
  const char *word;
  int stop;   // bytes consumed
};

}  // namespace

TEST(Words, ReadWord) {
  setenv("TOVDOS_T_HOME", "/home/u", 1);
  unsetenv("TOVDOS_T_NONE");
  const WordCase cases[] = {
      {"abc def", 0, "abc", 3},
      {"\"a b\"c", -1, "a bc", 6},
      {"x>y", '>', "x", 1},
      {"x<y", '<', "x", 1},
      {"x|y", '|', "x", 1},
      {"\"x>y\" z", 0, "x>y", 5},
      {"%TOVDOS_T_HOME%\\x", -1, "/home/u\\x", 17},
      {"%TOVDOS_T_NONE%\\x", -1, "%TOVDOS_T_NONE%\\x", 17},
      {"\"%TOVDOS_T_HOME%\"", -1, "%TOVDOS_T_HOME%", 17},
      {"50% off", -1, "50% off", 7},
      {"a%b c>d", '>', "a%b c", 5},
      {"a%b\"c d\" e", 0, "a%bc d", 8},
      {"%%x", -1, "%%x", 3},
      {"", -1, "", 0},
      {"\t", 0, "", 0},
      // A double-byte character whose trail byte is "|" stays whole.
      {"\x83\x7C|x", '|', "\x83\x7C", 2},
      {"\"\x83\x7C\"", -1, "\x83\x7C", 4},
  };
  for (const WordCase &c : cases) {
    const char *p = c.input;
    ZuString word("junk");
    EXPECT_EQ(TovdosShell::readWord(p, word), c.result) << c.input;
    EXPECT_EQ(text(word), c.word) << c.input;
    EXPECT_EQ(p - c.input, c.stop) << c.input;
  }
}

TEST(Words, SkipSpcAndReadNextWord) {
  const char *p = " \t\r\nx";
  EXPECT_EQ(TovdosShell::skipSpc(p), 0);
  EXPECT_EQ(*p, 'x');
  p = "   ";
  EXPECT_EQ(TovdosShell::skipSpc(p), -1);
  EXPECT_EQ(*p, '\0');

  const char *line = "   /tmp/x >y";
  p = line;
  ZuString word;
  TovdosShell::readNextWord(p, word);
  EXPECT_EQ(text(word), "\\tmp\\x");
  EXPECT_EQ(p - line, 9);   // on the blank before ">"

  p = "    ";
  word = "old";
  TovdosShell::readNextWord(p, word);
  EXPECT_TRUE(word.empty());

  // A trail byte equal to "/" is not a separator ("\x81\x2F" is not valid
  // Shift-JIS in practice, but the rule is about the pair).
  p = "a/\x83\x5C";
  TovdosShell::readNextWord(p, word);
  EXPECT_EQ(text(word), "a\\\x83\x5C");
}

TEST(Words, Dequote) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"\"a b\"", "a b"},      {"a\"\"b", "a\"b"},    {"a\"\"\"b", "a\"b"},
      {"a\"\"\"\"b", "a\"\"b"}, {"x\ny", "x$Ty"},     {"\"\n\"", "$T"},
      {"plain", "plain"},      {"", ""},              {"\"", ""},
      {"\"\"\n\"\"", "\"$T\""},
  };
  for (const auto &c : cases) {
    ZuString out("junk");
    TovdosShell::dequote(c.in, out);
    EXPECT_EQ(text(out), c.out) << c.in;
    ZuString inPlace(c.in);
    TovdosShell::dequote(inPlace);
    EXPECT_EQ(text(inPlace), c.out) << c.in;
  }
  ZuString self("\"q\"");
  TovdosShell::dequote(self.chars(), self);
  EXPECT_EQ(text(self), "q");
}

TEST(Words, Enquote) {
  const struct {
    const char *in, *out;
  } cases[] = {{"a b", "<\"a b\">"}, {"a\tb", "<a\tb>"}, {"ab", "<ab>"}, {"", "<>"}};
  for (const auto &c : cases) {
    ZuString out("<");
    TovdosShell::enquote(c.in, out);
    out << ">";
    EXPECT_EQ(text(out), c.out) << c.in;
  }
}
