/*
 * Checks alias expansion and the rewriting of arguments to DOS style, each through a table of
 * inputs and exact results. The expansion gets its arguments twice, split into words and as the
 * raw string, and the helper below prepares both from one literal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/shell.h"

namespace {

std::string text(const ZuString &s) { return std::string(s.chars(), s.length()); }

// The alias word goes in first, so that $0 names it and the arguments count from $1.
std::string expand(const char *alias, const char *word, const char *args) {
  ZuVector argv;
  argv.append(new ZuString(word));
  const ZuString a(args);
  a.splitTo(argv);
  ZuString out;
  expandAliasMacros(alias, argv, a, out);
  return text(out);
}

}  // namespace

// Without any "$" the arguments are appended after a blank, even when empty; a single "$", known
// or not, turns that off, as "x $z" shows. $* keeps the blanks and quotes as typed.
TEST(AliasMacros, Expand) {
  const struct {
    const char *alias, *args, *out;
  } cases[] = {
      {"ls -l", "x", "ls -l x"},
      {"ls -l", "", "ls -l "},
      {"ls $2 $1", "a b", "ls b a"},
      {"ls $3", "a b", "ls "},
      {"ls $0", "a", "ls ll"},
      {"x $1*", "a b c", "x a b c"},
      {"x $2*.", "a b c d", "x b c d."},
      {"x $5*", "a b", "x "},
      {"x $*!", "a  \"b c\"", "x a  \"b c\"!"},
      {"x $$", "a", "x $"},
      {"$b$B$g$G$l$L$p$P$q$Q", "", "||>><<%%``"},
      {"a$tb$Tc", "", "a ;b ;c"},
      {"x $z", "a", "x $z"},
      {"x $", "a", "x $"},
      {"x $12", "1 2 3 4 5 6 7 8 9 10 11 12", "x 12"},
      {"x \"$1\"", "a", "x \"a\""},
      {"cp /B $@", "-r a/b c/", "cp /B /r a\\b c\\."},
      {"\x83\x5C$1", "q", "\x83\x5Cq"},
  };
  for (const auto &c : cases) EXPECT_EQ(expand(c.alias, "ll", c.args), c.out) << c.alias << " / " << c.args;
}

TEST(AliasMacros, DosStyleArgs) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"-r a/b c/", "/r a\\b c\\."},
      {"a-b -c", "a-b /c"},
      {"x\\ y", "x\\. y"},
      {"x\\", "x\\."},
      {"/", "\\."},
      {"\t-q", "\t/q"},
      {"\x83\x5C/x", "\x83\x5C\\x"},   // the trail byte 0x5C is not a separator
      {"\x83\x5C", "\x83\x5C"},
      {"", ""},
  };
  for (const auto &c : cases) {
    ZuString out;
    dosStyleArgs(c.in, out);
    EXPECT_EQ(text(out), c.out) << c.in;
  }
}
