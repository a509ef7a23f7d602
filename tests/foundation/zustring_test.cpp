/*
 * Checks ZuString together with its case-blind variant ZuStringIC, its character iterator Iter and
 * the filter base ZuStrFilter. Several strings may share one block of text until one of them
 * changes, and empty strings share a single static representation; the tests see this by comparing
 * chars() pointers and by isShared(). From there they go on to growth and its limit, comparison
 * and hashing, walking Shift-JIS text, and splitting into words or at separators. Double-byte
 * characters are written as hex escapes, so the expected offsets are byte offsets.
 */
#include "foundation/zustring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/zuhash.h"

namespace {

// Copies by length and not up to the first NUL, so a wrong length shows up in the comparison.
std::string text(const ZuString &s) { return std::string(s.chars(), s.length()); }

}  // namespace

// ---- copy-on-write ------------------------------------------------------------

TEST(ZuString, CopiesShareUntilOneChanges) {
  // Each edit must really change the sample text below, which is why it has blanks at both ends,
  // letters of both cases and a slash. Only keep leaves the text as it is, since it just asks for
  // room.
  const std::vector<std::pair<const char *, std::function<void(ZuString &)>>> edits = {
      {"trim", [](ZuString &s) { s.trim(); }},
      {"upcase", [](ZuString &s) { s.upcase(); }},
      {"downcase", [](ZuString &s) { s.downcase(); }},
      {"append", [](ZuString &s) { s += "xyz"; }},
      {"append byte", [](ZuString &s) { s += 'q'; }},
      {"insert", [](ZuString &s) { s.insertAt(2, "--"); }},
      {"unshift", [](ZuString &s) { s.unshift('>'); }},
      {"shift", [](ZuString &s) { s.shift(); }},
      {"chop", [](ZuString &s) { s.chop(); }},
      {"chop n", [](ZuString &s) { s.chop(3); }},
      {"slash2yen", [](ZuString &s) { s.slash2yen(); }},
      {"keep", [](ZuString &s) { s.keep(500); }},
  };
  for (const auto &[name, edit] : edits) {
    ZuString a("  He/llo  ");
    ZuString b(a);
    // Compares the pointers, not the text: both strings must still look at the same block.
    EXPECT_EQ(a.chars(), b.chars()) << name;   // shared before the change
    edit(b);
    EXPECT_EQ(text(a), "  He/llo  ") << name;
    if (std::strcmp(name, "keep") != 0) {
      EXPECT_NE(text(b), "  He/llo  ") << name;
    }
  }
}

TEST(ZuString, AssignmentSharesAndSurvivesSelfAssignment) {
  ZuString a("abc");
  ZuString b;
  b = a;
  EXPECT_EQ(a.chars(), b.chars());
  const ZuString &same = b;   // through a reference, as real code meets it
  b = same;
  EXPECT_EQ(text(b), "abc");
  // The old block is still shared with b, so "bc" has to go into a block of its own. Writing it in
  // place would change b as well.
  a = a.chars() + 1;   // source inside the old text
  EXPECT_EQ(text(a), "bc");
  EXPECT_EQ(text(b), "abc");
  ZuString c(std::move(b));
  // The string moved from falls back to the shared empty representation and stays usable.
  EXPECT_TRUE(b.isShared());
  EXPECT_EQ(text(c), "abc");
  ZuString d = ZuString("xy");
  d = std::move(c);
  EXPECT_EQ(text(d), "abc");
}

// ---- the empty-shared representation -------------------------------------------

TEST(ZuString, EmptyStringsShareTheZeroRepresentation) {
  // Noted before any string is made. The same number at the end, with all these strings still
  // alive, shows that users of the shared zero are not counted.
  const int refs = ZuString::zero.refs;
  // Four ways to an empty string: no argument, empty text, null, and a length of 0 that overrides
  // the text.
  ZuString a, b(""), c(nullptr), d("xyz", 0);
  ZuString e(a);
  ZuString f;
  f = a;
  for (const ZuString *s : {&a, &b, &c, &d, &e, &f}) {
    EXPECT_TRUE(s->isShared());
    EXPECT_TRUE(s->empty());
    EXPECT_STREQ(s->chars(), "");
  }
  ZuString g;
  // None of the calls that follow adds or removes a byte, so g must never get a block of its own.
  // 0xFFFF and 0xFF00 stand for the single bytes 0xFF and NUL, which << drops.
  g += '\0';
  g << static_cast<unsigned short>(0xFFFF);
  g << static_cast<unsigned short>(0xFF00);
  g << "";
  g.insertAt(0, "abc", 0);
  g.trim();
  g.shift();
  g.chop();
  g.upcase();
  EXPECT_TRUE(g.isShared());
  ZuString h("abc");
  // erase returns to the shared representation, unlike chop in the next test.
  h.erase();
  EXPECT_TRUE(h.isShared());
  EXPECT_EQ(ZuString::zero.refs, refs);
  EXPECT_EQ(ZuString::zero.len, 0);
}

TEST(ZuString, ChoppedToNothingIsEmptyButNotShared) {
  ZuString s("a");
  // The string keeps its own block with length 0. So empty() does not imply isShared(), and code
  // that wants to know about the text must ask empty().
  s.chop();
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(s.isShared());
  s += 'b';
  EXPECT_EQ(text(s), "b");
}

// A byte 0xFF is text (a value or a file name may hold one); a character
// of Iter appends without the sign extension's 0xFF.
TEST(ZuString, ByteAppendDropsNulKeepsFF) {
  ZuString s("a");
  s += '\0';
  s += '\xFF';
  s += 'b';
  s << static_cast<unsigned short>(0x0063);   // 'c' as a single-byte value
  s << static_cast<unsigned short>(0xFFA5);   // sign-extended single byte
  s << static_cast<unsigned short>(0x82A0);   // double-byte character
  s << static_cast<unsigned short>(0xFFFF);   // a single 0xFF, as xptest drops it
  // NUL and 0xFFFF added nothing; 0xFFA5 lost its high byte and 0x82A0 gave both of its bytes. The
  // literal is split because b and c are hex digits and would be read into the escape.
  EXPECT_EQ(text(s), "a\xFF" "bc\xA5\x82\xA0");
  const char *p = "\xFFx";
  ZuString c;
  // appendChar takes its character from the text itself and keeps 0xFF, where << with 0xFFFF drops
  // it.
  c.appendChar(p);
  EXPECT_EQ(text(c), "\xFF");
  s.unshift('\xFF');   // unshift keeps every byte
  EXPECT_EQ(static_cast<unsigned char>(s.at(0)), 0xFF);
}

// ---- growth -----------------------------------------------------------------------

TEST(ZuString, GrowthAlwaysLeavesSpareBytes) {
  ZuString s("abcd");
  // The length of the text plus 16 spare bytes.
  EXPECT_EQ(s.capacity(), 4 + 16);
  ZuString t;
  t += 'x';
  EXPECT_EQ(t.capacity(), 1 + 16);
  int grown = 0;
  for (int i = 0; i < 100000; ++i) {
    const int before = t.capacity();
    t += static_cast<char>('a' + i % 26);
    if (t.capacity() != before) {
      ++grown;
      // Checked only when the capacity has just changed. Up to a length of 256 the spare room is
      // exactly 16 bytes, beyond that it may be more.
      EXPECT_GE(t.capacity() - t.length(), 16) << t.length();
      if (t.length() <= 256) {
        EXPECT_EQ(t.capacity(), t.length() + 16);
      }
    }
  }
  EXPECT_EQ(t.length(), 100001);
  // Steps of a fixed 16 bytes would mean thousands of moves for 100000 appends, each copying the
  // whole text.
  EXPECT_LT(grown, 100);   // geometric once long, not every 16 bytes
}

TEST(ZuString, GrowingPastMaxLengthFailsAndKeepsTheText) {
  const int max = ZuString::maxLength;
  // One byte longer than allowed, so that the same buffer serves for the refused length and, cut
  // by one, for the largest accepted one.
  std::string big(max + 1, 'x');
  ZuString s;
  EXPECT_EQ(s.assign(big.data(), max + 1), -1);
  EXPECT_TRUE(s.isShared());
  EXPECT_TRUE(ZuString(big.data(), max + 1).isShared());
  ZuString old("old");
  old = big.c_str();   // too long: empty, as after a failed allocation
  EXPECT_TRUE(old.empty());

  ASSERT_EQ(s.assign(big.data(), max), 0);
  EXPECT_EQ(s.length(), max);
  // The string is full now. Each call up to unshift would need at least one byte more and must
  // leave the text untouched; the operators report nothing, so the length and both ends are
  // checked instead.
  EXPECT_EQ(s.keep(max + 1), -1);
  EXPECT_EQ(s.grow(1), -1);
  s += 'y';
  s += "yy";
  s.insertAt(0, "y");
  s.unshift('y');
  EXPECT_EQ(s.length(), max);
  EXPECT_EQ(s.at(0), 'x');
  EXPECT_EQ(s.lastchar(), 'x');

  ZuString small("ab");
  // Two bytes are there already: max - 1 more would make max + 1 and is refused, max - 2 more
  // makes exactly max.
  small.insertAt(1, big.data(), max - 1);
  EXPECT_EQ(small.length(), 2);   // max + 1 would not fit
  small.insertAt(1, big.data(), max - 2);
  EXPECT_EQ(small.length(), max);
}

TEST(ZuString, InsertAtAndOwnTextAsSource) {
  ZuString s("ab");
  s.insertAt(0, "x");
  EXPECT_EQ(text(s), "xab");
  // A position equal to the length appends.
  s.insertAt(3, ZuString("yz"));
  EXPECT_EQ(text(s), "xabyz");
  s.insertAt(1, nullptr);
  EXPECT_EQ(text(s), "xabyz");
  ZuString e;
  e.insertAt(7, "q");   // empty-shared: assign, whatever the position
  EXPECT_EQ(text(e), "q");

  ZuString self("ab");
  // The source is the string's own text, which may move to another block when it grows.
  self += self;
  EXPECT_EQ(text(self), "abab");
  // The first three bytes, "aba", go in after the first a: a + aba + bab.
  self.insertAt(1, self.chars(), 3);
  EXPECT_EQ(text(self), "aababab");
  ZuString own("abcd");
  own.keep(4);   // no spare room problems: text may move while inserting
  // The position lies inside the source. Opening the gap moves "cd" away, so the second half of
  // the source has to be found at its new place: ab + abcd + cd.
  own.insertAt(2, own.chars(), 4);
  EXPECT_EQ(text(own), "ababcdcd");
}

TEST(ZuString, ShiftAndChopTakeSingleBytes) {
  ZuString s("\x82\xA0xy\x82\xA0");
  // Works on bytes and not on characters: the lead byte goes and its trail byte stays behind.
  s.shift();
  EXPECT_EQ(text(s), "\xA0xy\x82\xA0");
  s.chop();
  EXPECT_EQ(text(s), "\xA0xy\x82");
  // With an argument, chop cuts the text down to that length; it does not take that many bytes
  // off. Four bytes are already shorter than 5, so nothing happens, chop(1) then leaves one byte,
  // and a negative length leaves none.
  s.chop(5);
  EXPECT_EQ(text(s), "\xA0xy\x82");
  s.chop(1);
  EXPECT_EQ(text(s), "\xA0");
  s.chop(-3);
  EXPECT_EQ(text(s), "");
}

TEST(ZuString, Trim) {
  const std::vector<std::pair<const char *, const char *>> cases = {
      {" \t\r\n\v\fab c \r\n", "ab c"}, {"abc", "abc"}, {"   ", ""}, {"x ", "x"}, {" x", "x"}};
  for (const auto &[in, out] : cases) {
    ZuString s(in);
    s.trim();
    EXPECT_EQ(text(s), out) << in;
  }
}

TEST(ZuString, AddValueOf) {
  // INT_MIN has no positive counterpart in an int, so simply negating it before taking the digits
  // would overflow.
  const std::vector<std::pair<int, const char *>> cases = {
      {-305, "-305"}, {0, "0"}, {7, "7"}, {10, "10"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const auto &[v, out] : cases) {
    ZuString s("n=");
    s.addValueOf(v);
    EXPECT_EQ(text(s), std::string("n=") + out);
  }
}

// ---- comparison and hashing ----------------------------------------------------

TEST(ZuString, Comparison) {
  EXPECT_GT(ZuString("abc").compare("ABC"), 0);
  // The string on the left decides: a ZuStringIC ignores case even against a plain ZuString.
  EXPECT_EQ(ZuStringIC("abc").compare("ABC"), 0);
  EXPECT_EQ(ZuStringIC("abc").compare(ZuString("ABC")), 0);
  EXPECT_GT(ZuString("abc").compare(ZuString("ABC")), 0);
  // Null compares as empty text.
  EXPECT_EQ(ZuString("").compare(nullptr), 0);
  EXPECT_GT(ZuString("a").compare(nullptr), 0);
  EXPECT_EQ(ZuString("Hello").icompare("hELLO"), 0);
  // Shows the folding: as plain bytes "a" (97) would come after "B" (66).
  EXPECT_LT(ZuString("a").icompare("B"), 0);
  EXPECT_TRUE(ZuString("abc") == "abc");
  EXPECT_TRUE(ZuString("foobar").startsWith("foo"));
  EXPECT_FALSE(ZuString("fo").startsWith("foo"));
  EXPECT_TRUE(ZuString("FooBar").istartsWith("fOO"));
  EXPECT_FALSE(ZuString("FooBar").startsWith("fOO"));
  EXPECT_TRUE(ZuString("file.EXE").iendsWith(".exe"));
  EXPECT_FALSE(ZuString("file.EXE").endsWith(".exe"));
  // icompare folds ASCII only: bytes above 0x7F are compared as they are
  EXPECT_NE(ZuString("\xC4").icompare("\xE4"), 0);
}

TEST(ZuString, HashValues) {
  // These values decide the buckets and with them the iteration order of ZuHash. They agree with
  // doubling the value so far and xoring in the next byte: 97 for a, 194 xor 98 = 160 for ab, 320
  // xor 99 = 291 for abc. A byte from 0x80 up goes in with its sign extended.
  const std::vector<std::pair<const char *, unsigned>> cases = {
      {"", 0}, {"a", 97}, {"ab", 160}, {"abc", 291}, {"PATH", 868}, {"path", 644},
      {"\x80", 0xFFFFFF80u}};
  for (const auto &[s, h] : cases) {
    EXPECT_EQ(ZuString::hashValue(s), h) << s;
    EXPECT_EQ(ZuString(s).hashValue(), h) << s;
  }
  EXPECT_EQ(ZuStringIC("PATH").hashValue(), 644u);
  EXPECT_EQ(ZuStringIC("PaTh").hashValue(), ZuString("path").hashValue());
  EXPECT_EQ(ZuStringIC("\xC4").hashValue(), ZuString("\xC4").hashValue());   // bytes >= 0x80 unfolded
  // The bracket comes right after Z in ASCII, so folding one character too many would show here.
  EXPECT_EQ(ZuStringIC("[").hashValue(), ZuString("[").hashValue());         // only A-Z fold
}

TEST(ZuString, CloneOfCaseBlindStringIsPlain) {
  ZuStringIC ic("ABC");
  // The clone is a plain ZuString, so it compares with case again although it shares the text of
  // the original.
  ZuObject *c = ic.clone();
  ZuString *s = dynamic_cast<ZuString *>(c);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(dynamic_cast<ZuStringIC *>(c), nullptr);
  EXPECT_EQ(s->chars(), ic.chars());   // shares the text
  EXPECT_NE(s->compare("abc"), 0);
  delete c;
}

// ---- Shift-JIS aware walking ---------------------------------------------------

TEST(ZuString, TrailBytesAreNeverDelimiters) {
  // 0x95 0x5C and 0x83 0x7C: double-byte characters whose trail bytes look
  // like a backslash and a bar.
  struct Find { const char *s; const char *set; int start; int first; int last; };
  // Offsets count bytes: in the second case the double-byte character fills 0 and 1, a is at 2 and
  // the slash at 3. Searching from 2 passes over the slash at 1. A double-byte member of the set
  // must match in both bytes, so a shared lead byte is not enough.
  const std::vector<Find> finds = {
      {"a/b", "\\/", 0, 1, 1},
      {"\x95\x5C" "a/b", "\\/", 0, 3, 3},
      {"a/b/c", "\\/", 0, 1, 3},
      {"a/b/c", "/", 2, 3, 3},
      {"\x95\x5C\x95\x5C", "\\", 0, -1, -1},
      {"x\x83\x7Cy|", "|", 0, 4, 4},
      {"x\x95\x5Cy", "\x95\x5C", 0, 1, 1},   // a double-byte member matches itself
      {"x\x95\x41y", "\x95\x5C", 0, -1, -1},  // but not another trail byte
      {"abc", "", 0, -1, -1},
      {"", "/", 0, -1, -1},
  };
  for (const auto &f : finds) {
    EXPECT_EQ(ZuString::findOf(f.s, f.set, f.start), f.first) << f.s;
    EXPECT_EQ(ZuString::findLastOf(f.s, f.set, f.start), f.last) << f.s;
    EXPECT_EQ(ZuString(f.s).findOf(f.set, f.start), f.first) << f.s;
  }

  struct Ends { const char *s; const char *suffix; bool ends; };
  // The last byte alone cannot decide: 0x5C may be a backslash or the second half of a character,
  // and only the bytes before it tell which.
  const std::vector<Ends> ends = {
      {"dir\x95\x5C", "\\", false}, {"dir\\", "\\", true}, {"\x95\x5C\\", "\\", true},
      {"x\x83\x7C", "|", false},     {"abc", "abc", true}, {"ab", "abc", false},
      {"abc", "", true},
  };
  for (const auto &e : ends) EXPECT_EQ(ZuString(e.s).endsWith(e.suffix), e.ends) << e.s;

  EXPECT_EQ(ZuString("ab").lastchar(), 'b');
  // For a double-byte character the lead byte is returned, so a trail byte of 0x5C is never taken
  // for a backslash.
  EXPECT_EQ(ZuString("ab\x82\xA0").lastchar(), static_cast<char>(0x82));
  EXPECT_EQ(ZuString("\x95\x5C").lastchar(), static_cast<char>(0x95));
  EXPECT_EQ(ZuString("\x95\x5C\\").lastchar(), '\\');
  EXPECT_EQ(ZuString().lastchar(), 0);
}

TEST(ZuString, FiltersLeaveDoubleByteCharactersAlone) {
  struct Case { const char *in; void (ZuString::*fn)(); const char *out; };
  // The trail bytes 0x61 and 0x41 have the values of a and A and must survive the change of case.
  // A lead byte followed by a byte that cannot be a trail byte stands alone, so the slash after
  // 0x95 is converted.
  const std::vector<Case> cases = {
      {"a\\b\x95\x5C", &ZuString::yen2slash, "a/b\x95\x5C"},
      {"a/b\x95/", &ZuString::slash2yen, "a\\b\x95\\"},   // a slash is no trail byte
      {"\"a b\"\x83\x22", &ZuString::dequote, "a b\x83"},   // nor a quote
      {"abc\x82\x61z", &ZuString::upcase, "ABC\x82\x61Z"},
      {"ABC\x82\x41Z", &ZuString::downcase, "abc\x82\x41z"},
  };
  for (const auto &c : cases) {
    ZuString s(c.in);
    (s.*c.fn)();
    EXPECT_EQ(text(s), c.out) << c.in;
  }
  ZuString s("a-b-c");
  // The function returns the byte to put in place, and 0 drops it: the dashes go and each letter
  // moves up by one.
  s.filter([](int c) { return c == '-' ? 0 : c + 1; });
  EXPECT_EQ(text(s), "bcd");
}

TEST(ZuString, IterWalksCharacters) {
  ZuString s("a\x82\xA0\xA5\x81");   // trailing lone lead byte counts as one byte
  ZuString::Iter it(s);
  // Each pair is the current character and the offset just behind it. Single bytes from 0x80 up
  // come sign-extended, 0xA5 as 0xFFA5. At the end the iterator gives 0 and further steps do not
  // move it.
  const std::vector<std::pair<unsigned short, int>> steps = {
      {0x0061, 1}, {0x82A0, 3}, {0xFFA5, 4}, {0xFF81, 5}, {0, 5}, {0, 5}};
  for (const auto &[cur, next] : steps) {
    EXPECT_EQ(*it, cur);
    EXPECT_EQ(it.position(), next);
    ++it;
  }
  EXPECT_TRUE(it.atEnd());
  ZuString rebuilt;
  // Appending with << undoes the sign extension, so copying character by character gives back the
  // same bytes.
  for (ZuString::Iter i(s); !i.atEnd(); ++i) rebuilt << *i;
  EXPECT_EQ(text(rebuilt), text(s));
}

TEST(ZuStrFilter, RunsIntoAFreshStringAndAssignsBack) {
  struct Doubler : ZuStrFilter {
    void filter(ZuString::Iter &it, ZuString &out) override {
      // Doubles whole characters, so 0x82A0 comes out as two complete pairs and not as bytes torn
      // apart.
      for (; !it.atEnd(); ++it) out << *it << *it;
    }
  };
  Doubler d;
  ZuString s("a\x82\xA0");
  ZuString copy(s);
  // Reads the source while writing to another string, then assigns the result. The copy that
  // shared the old text keeps it.
  d(s);
  EXPECT_EQ(text(s), "aa\x82\xA0\x82\xA0");
  EXPECT_EQ(text(copy), "a\x82\xA0");
}

TEST(ZuString, ShortBlocksUsedAgainHoldOnlyTheirNewText) {
  // Short strings come and go; the ones made after hold what they were given,
  // and grow across the short size with their text whole.
  std::vector<ZuString *> made;
  // Lengths run from 0 to 44 and the letter changes with i, so a block mixed up with another one
  // would show.
  for (int i = 0; i < 600; ++i) made.push_back(new ZuString(std::string(i % 45, 'a' + i % 26).c_str()));
  // Freeing every second string leaves free blocks between ones still in use.
  for (size_t i = 0; i < made.size(); i += 2) {
    delete made[i];
    made[i] = nullptr;
  }
  for (int i = 0; i < 300; ++i) {
    ZuString s("ab");
    std::string want = "ab";
    EXPECT_EQ(s.length(), 2);
    // Grows from 2 to at most 121 bytes.
    for (int k = 0; k < i % 120; ++k) {
      s += static_cast<char>('0' + k % 10);
      want += static_cast<char>('0' + k % 10);
    }
    ASSERT_EQ(text(s), want) << i;
    // Would differ from the length if the closing NUL were missing or out of place.
    ASSERT_EQ(std::strlen(s.chars()), want.size()) << i;
  }
  // The odd strings lived through all of it and must still hold their first text. The even slots
  // are null by now, which delete accepts.
  for (size_t i = 1; i < made.size(); i += 2)
    EXPECT_EQ(text(*made[i]), std::string(i % 45, 'a' + i % 26)) << i;
  for (ZuString *p : made) delete p;
}

// ---- splitting ------------------------------------------------------------------

TEST(ZuString, WordSplit) {
  struct Case { const char *in; const char *first; const char *rest; };
  // The word keeps its quotes, and the rest loses the blanks at both ends. A double quote left
  // open runs to the end of the text.
  const std::vector<Case> cases = {
      {"  ab cd  ", "ab", "cd"},
      {"ab", "ab", ""},
      {"\"a b\" c", "\"a b\"", "c"},
      {"x\"a b\"y  z w ", "x\"a b\"y", "z w"},
      {"\"open end", "\"open end", ""},
      {"\x95\x20x y", "\x95", "x y"},   // 0x20 is no trail byte: a blank
      {"a'b c'd e", "a'b c'd", "e"},         // single quotes group too
      {"it's a", "it's", "a"},               // one without a partner does not
      {"'a\nb' c", "'a", "b' c"},             // nor one whose partner is on another line
      {"\"a \\\" b\" c", "\"a \\\" b\"", "c"},     // an escaped quote inside quotes ends nothing
      {"a\\\" b\" c", "a\\\" b\"", "c"},          // outside quotes a backslash is no escape
      {" \t\n ", "", ""},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    ZuString s(c.in), first, rest;
    s.splitTo(first, rest);
    EXPECT_EQ(text(first), c.first) << c.in;
    EXPECT_EQ(text(rest), c.rest) << c.in;
    EXPECT_EQ(text(s), c.in);
  }
}

TEST(ZuString, PeelingWordsIntoTheStringItself) {
  ZuString s("  ab cd  ef");
  ZuString word;
  std::vector<std::string> words;
  while (!s.empty()) {
    // The string is source and target at once, so its text must not be overwritten before both
    // parts have been taken from it. Each pass removes one word, and the loop ends when nothing is
    // left.
    s.splitTo(word, s);
    words.push_back(text(word));
  }
  EXPECT_EQ(words, (std::vector<std::string>{"ab", "cd", "ef"}));
  ZuString t("one two");
  t.splitTo(t, word);   // first may be the string too
  EXPECT_EQ(text(t), "one");
  EXPECT_EQ(text(word), "two");
}

TEST(ZuString, NextWordFindsTheWordsInPlaceAsSplitToDoes) {
  const std::vector<const char *> texts = {
      "  ab cd  ", "ab", "x\"a b\"y  z w ", "\"open end", "\x95\x20x y", "a'b c'd e",
      "it's a", " \t\n ", "",
  };
  for (const char *in : texts) {
    const ZuString s(in);
    ZuVector split;
    s.splitTo(split);
    std::vector<std::string> want, got;
    // Text of blanks alone gives splitTo one empty word, while nextWord finds none, so empty words
    // are left out.
    for (int i = 0; i < split.size(); ++i)
      if (!split.str(i)->empty()) want.push_back(text(*split.str(i)));
    // nextWord returns the offset of the word, or a negative number when there are no more. It
    // sets length and moves pos just behind the word, ready for the next call.
    for (int pos = 0, length = 0, at; (at = s.nextWord(pos, length)) >= 0;) {
      EXPECT_EQ(pos, at + length) << in;
      got.push_back(std::string(s.chars() + at, length));
    }
    EXPECT_EQ(got, want) << in;
  }
}

TEST(ZuString, SeparatorSplit) {
  struct Case { const char *in; const char *seps; int result; const char *first; const char *rest; };
  // The result is the separator that was found, or 0 if none was, and then the whole text is the
  // first part. The earliest separator in the text counts, whatever its place in the set. Blanks
  // around the parts stay, unlike in the split into words.
  const std::vector<Case> cases = {
      {"x|y|z", "|", '|', "x", "y|z"},
      {"\"a|b\"|c", "|", '|', "\"a|b\"", "c"},
      {"'a|\"b'|c", "|", '|', "'a|\"b'", "c"},
      {"don't|c", "|", '|', "don't", "c"},
      {"abc", "|", 0, "abc", ""},
      {"a;b&c", "&;", ';', "a", "b&c"},
      {"x\x83\x7Cy|z", "|", '|', "x\x83\x7Cy", "z"},
      {"\"q\"r", "\"", '"', "\"q", "r"},   // only a closing quote matches
      {" a |b ", "|", '|', " a ", "b "},
      {"", "|", 0, "", ""},
  };
  for (const auto &c : cases) {
    ZuString s(c.in), first, rest;
    EXPECT_EQ(s.splitTo(first, rest, c.seps), c.result) << c.in;
    EXPECT_EQ(text(first), c.first) << c.in;
    EXPECT_EQ(text(rest), c.rest) << c.in;
  }
  ZuString s("a|b|c"), first;
  // The rest may go back into the string being split, as with words.
  s.splitTo(first, s, "|");
  EXPECT_EQ(text(first), "a");
  EXPECT_EQ(text(s), "b|c");
}

// ---- fatal object allocation -------------------------------------------------------

#if !defined(TOVDOS_SANITIZED)
TEST(ZuObjectDeathTest, FailedObjectAllocationEndsTheProgram) {
  // The statement runs in a child process, which must exit with code 1 and print the message on
  // stderr. The request is for 2 to the power of 60 bytes, and volatile keeps the compiler from
  // treating the size as a known constant. It uses plain new, so the message does not depend on a
  // ZuObject being made.
  EXPECT_EXIT(
      {
        volatile std::size_t huge = static_cast<std::size_t>(1) << 60;
        char *p = new char[huge];
        p[0] = 1;
      },
      testing::ExitedWithCode(1), "tovdos: out of memory");
}
#endif
