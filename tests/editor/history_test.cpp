/*
 * Exercises History's storage and lookups, then the expansion of "!" references by
 * preprocessHistory. The first tests fill a History with << or read() and compare what indexing,
 * get, set, pack and the seeks give back. The table rows go through check(), which appends the
 * line under test first, because the expansion takes the newest entry for the line being typed,
 * and removes it afterwards so that the rows can share one History. The last test throws seeded
 * random text at the expansion and accepts either result code.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/history.h"
#include "shell/shell.h"

namespace {

class StringReader : public Reader {
 public:
  explicit StringReader(std::string s) : text(std::move(s)) {}
  // The cast keeps bytes from 0x80 up positive: as a signed char, 0xFF would come out as -1 and
  // read as the end of the text.
  int getchr() override { return at < text.size() ? static_cast<unsigned char>(text[at++]) : -1; }
  bool eof() const override { return at >= text.size(); }
 private:
  std::string text;
  size_t at = 0;
};

TEST(History, IndexesFromBothEnds) {
  History h;
  EXPECT_EQ(h[0], nullptr);
  EXPECT_EQ(h[-1], nullptr);
  h << "a" << "b" << "c";
  EXPECT_EQ(h.size(), 3);
  EXPECT_STREQ(h[0]->chars(), "a");
  EXPECT_STREQ(h[2]->chars(), "c");
  EXPECT_STREQ(h[-1]->chars(), "c");
  EXPECT_STREQ(h[-3]->chars(), "a");
  // With three entries the valid indexes run from -3 to 2; one step past either end gives null,
  // not a wrapped entry.
  EXPECT_EQ(h[3], nullptr);
  EXPECT_EQ(h[-4], nullptr);
  // Filled beforehand so that a failing get can be seen to leave its output alone.
  ZuString out("keep");
  EXPECT_EQ(h.get(5, out), -1);
  EXPECT_STREQ(out.chars(), "keep");
  EXPECT_EQ(h.get(-2, out), 0);
  EXPECT_STREQ(out.chars(), "b");
  EXPECT_EQ(h.set(-1, "C"), 0);
  EXPECT_STREQ(h[2]->chars(), "C");
  // An index equal to the size is refused and does not append, so the size stays 3.
  EXPECT_EQ(h.set(3, "x"), -1);
  EXPECT_EQ(h.size(), 3);
}

TEST(History, PackDropsOnlyAnImmediateRepeat) {
  History h;
  h << "ls";
  h.pack();
  EXPECT_EQ(h.size(), 1);
  h << "ls";
  h.pack();
  EXPECT_EQ(h.size(), 1);
  // The earlier "ls" now has "dir" between it and the new one, so pack keeps both: 1 + 2 = 3
  // entries.
  h << "dir" << "ls";
  h.pack();
  EXPECT_EQ(h.size(), 3);
  h << "LS";   // exact comparison
  h.pack();
  EXPECT_EQ(h.size(), 4);
}

TEST(History, ReadAppendsEveryLineEmptyOnesAndAnUnterminatedLast) {
  History h;
  h << "old";
  // Four lines, the second empty and the last without a newline, follow "old": 1 + 4 = 5 entries.
  StringReader r("one\n\nthree\nfour");
  h.read(r);
  ASSERT_EQ(h.size(), 5);
  EXPECT_STREQ(h[1]->chars(), "one");
  EXPECT_STREQ(h[2]->chars(), "");
  EXPECT_STREQ(h[4]->chars(), "four");
}

// Lines read from a file are kept packed until somebody asks for one: every
// operation sees them as it sees the lines typed since, a very long line too.
TEST(History, ReadLinesBehaveLikeTypedOnes) {
  const std::string longLine(3 << 20, 'x');
  History h;
  StringReader r("cd /tmp\nls -l /tmp\n" + longLine + "\nls -l /tmp\n");
  h.read(r);
  ASSERT_EQ(h.size(), 4);
  int n = 0;
  const char *t = h.text(1, n);
  // The string is built from the returned length, so nothing here depends on a terminator after
  // the text.
  EXPECT_EQ(std::string(t, n), "ls -l /tmp");
  EXPECT_EQ(h[2]->length(), static_cast<int>(longLine.size()));
  ZuString out;
  EXPECT_EQ(h.seekLineHas("tmp", out), 0);    // from the second newest back
  EXPECT_STREQ(out.chars(), "ls -l /tmp");
  EXPECT_EQ(h.seekLineStartsWith("cd", out), 0);
  EXPECT_STREQ(out.chars(), "cd /tmp");
  h << "ls -l /tmp";
  h.pack();   // the same as the read line before it
  EXPECT_EQ(h.size(), 4);
  EXPECT_EQ(h.set(0, "cd /os2"), 0);
  EXPECT_EQ(h.get(0, out), 0);
  EXPECT_STREQ(out.chars(), "cd /os2");
  // Takes off the second "ls -l /tmp" and then the 3 MB line, which leaves entries 0 and 1, both
  // of them read from the reader.
  h.removeLast();
  h.removeLast();
  EXPECT_EQ(h.size(), 2);
  EXPECT_STREQ(h[-1]->chars(), "ls -l /tmp");
  h << "new";
  EXPECT_STREQ(h[2]->chars(), "new");
}

TEST(History, SeeksStartAtTheSecondNewest) {
  History h;
  h << "cd /tmp" << "ls -l /tmp" << "cd /os2" << "cd now";
  ZuString out;
  EXPECT_EQ(h.seekLineStartsWith("cd", out), 0);
  EXPECT_STREQ(out.chars(), "cd /os2");
  EXPECT_EQ(h.seekLineHas("tmp", out), 0);
  EXPECT_STREQ(out.chars(), "ls -l /tmp");
  // "now" occurs in the newest entry alone, which the seek skips. Neither this miss nor the next
  // one may touch out, which still holds the last hit.
  EXPECT_EQ(h.seekLineHas("now", out), -1);
  EXPECT_EQ(h.seekLineStartsWith("cd /os2 and more", out), -1);
  EXPECT_STREQ(out.chars(), "ls -l /tmp");
  History one;
  one << "only";
  // An empty prefix would match any entry, but with one entry there is no second newest to start
  // from.
  EXPECT_EQ(one.seekLineStartsWith("", out), -1);
}

// ---- "!" substitution ---------------------------------------------------------

struct Subst { const char *line; int result; const char *out; };

void check(History &h, const Subst &c) {
  h << c.line;   // the newest entry is the line being substituted
  // Old contents, to show that the result replaces dst and is not added to it.
  ZuString dst("junk");
  EXPECT_EQ(preprocessHistory(h, c.line, dst, TovdosShell::readWord), c.result) << c.line;
  EXPECT_EQ(std::string(dst.chars(), dst.length()), c.out) << c.line;
  h.removeLast();
}

TEST(HistorySubstitution, Table) {
  History h;
  h << "ls -l /tmp" << "cd /os2";
  // While a row runs, the history is "ls -l /tmp", "cd /os2" and the row's own line, so "!-1" is
  // "cd /os2" and "!-2" is "ls -l /tmp". A number out of range expands to nothing with result 0,
  // while a word or "?text" that matches no entry gives -1 and leaves the message in dst.
  const Subst cases[] = {
      {"!!", 0, "cd /os2"},
      {"!-2", 0, "ls -l /tmp"},
      {"!-1", 0, "cd /os2"},
      {"!l", 0, "ls -l /tmp"},
      {"!?tmp?", 0, "ls -l /tmp"},
      {"!?os", 0, "cd /os2"},               // unterminated: to the end
      {"!?tmp?:2", 0, "/tmp"},
      {"!$", 0, "/os2"},
      {"!^", 0, "/os2"},
      {"!*", 0, "/os2 "},
      {"!-2:1", 0, "-l"},
      {"!-2:*", 0, "-l /tmp "},
      {"!-2^", 0, "-l"},
      {"!!:0", 0, "cd"},
      {"!!:7", 0, ""},
      {"!!:x", 0, "cd /os2x"},              // the colon goes, x is ordinary text
      {"!ls:1", -1, "!ls:1: event not found.\n"},
      {"!0", 0, "ls -l /tmp"},
      {"!5", 0, ""},
      {"!xyz", -1, "!xyz: event not found.\n"},
      {"!?zz", -1, "!?zz: event not found.\n"},
      {"!?zz?rest", -1, "!?zz: event not found.\n"},
      {"echo \"hi!\" x!", 0, "echo \"hi!\" x"},   // quoted stays, trailing goes
      {"echo \"a \\\" !!\" !!", 0, "echo \"a \\\" !!\" cd /os2"},   // an escaped quote ends nothing
      {"!", 0, ""},
      {"a !! b", 0, "a cd /os2 b"},
      {"!! && !-2", 0, "cd /os2 && ls -l /tmp"},
      {"!!!", 0, "cd /os2"},
      {"! x", 0, "cd /os2 x"},              // empty word: the previous line
      {"!-", 0, "cd /os2"},
      {"!-x", -1, "!x: event not found.\n"},
      {"!-?tmp", 0, "ls -l /tmp"},
      {"!?", 0, "cd /os2"},
      {"!c>out", 0, "cd /os2>out"},
      {"!99999999999", 0, ""},
      {"!-99999999999", 0, ""},
      {"!!:99999999999", 0, ""},
      {"say 'it!s'", 0, "say 'it!s'"},                   // single quotes protect
      {"say it's !l", 0, "say it's ls -l /tmp"},        // one with no partner does not
      {"", 0, ""},
  };
  for (const Subst &c : cases) check(h, c);
  EXPECT_EQ(h.size(), 2);
}

TEST(HistorySubstitution, WithOnlyTheLineBeingTypedThePreviousLineIsEmpty) {
  History h;
  // The typed line is itself the one entry, so "!!" has no line before it and vanishes from
  // between x and y.
  check(h, {"x!!y", 0, "xy"});
  check(h, {"!$", 0, ""});
  check(h, {"!a", -1, "!a: event not found.\n"});
}

TEST(HistorySubstitution, DstMayBeSrc) {
  History h;
  h << "cd /os2" << "!!";
  ZuString s("!! again");
  // The same string is source and destination, so " again" has to survive the writing of the
  // longer "cd /os2" in front of it.
  EXPECT_EQ(preprocessHistory(h, s, s, TovdosShell::readWord), 0);
  EXPECT_STREQ(s.chars(), "cd /os2 again");
}

// Any text gives 0 or -1 and a result; run under the sanitizers to see reads.
TEST(HistorySubstitution, ArbitraryTextNeverFails) {
  History h;
  h << "ls -l \"a b\" /tmp" << "" << "cd \x82\xA0 x";
  // The repeated "!" makes references more frequent. The bytes above 0x7F are drawn one at a time,
  // so the pair can come out split or reversed.
  const char alphabet[] = "!!!?-:^$*0123456789 \"ab<|\x82\xA0%";
  // The fixed seed gives the same 5000 strings in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 5000; ++i) {
    std::string s;
    const int n = rng() % 12;
    // The 1 taken off leaves out the literal's terminating zero.
    for (int k = 0; k < n; ++k) s += alphabet[rng() % (sizeof alphabet - 1)];
    ZuString dst;
    const int r = preprocessHistory(h, ZuString(s.c_str()), dst, TovdosShell::readWord);
    ASSERT_TRUE(r == 0 || r == -1) << s;
  }
}

}  // namespace
