/*
 * Checks how TovdosShell cuts a command line into words and how it removes and adds quotes, mostly
 * by running tables of inputs through its static functions. The word readers advance the caller's
 * pointer, so the tests check where it stops as well as the text and, for some calls, the return
 * value. Output strings often start with junk to show whether a call replaces or appends. Byte
 * pairs whose second byte looks like syntax depend on the codeset in force.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "shell/shell.h"
#include "tests/foundation/textmode.h"

namespace {

// Passing the length keeps the whole content without relying on a terminator, and std::string lets
// EXPECT_EQ compare by content.
std::string text(const ZuString &s) { return std::string(s.chars(), s.length()); }

struct WordCase {
  const char *input;
  // 0 when a blank ended the word, -1 at the end of the input, otherwise the unquoted operator
  // character that stopped it.
  int result;
  const char *word;
  int stop;   // bytes consumed
};

}  // namespace

TEST(Words, ReadWord) {
  // One name is set and the other removed, so an inherited value can't change the results: a set
  // name expands outside quotes, while an unset or quoted one stays literal.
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
    // The old content must vanish even when the input yields an empty word.
    ZuString word("junk");
    EXPECT_EQ(TovdosShell::readWord(p, word), c.result) << c.input;
    EXPECT_EQ(text(word), c.word) << c.input;
    // Counts input bytes, not output: the 15-byte variable reference plus "\x" gives 17, though
    // the word has 9 characters. The stopping blank or operator is left unread.
    EXPECT_EQ(p - c.input, c.stop) << c.input;
  }
}

// Inside quotes \" is a quote that ends nothing and \\ stays whole; outside
// quotes a backslash is a separator. A Shift-JIS trail byte "\" escapes
// nothing; in utf8 the same byte is a backslash of its own.
TEST(Words, EscapedQuoteInBothEncodings) {
  struct Case {
    const char *input;
    const char *sjisWord, *utf8Word;   // readWord's word
    int sjisStop, utf8Stop;
    const char *sjisDequoted, *utf8Dequoted;
  };
  const Case cases[] = {
      {"\"say \\\"hi\\\"\" x", "say \"hi\"", "say \"hi\"", 12, 12, "say \"hi\" x", "say \"hi\" x"},
      {"\"a\\\\\" b", "a\\\\", "a\\\\", 5, 5, "a\\\\ b", "a\\\\ b"},
      {"\"a\\\\\\\"b\"", "a\\\\\"b", "a\\\\\"b", 8, 8, "a\\\\\"b", "a\\\\\"b"},
      {"a\\\"b c\"", "a\\b c", "a\\b c", 7, 7, "a\\b c", "a\\b c"},
      {"\"\x95\x5c\" x", "\x95\x5c", "\x95\" x", 4, 6, "\x95\x5c x", "\x95\" x"},
      {"\"\\\" >f", "\" >f", "\" >f", 6, 6, "\" >f", "\" >f"},
  };
  for (const ZuCodeset m : {ZuCodeset::sjis, ZuCodeset::utf8}) {
    // Must be in place before the calls below. For the 95 5C row, sjis closes the quote and stops
    // at 4, while utf8 sees an escaped quote and runs on to 6.
    const TextMode mode(m);
    const bool sjis = m == ZuCodeset::sjis;
    for (const Case &c : cases) {
      const char *p = c.input;
      ZuString word;
      TovdosShell::readWord(p, word);
      EXPECT_EQ(text(word), sjis ? c.sjisWord : c.utf8Word) << c.input << (sjis ? " sjis" : " utf8");
      EXPECT_EQ(p - c.input, sjis ? c.sjisStop : c.utf8Stop) << c.input << (sjis ? " sjis" : " utf8");
      ZuString out;
      TovdosShell::dequote(c.input, out);
      EXPECT_EQ(text(out), sjis ? c.sjisDequoted : c.utf8Dequoted) << c.input << (sjis ? " sjis" : " utf8");
    }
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
  // Blank-only input must clear the earlier word, not leave it standing.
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
  // Doubled quotes yield one literal quote and an odd one left over is dropped, so three give one
  // and four give two. A newline becomes $T inside or outside quotes.
  for (const auto &c : cases) {
    ZuString out("junk");
    TovdosShell::dequote(c.in, out);
    EXPECT_EQ(text(out), c.out) << c.in;
    ZuString inPlace(c.in);
    TovdosShell::dequote(inPlace);
    EXPECT_EQ(text(inPlace), c.out) << c.in;
  }
  ZuString self("\"q\"");
  // Source and destination share a buffer here, so clearing the output before reading the input
  // would lose the text.
  TovdosShell::dequote(self.chars(), self);
  EXPECT_EQ(text(self), "q");
}

TEST(Words, Enquote) {
  const struct {
    const char *in, *out;
  } cases[] = {{"a b", "<\"a b\">"}, {"a\tb", "<a\tb>"}, {"ab", "<ab>"}, {"", "<>"},
               // A backslash before the closing quote would escape it.
               {"C:\\My Dir\\", "<\"C:\\My Dir\"\\>"}, {"a b\\\\", "<\"a b\"\\\\>"},
               {"a \x95\x5c", "<\"a \x95\x5c\">"}};
  for (const auto &c : cases) {
    // enquote appends, unlike dequote, so the "<" must survive. A space triggers quoting; a tab
    // alone does not.
    ZuString out("<");
    TovdosShell::enquote(c.in, out);
    out << ">";
    EXPECT_EQ(text(out), c.out) << c.in;
    ZuString back;
    // Strips the "<" and ">" markers, then requires dequote to restore the original input,
    // including backslashes placed after the closing quote.
    TovdosShell::dequote(text(out).substr(1, text(out).size() - 2).c_str(), back);
    EXPECT_EQ(text(back), c.in) << c.in;
  }
}
