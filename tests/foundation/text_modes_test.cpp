// The string walks of ZuString in both text encodings: a delimiter inside a
// character is never found, and no character is split.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/zustring.h"
#include "tests/foundation/textmode.h"

namespace {

// The unit tests read the mode from the locale wherever a line is read:
// they run in sjis whatever the developer's locale, as the suite expects.
// (Before main, so before the locale is first looked at.)
[[maybe_unused]] const bool fixedLocale = [] {
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  setenv("LANG", "C", 1);
  return true;
}();

std::string text(const ZuString &s) { return std::string(s.chars(), s.length()); }

constexpr ZuCodeset S = ZuCodeset::sjis, U = ZuCodeset::utf8;

// あ E3 81 82, 語 E8 AA 9E, É C3 89, ß C3 9F, я D1 8F, 😀 F0 9F 98 80.
#define A "\xE3\x81\x82"
#define GO "\xE8\xAA\x9E"
#define E_ "\xC3\x89"
#define SS "\xC3\x9F"
#define YA "\xD1\x8F"
#define SMILE "\xF0\x9F\x98\x80"

}  // namespace

TEST(TextModes, FindingDelimiters) {
  struct Case { ZuCodeset mode; const char *s; const char *set; int first; int last; };
  const std::vector<Case> cases = {
      {U, A "/x/", "/", 3, 5},
      {S, A "/x/", "/", 3, 5},         // a "/" is no trail byte: 0x82 stands alone
      {U, E_ " ;", " ", 2, 2},
      {S, E_ " ;", " ", 2, 2},         // a blank is no trail byte either
      {U, "\\" GO "\\" SS "\\", "\\", 0, 7},
      {U, YA "|" SMILE "|", "|", 2, 7},
      {U, "\x82/\xE3\x81/", "/", 1, 4},   // stray and truncated bytes are characters of their own
      {U, "x" A "y", A, 1, 1},          // a multi-byte member matches itself
      {U, "x\xE3\x81\x83y", A, -1, -1},   // and no other character
  };
  for (const Case &c : cases) {
    TextMode m(c.mode);
    EXPECT_EQ(ZuString::findOf(c.s, c.set, 0), c.first) << ZuEncoding::name(c.mode) << ' ' << c.s;
    EXPECT_EQ(ZuString::findLastOf(c.s, c.set, 0), c.last) << ZuEncoding::name(c.mode) << ' ' << c.s;
  }
}

TEST(TextModes, EndsLastCharAndWords) {
  struct Case { ZuCodeset mode; const char *s; bool endsWithYen; char last; const char *first; const char *rest; };
  const std::vector<Case> cases = {
      {U, A "\\", true, '\\', A "\\", ""},
      {S, A "\\", false, static_cast<char>(0x82), A "\\", ""},
      {U, "x" SMILE, false, static_cast<char>(0xF0), "x" SMILE, ""},
      {U, "x\xF0\x9F", false, static_cast<char>(0x9F), "x\xF0\x9F", ""},   // truncated: bytes of their own
      {U, E_ " ; x", false, 'x', E_, "; x"},
      {S, E_ " ; x", false, 'x', E_, "; x"},
      {U, "\"" GO " " SS "\" " YA, false, static_cast<char>(0xD1), "\"" GO " " SS "\"", YA},
  };
  for (const Case &c : cases) {
    TextMode m(c.mode);
    const ZuString s(c.s);
    EXPECT_EQ(s.endsWith("\\"), c.endsWithYen) << c.s;
    EXPECT_EQ(s.lastchar(), c.last) << c.s;
    ZuString first, rest;
    s.splitTo(first, rest);
    EXPECT_EQ(text(first), c.first) << c.s;
    EXPECT_EQ(text(rest), c.rest) << c.s;
  }
}

TEST(TextModes, FiltersAndAppendChar) {
  TextMode m(U);
  ZuString s(A "/b" SS "/");
  s.slash2yen();
  EXPECT_EQ(text(s), A "\\b" SS "\\");
  s = "\"" E_ "a\"" SMILE "z";
  s.upcase();
  s.dequote();
  EXPECT_EQ(text(s), E_ "A" SMILE "Z");

  const char *p = SMILE "x";
  ZuString out;
  out.appendChar(p);
  EXPECT_EQ(text(out), SMILE);
  EXPECT_EQ(*p, 'x');
  p = "\xE3\x81";   // truncated: one byte at a time
  out.appendChar(p);
  EXPECT_EQ(text(out), SMILE "\xE3");
}

TEST(TextModes, IterYieldsWholeCharacters) {
  TextMode m(U);
  const ZuString s("a" A SMILE "\x80" YA "b");
  struct Step { int start, next; bool ascii; };
  const std::vector<Step> steps = {{0, 1, true}, {1, 4, false}, {4, 8, false}, {8, 9, false},
                                   {9, 11, false}, {11, 12, true}};
  ZuString::Iter it(s);
  ZuString rebuilt;
  for (const Step &st : steps) {
    ASSERT_FALSE(it.atEnd());
    EXPECT_EQ(it.start(), st.start);
    EXPECT_EQ(it.position(), st.next);
    // A multi-byte character equals no single byte.
    for (int c = 1; c < 0x80; ++c) EXPECT_EQ(*it == c, st.ascii && c == s.at(st.start)) << st.start;
    it.copyTo(rebuilt);
    ++it;
  }
  EXPECT_TRUE(it.atEnd());
  EXPECT_EQ(text(rebuilt), text(s));
}

// The step back (and so lastchar) looks only at the bytes before the end,
// yet must agree with the walk from the start: every text of up to six
// bytes from lead bytes, trail-only bytes and ASCII, in both modes.
TEST(TextModes, StepBackAgreesWithTheWalkFromTheStart) {
  const char alphabet[] = {'\x81', '\xE0', '\x5C', 'a', '\xA1', '\x80', '\xE3'};
  const int k = sizeof alphabet;
  for (ZuCodeset mode : {S, U}) {
    TextMode m(mode);
    for (int len = 1; len <= 6; ++len) {
      int total = 1;
      for (int i = 0; i < len; ++i) total *= k;
      for (int code = 0; code < total; ++code) {
        std::string s;
        for (int i = 0, c = code; i < len; ++i, c /= k) s += alphabet[c % k];
        int last = 0;
        for (int i = 0; i < len; i += ZuEncoding::charLen(s.data() + i, len - i)) last = i;
        ASSERT_EQ(ZuEncoding::prevLen(s.data(), len), len - last) << ZuEncoding::name(mode) << ' ' << s;
        ASSERT_EQ(ZuString(s.c_str()).lastchar(), s[last]) << ZuEncoding::name(mode) << ' ' << s;
      }
    }
  }
}
