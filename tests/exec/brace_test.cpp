/*
 * Checks brace expansion at two levels: strfork turns one word into its alternatives, and
 * brace_expand rebuilds a whole line from its words. The strfork result tells the cases apart: 0
 * for no group outside quotes, 1 for a group without alternatives, -1 for one left open, otherwise
 * the number of alternatives.
 */
#include <gtest/gtest.h>

#include <string>

#include "exec/backquote.h"
#include "foundation/zuhash.h"

namespace {

// The result counts the alternatives of the first group only: "{a,b}{c,d}" gives four words but
// returns 2.
struct ForkCase {
  const char *word;
  const char *expanded;
  int result;
};

TEST(Strfork, Table) {
  const ForkCase cases[] = {
      {"abc", "abc", 0},
      {"a{b,c}d", "abd acd", 2},
      {"{a,b}{c,d}", "ac ad bc bd", 2},
      {"x{,y}", "x xy", 2},
      {"{a,b,c}", "a b c", 3},
      {"a{b}c", "a{b}c", 1},
      {"a{}", "a{}", 1},
      {"{x}{a,b}", "{x}{a,b}", 1},
      {"a{b,c", "a{b,c", -1},
      {"\"{a,b}\"", "\"{a,b}\"", 0},
      {"\"{\"{a,b}", "\"{\"a \"{\"b", 2},
      {"{\"a,b\",c}", "\"a,b\" c", 2},
      // Groups do not nest: the first "}" closes, and the rest is re-read.
      {"a{b,c{d,e}}", "ab} ac{d} ae}", 3},
      {"a{b,c{d}x,y}", "abx,y} acdx acy", 2},
      // Double-byte characters stay whole: 0x81 0x7B is one character, not "{".
      {"\x82\xa0{\x82\xa1,b}", "\x82\xa0\x82\xa1 \x82\xa0" "b", 2},
      {"\x81{{a,b}", "\x81{a \x81{b", 2},
  };
  for (const ForkCase &c : cases) {
    ZuString out;
    EXPECT_EQ(strfork(c.word, out), c.result) << c.word;
    EXPECT_STREQ(out.chars(), c.expanded) << c.word;
  }
}

TEST(BraceExpand, RebuildsEveryLine) {
  const char *cases[][2] = {
      {"echo   a    b", "echo a b"},
      {"  x{1,2}  y ", "x1 x2 y"},
      {"print \"a  {b,c}\" {d,e}", "print \"a  {b,c}\" d e"},
      {"", ""},
  };
  for (auto &c : cases) {
    ZuString line(c[0]);
    brace_expand(line);
    // Blanks between words shrink to one and those at the ends go, while blanks inside quotes
    // stay.
    EXPECT_STREQ(line.chars(), c[1]) << c[0];
  }
}

TEST(BraceExpand, SixteenGroupsGiveAllWords) {
  std::string word = "w";
  for (int i = 0; i < 16; ++i) word += "{a,b}";
  ZuString line(("x " + word + " y").c_str());
  brace_expand(line);
  const std::string text = line.chars();
  // One blank stands between words, so words are blanks plus one: 2^16 from the groups, plus x and
  // y.
  size_t words = 1;
  for (char c : text) words += c == ' ';
  EXPECT_EQ(words, 65536u + 2);
  EXPECT_EQ(text.substr(0, 20), "x waaaaaaaaaaaaaaaa ");
  EXPECT_EQ(text.substr(text.size() - 20), " wbbbbbbbbbbbbbbbb y");
}

TEST(BraceExpand, TooManyGroupsLeaveTheLineAlone) {
  std::string word = "print ";
  // Forty groups of two would make 2^40 words, so the expansion has to give up and keep the line.
  for (int i = 0; i < 40; ++i) word += "{,}";
  ZuString line(word.c_str());
  testing::internal::CaptureStderr();
  brace_expand(line);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "brace expansion: too long.\n");
  EXPECT_STREQ(line.chars(), word.c_str());
}

}  // namespace
